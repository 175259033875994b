// The editors of the plot items table. Each commits every change at once:
// an editor's change signal runs UpdateModel, which raises the commit flag
// around commitData, and setModelData writes only while it is raised, so the
// view's own commit when an editor closes changes nothing.
#pragma once

#include <QItemDelegate>
#include <QStyledItemDelegate>
#include <QWidget>

class QxtSpanSlider;

// What the three item delegates share: the commit flag, the editor's
// geometry and the signal of a started edit.
class QtVarnCommitDelegate : public QItemDelegate {
  Q_OBJECT
public:
  explicit QtVarnCommitDelegate(QObject* parent = nullptr) : QItemDelegate(parent) {}
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;

signals:
  void editEntered(QModelIndex index) const;

public slots:
  void UpdateModel();

protected:
  bool committing() const { return m_Commit; }

private:
  bool m_Commit = false;
};

class QtVarnDataFormatDelegate : public QtVarnCommitDelegate {
  Q_OBJECT
public:
  explicit QtVarnDataFormatDelegate(QObject* parent = nullptr) : QtVarnCommitDelegate(parent) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // Bytes of one sample of a format name (exact names; 8 for any other).
  static int sampleSize(const QString& name);
};

class QtVarnStepDelegate : public QtVarnCommitDelegate {
  Q_OBJECT
public:
  explicit QtVarnStepDelegate(QObject* parent = nullptr) : QtVarnCommitDelegate(parent) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class QtVarnDoubleStepDelegate : public QtVarnCommitDelegate {
  Q_OBJECT
public:
  explicit QtVarnDoubleStepDelegate(QObject* parent = nullptr) : QtVarnCommitDelegate(parent) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class QtVarnSpanSliderDelegateWidget : public QWidget {
  Q_OBJECT
public:
  QtVarnSpanSliderDelegateWidget(int spacing, QWidget* parent);
  QxtSpanSlider* spanSlider() const { return m_Slider; }

signals:
  void mouseLeft();

protected:
  void leaveEvent(QEvent* event) override;

private:
  QxtSpanSlider* m_Slider;
};

class QtVarnSpanSliderDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit QtVarnSpanSliderDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setCloseOnMouseLeave(bool on) { m_CloseOnMouseLeave = on; }

signals:
  void editEntered(QModelIndex index) const;

private slots:
  void UpdateModel();
  void endEdit();

private:
  bool m_Commit = false;
  bool m_CloseOnMouseLeave = false;
};
