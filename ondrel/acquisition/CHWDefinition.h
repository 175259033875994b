// The per-model facts of the boards: nine comma-separated tables compiled in
// as resources. A bag makes one table current for its board (model,
// options, firmware) and reads typed cells by column name; 0 found, 1
// missing (the output then stays untouched).
#pragma once

#include "CCsvReader.h"

#include <QString>

#include <map>
#include <vector>

struct HWDefinitionKey {
  QString m_Model;
  QString m_Firmware;
  std::vector<QString> m_Options;
  int m_Row = 0;
};

class CHWDefinition {
public:
  using Table = std::vector<std::vector<QString>>;

  CHWDefinition();

  // Model and options are trimmed in place; an empty firmware is "FWKLA".
  void Select(int table, QString& model, QString& options, const QString& firmware);

  int GetString(const QString& column, QString& value) const;
  int GetInt(const QString& column, int& value) const;
  int GetDouble(const QString& column, double& value) const;
  int GetInt64(const QString& column, qint64& value) const;
  int GetBool(const QString& column, bool& value) const;
  int GetStringList(const QString& column, std::vector<QString>& values) const;
  int GetIntList(const QString& column, std::vector<int>& values) const;
  int GetDoubleList(const QString& column, std::vector<double>& values) const;
  int GetInt64List(const QString& column, std::vector<qint64>& values) const;
  int GetBoolList(const QString& column, std::vector<bool>& values) const;
  // Found and true; a missing cell counts as false.
  bool IsTrue(const char* column) const;

  // The table as read, header first; empty for a number with no table.
  const Table& RawTable(int table) const;

  static int ToInt(const QString& text);
  static double ToDouble(const QString& text);
  static qint64 ToInt64(const QString& text);

private:
  void LoadTables();
  // The chosen cell, trimmed; empty when missing.
  QString GetValue(const QString& column) const;
  std::vector<QString> GetItems(const QString& column) const;
  static std::vector<QString> OptionList(const QString& text);

  CCsvReader m_Reader;
  std::map<int, Table> m_Tables;
  Table m_Current;
  std::map<QString, int> m_Columns;
  std::vector<HWDefinitionKey> m_Keys;
  QString m_Model;
  QString m_Firmware;
  std::vector<QString> m_Options;
};
