// The preferences dialog, bag "Preference" under the ribbon: two switches
// that mirror Boolean properties kept elsewhere in the tree.
#pragma once

#include <Pellory.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

class QCheckBox;
class QGridLayout;
class QPushButton;
class TopMenu;

class CPreference : public QDialog, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  CPreference(TopMenu* ribbon, bool developerMode);
  ~CPreference() override;

  void InitPreference();
  void ApplyCheckBox(const QString& key);
  void ResetToDefault();
  int OnPropertyNotify(ISProperty& prop, int reason) override;

  QCheckBox* ShowTypeCheck() const { return m_ShowTypeCheck; }
  QCheckBox* FixedScaleCheck() const { return m_FixedScaleCheck; }
  QPushButton* ResetButton() const { return m_ResetButton; }
  QPushButton* CloseButton() const { return m_CloseButton; }

private:
  ISBag* m_Root = nullptr;
  bool m_DeveloperMode;
  // The widgets held by value die with the dialog's members, before the QDialog base deletes its
  // Qt children; a child's destructor takes it off its parent's list, so none is deleted twice.
  QTabWidget m_TabWidget;
  QVBoxLayout m_Layout;
  QDialogButtonBox m_ButtonBox;
  QPushButton* m_ResetButton = nullptr;
  QPushButton* m_CloseButton = nullptr;
  QGridLayout* m_Grid = nullptr;
  QCheckBox* m_ShowTypeCheck = nullptr;
  QCheckBox* m_FixedScaleCheck = nullptr;
  QWidget m_Page;
  // Raw pointers: the vector deletes no property, so an entry must not be used once the owner of
  // its property is gone.
  std::vector<ISProperty*> m_Watched;
};
