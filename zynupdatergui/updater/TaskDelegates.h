// In-place editors of the task list's file, macro and device cells. Every
// change in an editor is written to the model at once.
#pragma once

#include <QItemDelegate>
#include <QStringList>
#include <QWidget>

// Forward declarations are enough because this header only stores and returns pointers; code that
// calls through comboBox() or the button getters must include the full types itself.
class InstantPopupCmBx;
class QToolButton;

class DeviceListDelegateWidget : public QWidget {
  Q_OBJECT
public:
  explicit DeviceListDelegateWidget(QWidget* parent = nullptr);
  ~DeviceListDelegateWidget() override;
  InstantPopupCmBx* comboBox() const { return m_ItemCmBx; }
  QToolButton* refreshButton() const { return m_RefreshBtn; }

public slots:
  void onItemListUpdated(QStringList ItemList);

signals:
  void mouseLeft();

protected:
  void leaveEvent(QEvent* event) override;

private:
  InstantPopupCmBx* m_ItemCmBx;
  QToolButton* m_RefreshBtn;
};

class RecentFilesDelegateWidget : public QWidget {
  Q_OBJECT
public:
  explicit RecentFilesDelegateWidget(QWidget* parent = nullptr);
  InstantPopupCmBx* comboBox() const { return m_PathCmBx; }
  QToolButton* browseButton() const { return m_BrowseBtn; }

signals:
  void mouseLeft();

protected:
  void focusOutEvent(QFocusEvent* event) override;
  // The plain QEvent parameter is the Qt 5 signature. Qt 6 passes a QEnterEvent, so the override
  // would no longer match there.
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  InstantPopupCmBx* m_PathCmBx;
  QToolButton* m_BrowseBtn;
};

// What the three cell editors share: their column, the commit while the
// editor changes and the close when the mouse leaves it.
class CellEditDelegate : public QItemDelegate {
  Q_OBJECT
public:
  CellEditDelegate(int column, QObject* parent);
  void setCloseOnMouseLeave(const bool& Close) { m_CloseOnMouseLeave = Close; }

  // Qt calls this when the editor opens and again when the model reports a change of that one
  // cell, so a write made by the open editor can come back here.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

signals:
  // Declared const so that const overrides such as createEditor can emit it.
  void editEntered(QModelIndex index) const;

public slots:
  void endEdit();

protected:
  // Commits editor's data as a change made in the editor.
  void commitFromEditor(QWidget* editor);

  const int m_Column;
  bool m_CloseOnMouseLeave = false;
  // Not mutable, so const overrides such as setModelData can read it but not change it.
  bool m_UpdatingModel = false;
};

class DeviceListDelegate : public CellEditDelegate {
  Q_OBJECT
public:
  explicit DeviceListDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A device cell holds two values that must agree: the device's text under DisplayRole and its
  // position in the device list under EditRole.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
  void UpdateModel();
};

class ArgMacroDelegate : public CellEditDelegate {
  Q_OBJECT
public:
  explicit ArgMacroDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A macro cell holds the macro's name under DisplayRole and its command template under EditRole;
  // TreeModel::SetTaskMacro writes the pair.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
  void UpdateModel();
};

class RecentFilesDelegate : public CellEditDelegate {
  Q_OBJECT
public:
  explicit RecentFilesDelegate(QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A file cell holds the path under DisplayRole and the bare file name under EditRole. Writing
  // the path also repoints the row's file information.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // Qt passes in events on the cell itself. Returning true marks the event as handled, and the
  // view then opens no editor for it.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

public slots:
  void UpdateModel();
  void onBrowseFileRequest();
  void forceCloseEdit();
};
