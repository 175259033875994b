// The item delegate of the property tables: an editor per property type
// (editable combo box for enumerations, line edit for numbers, texts and
// actions, none for booleans, whose check box is drawn and toggled in the
// cell), and a right-arrow button in list cells. It writes edits through the
// model only and announces each one.
#pragma once

#include <Pellory.h>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <map>
#include <memory>
#include <utility>

Q_DECLARE_METATYPE(ISProperty*)

class CDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using CellKey = std::pair<int, int>; // (row, column)
  using ButtonMap = std::map<CellKey, std::unique_ptr<QStyleOptionButton>>;

  explicit CDelegate(QObject* parent);
  ~CDelegate() override;

  bool eventFilter(QObject* object, QEvent* event) override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  bool OpenPopup() const { return m_OpenPopup; }

  // The check box last drawn in each check-box cell; the table grid
  // hit-tests presses against it.
  mutable ButtonMap m_CheckBoxes;

signals:
  void SigDelegateValChange(QModelIndex idx);
  void SigRemoveIcon(QModelIndex index);
  void SigIconClick();
  void SigButtonClicked(const QModelIndex& index);

public slots:
  void OnComboBoxEditFinished();
  void OnLineEditFinished();

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  static ISProperty* CellProperty(const QModelIndex& index, bool* converted = nullptr);
  static QRect CheckRect(const QStyleOptionViewItem& option);
  void Close(QWidget* editor);

  bool m_OpenPopup = false;
  mutable ButtonMap m_ArrowButtons;
};
