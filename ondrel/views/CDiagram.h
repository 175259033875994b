// A block diagram's picture frame and the editors placed on it: one
// property widget per property, a label with the property's name and an
// editor chosen by its type, kept in step with the property and writing back
// under the digitizer's setup lock.
#pragma once

#include "CDelegate.h"

#include <Pellory.h>

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>

#include <map>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QLabel;

// A line edit that reports a finished edit only when the text changed.
class CLineEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit CLineEdit(QWidget* parent = nullptr);
  bool Edited() const { return m_Edited; }

signals:
  void valueChanged(QString value);
  void clicked();

public slots:
  void CLineEditEvent(QString text);
  void LineEditDone();

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  bool m_Edited = false;
};

class CComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
};

class CPropertyWidget : public QFrame, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CPropertyWidget(ISProperty* property, QWidget* frame, const QRect& rect, bool radio, bool showLabel, bool horizontal);
  ~CPropertyWidget() override;
  CPropertyWidget(const CPropertyWidget&) = delete;
  CPropertyWidget& operator=(const CPropertyWidget&) = delete;

  int OnPropertyNotify(ISProperty& property, int reasons) override;
  void UpdateState(ISProperty* property);
  // Where the diagram's table puts it, and that place as wide as the caption.
  const QRect& Place() const { return m_Rect; }
  void SetPlace(const QRect& rect) { m_Rect = rect; }
  QRect CaptionPlace() const;
  // value: an enumeration's position among its listed items, or a check
  // state.
  void SetIntValue(ISProperty* property, int value);

  ISProperty* GetPropertyPtr() const { return m_Property; }
  QWidget* Editor() const { return m_Editor; }
  QButtonGroup* ButtonGroup() const { return m_Group; }
  QLabel* Label() const { return m_Label; }

public slots:
  void PropertyValueChange(QString strValue);

private slots:
  void OnIndexChanged(int row);
  void OnButtonClicked(int id);
  void OnStateChanged(int state);
  void OnActionClicked();

private:
  void FillItems();
  void FillCombo(QComboBox* combo);
  void CreateButtons();
  void ApplyButtonRule(int flags);
  void CheckCurrentButton();
  int RowOfValue();
  int ItemOfRow(int row) const;
  CLineEdit* NewLineEdit(const QString& text);
  void ReplaceEditor(QWidget* editor);
  void SetPropertyPtr(QObject* object);

  ISProperty* m_Property;
  QWidget* m_Editor = nullptr;
  QBoxLayout* m_Layout = nullptr;
  QLabel* m_Label = nullptr;
  QButtonGroup* m_Group = nullptr;
  bool m_Radio = false;
  bool m_Horizontal = false;
  bool m_Updating = false;
  QRect m_Rect;
  // Buttons and combo rows stand for the listed items only; entry r holds
  // the item index of row (or button id) r, whose flags it bears.
  std::vector<int> m_ListedItems;
};

class CDiagram : public QFrame {
  Q_OBJECT
public:
  CDiagram();
  ~CDiagram() override;
  CDiagram(const CDiagram&) = delete;
  CDiagram& operator=(const CDiagram&) = delete;

  void SetImage(const QString& path);
  void AddProperty(ISProperty* property, const QRect& rect, bool radio, bool showLabel, bool horizontal);
  void SetPropertyGeometry(ISProperty* property, const QRect& rect);
  void Clear();
  void Arrange();

  QString ImagePath() const { return m_ImagePath; }
  CPropertyWidget* Widget(ISProperty* property) const;
  const std::map<ISProperty*, CPropertyWidget*>& Widgets() const { return m_Widgets; }

private:
  std::map<ISProperty*, CPropertyWidget*> m_Widgets;
  QString m_ImagePath;
};

// The setup lock of the property's first digitizer ancestor, or null.
class CReadWriteLock;
CReadWriteLock* SetupLockOf(ISProperty* property);
