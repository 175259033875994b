// The firmware task list: task rows (file, macro, device, size, dates)
// followed by the "Recent File Tasks" row, whose children are the recent
// tasks from the settings. Rows move by drag and drop inside the view.
#pragma once

#include <QAbstractItemModel>
#include <QFileIconProvider>
#include <QMimeData>
#include <QMultiMap>
#include <QSet>
#include <QStringList>
#include <QVector>

class QTreeView;
class TreeItem;

class TreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // UpdaterPanel passes seven headers and then addresses cells by column number: 0 task number, 1
  // file path, 2 macro, 3 device, 4 file size, 5 date modified, 6 date uploaded. A header put in
  // between would shift the numbers used there.
  TreeModel(const QStringList& Headers, const QString& Data, QTreeView* View);
  ~TreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override;
  bool insertRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
  bool insertColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
  bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
  bool removeColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // A caller that kept a persistent index tests the result for null before it touches the item,
  // since the row may have gone meanwhile.
  TreeItem* itemAt(const QModelIndex& Index) const;
  void AppendRow(QSet<QString>& Paths);
  void InsertTaskRows(int Row, int Count, const QModelIndex& Parent);
  bool RemoveTaskRows(int Row, int Count, const QModelIndex& Parent);
  // UpdaterPanel calls InsertTaskRows first, because the target is named by a row number that must
  // exist by then. It removes the source row after the copy, so FromRow still holds while it is
  // read.
  void CopyRow(int FromRow, const QModelIndex& FromParent, int ToRow, const QModelIndex& ToParent);
  void RenumberTasks();
  void ResizeColumns();
  // The entries come from the panel's device box, heading included: with two boards listed they
  // are "Chose Device" and the two device lines, and with none just "No Device Found". An entry is
  // therefore no proof of a board.
  void UpdateDeviceList(const QStringList& DeviceList);
  QStringList DeviceList() const { return m_DeviceList; }
  static QString FileSizeText(qint64 Bytes);

  void LoadMacroList();
  QStringList MacroNames() const;
  QStringList MacroTemplates() const;
  // A macro cell holds two texts: the display role gives the macro's name and the edit role its
  // command template. After this call the panel reads the template back through the edit role.
  void SetTaskMacro(const QModelIndex& Index, const QString& MacroName);
  void InsertMacro(int Position, const QString& MacroName);
  QString MacroTemplate(const QString& MacroName) const;

  static const QStringList& ColorNames();

signals:
  void modelChanged(const TreeModel* model);
  // The list goes by non-const reference, so the receiver works on the sender's own object. That
  // needs a direct connection; a queued one cannot carry a non-const reference.
  void UnsupportedFilesDropped(QStringList& UnsupportedFilesList);
  void updateDeviceListRequest();
  void DeviceListUpdated(QStringList DeviceList);
  void ItemCountUpdated();
  // Files left out for their size, one "path - size\n" line each.
  void OversizedFilesSkipped(const QStringList& Lines);

public slots:
  void ClearItems();
  void AppendRows(QStringList PathList);

private:
  void LoadRecentFileTasks();
  void RenumberBelow(const QModelIndex& Parent);
  void FillMovedRow(int Row, int From, const class TaskDragData& Drag, const QModelIndex& Parent);
  bool IsLastTopRow(const QModelIndex& Index) const;

  TreeItem* m_RootItem;
  QTreeView* m_View;
  QFileIconProvider m_IconProvider;
  bool m_RemovalAllowed = false;
  int m_TaskCounter = 0;
  QStringList m_RowKeys;
  QVector<QString> m_MacroNames;
  QVector<QString> m_MacroTemplates;
  QMultiMap<QString, QString> m_MacroMap;
  QStringList m_DeviceList;
};

// The drag payload of a task view, marked with the model it came from so a
// drop can tell its own rows from anything else.
class TaskMimeData : public QMimeData {
  Q_OBJECT
public:
  explicit TaskMimeData(const TreeModel* Source) : m_Source(Source) {}
  const TreeModel* source() const { return m_Source; }

private:
  const TreeModel* m_Source; // identity only, never followed
};
