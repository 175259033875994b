/*
 * Reads the macro list from the program's resources, answers lookups in it and applies a macro to
 * a task row. Names and templates are kept in two parallel lists, with a map from template to name
 * beside them.
 */
#include "TreeModel.h"

#include <QFile>

void TreeModel::LoadMacroList() {
  QFile file(QStringLiteral("://updatermacrolist.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return;
  auto part = [](const QByteArray& bytes) {
    // Text after a NUL byte is cut off before the surrounding blanks and the line break are
    // trimmed.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul)).trimmed();
  };
  while (!file.atEnd()) {
    const QList<QByteArray> parts = file.readLine().split(';');
    if (parts.size() < 2)
      continue; // no macro without a name and a template
    const QString name = part(parts.at(0));
    const QString command = part(parts.at(1));
    m_MacroMap.insert(command, name);
    m_MacroNames.append(name);
    m_MacroTemplates.append(command);
  }
}

QStringList TreeModel::MacroNames() const { return QStringList(m_MacroNames.begin(), m_MacroNames.end()); }

QStringList TreeModel::MacroTemplates() const {
  return QStringList(m_MacroTemplates.begin(), m_MacroTemplates.end());
}

// The map is keyed by template, so a name has to be searched for; an unknown name gives an empty
// string.
QString TreeModel::MacroTemplate(const QString& MacroName) const {
  for (auto it = m_MacroMap.cbegin(); it != m_MacroMap.cend(); ++it)
    if (it.value() == MacroName)
      return it.key();
  return QString();
}

void TreeModel::SetTaskMacro(const QModelIndex& Index, const QString& MacroName) {
  // The first write is silent, so listeners get one change signal, sent when name and template
  // already match.
  blockSignals(true);
  setData(Index, MacroName, Qt::DisplayRole);
  blockSignals(false);
  setData(Index, MacroTemplate(MacroName), Qt::EditRole);
}

void TreeModel::InsertMacro(int Position, const QString& MacroName) {
  // Out-of-range positions are clamped: 9 with five names becomes 5, which appends. Both lists
  // then use the same position and stay parallel.
  Position = qBound(0, Position, m_MacroNames.size());
  m_MacroNames.insert(Position, MacroName);
  m_MacroTemplates.insert(Position, QStringLiteral("Custom Cmd"));
}
