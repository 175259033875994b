#include "CHWDefinition.h"

#include <shell/ShellConstants.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QString kStandardFirmware = QStringLiteral("FWKLA");

bool IsSubset(const std::vector<QString>& items, const std::vector<QString>& of) {
  return std::all_of(items.begin(), items.end(),
                     [&](const QString& item) { return std::find(of.begin(), of.end(), item) != of.end(); });
}

QString CellOf(const std::vector<QString>& row, size_t column) {
  return column < row.size() ? CCsvReader::Trim(row[column]) : QString();
}

} // namespace

// The tables live in the program's resources, which a static library must
// register before they are read.
static void InitTables() { Q_INIT_RESOURCE(ondrel); }

CHWDefinition::CHWDefinition() { LoadTables(); }

void CHWDefinition::LoadTables() {
  InitTables();
  for (auto it = g_HWDefinitionFiles.cbegin(); it != g_HWDefinitionFiles.cend(); ++it) {
    Table& table = m_Tables[it.key()];
    table.clear();
    m_Reader.ReadFile(it.value(), table);
  }
}

const CHWDefinition::Table& CHWDefinition::RawTable(int table) const {
  static const Table empty;
  const auto it = m_Tables.find(table);
  return it == m_Tables.end() ? empty : it->second;
}

std::vector<QString> CHWDefinition::OptionList(const QString& text) {
  std::vector<QString> list;
  for (const QString& part : text.split(QLatin1Char('-'))) {
    if (!part.isEmpty())
      list.push_back(part);
  }
  std::sort(list.begin(), list.end());
  return list;
}

void CHWDefinition::Select(int table, QString& model, QString& options, const QString& firmware) {
  model = CCsvReader::Trim(model);
  options = CCsvReader::Trim(options);
  m_Model = model;
  m_Firmware = CCsvReader::Trim(firmware);
  if (m_Firmware.isEmpty())
    m_Firmware = kStandardFirmware;
  m_Options = OptionList(options);
  m_Current = RawTable(table);
  m_Columns.clear();
  m_Keys.clear();
  if (m_Current.empty())
    return;
  const std::vector<QString>& header = m_Current[0];
  for (size_t j = 0; j < header.size(); ++j)
    m_Columns[CCsvReader::Trim(header[j])] = int(j);
  const bool hasFirmware = header.size() >= 3 && CCsvReader::Trim(header[2]) == QLatin1String("Firmware");
  for (size_t i = 1; i < m_Current.size(); ++i) {
    const std::vector<QString>& row = m_Current[i];
    HWDefinitionKey key;
    key.m_Model = CellOf(row, 0);
    key.m_Options = OptionList(CellOf(row, 1));
    key.m_Firmware = kStandardFirmware;
    if (hasFirmware && !CellOf(row, 2).isEmpty())
      key.m_Firmware = CellOf(row, 2);
    key.m_Row = int(i);
    m_Keys.push_back(std::move(key));
  }
}

QString CHWDefinition::GetValue(const QString& column) const {
  const auto col = m_Columns.find(column);
  if (col == m_Columns.end())
    return QString();
  const size_t j = size_t(col->second);
  QString value;
  int lastRow = -1;
  bool matched = false;
  for (const HWDefinitionKey& key : m_Keys) {
    if (key.m_Model != m_Model)
      continue;
    lastRow = key.m_Row;
    if (key.m_Firmware != m_Firmware)
      continue;
    if (IsSubset(key.m_Options, m_Options)) {
      matched = true;
      value = CellOf(m_Current[size_t(key.m_Row)], j);
      if (!value.isEmpty())
        break;
    }
  }
  if (!matched && lastRow >= 0)
    value = CellOf(m_Current[size_t(lastRow)], j);
  return value;
}

int CHWDefinition::ToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : 0;
}

double CHWDefinition::ToDouble(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : 0.0;
}

qint64 CHWDefinition::ToInt64(const QString& text) {
  const double value = std::trunc(ToDouble(text));
  // Out of range or not a number: the conversion gives 0 like any bad text.
  if (!(value >= double(LLONG_MIN) && value < double(LLONG_MAX)))
    return 0;
  return qint64(value);
}

int CHWDefinition::GetString(const QString& column, QString& value) const {
  const QString text = GetValue(column);
  if (text.isEmpty())
    return 1;
  value = text;
  return 0;
}

int CHWDefinition::GetInt(const QString& column, int& value) const {
  const QString text = GetValue(column);
  if (text.isEmpty())
    return 1;
  value = ToInt(text);
  return 0;
}

int CHWDefinition::GetDouble(const QString& column, double& value) const {
  const QString text = GetValue(column);
  if (text.isEmpty())
    return 1;
  value = ToDouble(text);
  return 0;
}

int CHWDefinition::GetInt64(const QString& column, qint64& value) const {
  const QString text = GetValue(column);
  if (text.isEmpty())
    return 1;
  value = ToInt64(text);
  return 0;
}

int CHWDefinition::GetBool(const QString& column, bool& value) const {
  const QString text = GetValue(column);
  if (text.isEmpty())
    return 1;
  value = text == QLatin1String("1") || text == QLatin1String("TRUE") || text == QLatin1String("true");
  return 0;
}

bool CHWDefinition::IsTrue(const char* column) const {
  bool value = false;
  return GetBool(QLatin1String(column), value) == 0 && value;
}

std::vector<QString> CHWDefinition::GetItems(const QString& column) const {
  std::vector<QString> items;
  for (const QString& item : GetValue(column).split(QLatin1Char(';'))) {
    if (!item.isEmpty())
      items.push_back(item);
  }
  return items;
}

int CHWDefinition::GetStringList(const QString& column, std::vector<QString>& values) const {
  const std::vector<QString> items = GetItems(column);
  if (items.empty())
    return 1;
  values.insert(values.end(), items.begin(), items.end());
  return 0;
}

int CHWDefinition::GetIntList(const QString& column, std::vector<int>& values) const {
  const std::vector<QString> items = GetItems(column);
  if (items.empty())
    return 1;
  for (const QString& item : items)
    values.push_back(ToInt(item));
  return 0;
}

int CHWDefinition::GetDoubleList(const QString& column, std::vector<double>& values) const {
  const std::vector<QString> items = GetItems(column);
  if (items.empty())
    return 1;
  for (const QString& item : items)
    values.push_back(ToDouble(item));
  return 0;
}

int CHWDefinition::GetInt64List(const QString& column, std::vector<qint64>& values) const {
  const std::vector<QString> items = GetItems(column);
  if (items.empty())
    return 1;
  for (const QString& item : items)
    values.push_back(ToInt64(item));
  return 0;
}

int CHWDefinition::GetBoolList(const QString& column, std::vector<bool>& values) const {
  const std::vector<QString> items = GetItems(column);
  if (items.empty())
    return 1;
  for (const QString& item : items)
    values.push_back(item == QLatin1String("1"));
  return 0;
}
