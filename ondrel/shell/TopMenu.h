// The ribbon, bag "Menu": tab pages of command groups and the Acquisition
// panel. Its controls hold no state of their own; they fire and write bag
// properties by path from the root and mirror the watched ones back.
#pragma once

#include <Pellory.h>

#include <QTabWidget>
#include <QWidget>

#include <utility>
#include <vector>

class CPreference;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QSlider;
class QSplitter;
class QToolButton;

// One tab page of the ribbon; its group frames follow the background frame
// in creation order. A page wider than the room beside the Acquisition
// panel scrolls across by the arrows at its edges.
class Menu : public QWidget {
  Q_OBJECT
public:
  explicit Menu(const QRect& geometry);

  // Takes the groups' places as they now stand, the page not scrolled:
  // after the builders and after every fit.
  void TakePlaces();
  // The right edge of the right-most group, the page not scrolled.
  int Extent() const;
  int Offset() const { return m_Offset; }
  QToolButton* ScrollButton(bool right) const { return right ? m_Right : m_Left; }
  // Scrolls by the least that shows the next cut control or group whole
  // (towards the right for a positive direction).
  void Step(int direction);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void Arrange();

  std::vector<std::pair<QWidget*, int>> m_Groups;
  int m_Offset = 0;
  QToolButton* m_Left;
  QToolButton* m_Right;
};

class TopMenu : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  TopMenu(const QRect& geometry, bool developerMode);
  ~TopMenu() override;

  void InitPreference();
  void SetFilterEnabled(bool on);
  void SetConfigButtonsEnabled(bool on);
  void UpdateGraphControls();
  int OnPropertyNotify(ISProperty& property, int reason) override;

  // The acquisition is stopped exactly while Stop is checked.
  bool IsStopped() const;
  CPreference* Preference() const { return m_Preference; }
  QTabWidget* TabWidget() { return &m_TabWidget; }
  QSplitter* Splitter() const { return m_Splitter; }
  QFrame* AcquisitionPanel() const { return m_AcquisitionPanel; }

  SPropertyEnum m_SelectedTab;

signals:
  void SigCopySetup();
  void SigPasteSetup();
  void SigVerticalPos(int pos);
  void SigHorizontalPos(int pos);

public slots:
  void OnResetPos();
  void OnHierarchyCreated();
  void OnTabChange();

protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FitPages();
  bool m_FitPending = false;
  void BuildSetupTab(const QRect& content);
  void BuildMathTab(const QRect& content);
  void BuildMeasureTab(const QRect& content);
  void BuildWaveformTab(const QRect& content);
  void BuildGraphTab(const QRect& content);
  void BuildUtilityTab(const QRect& content);
  void BuildAcquisitionPanel(const QRect& content);
  void ShowAboutBox();
  void FilterFrameRule(const QString& selectedPath);

  void Fire(const QString& path);
  void Switch(const QString& path, int value);
  void Item(const QString& path, const QString& text);
  QString FocusedGraph();
  void GraphSwitch(const QString& property, int value);
  void GraphAction(const QString& action);
  void HorizontalStep(int step);
  void VerticalStep(int step);

  unsigned char m_VerticalArmed = 1;
  QSplitter* m_Splitter = nullptr;
  QTabWidget m_TabWidget;
  Menu* m_SetupPage = nullptr;
  Menu* m_MathPage = nullptr;
  Menu* m_MeasurePage = nullptr;
  Menu* m_WaveformPage = nullptr;
  Menu* m_GraphPage = nullptr;
  Menu* m_UtilityPage = nullptr;
  QFrame* m_AcquisitionPanel = nullptr;
  QCheckBox* m_ShowCursorsCheck = nullptr;
  QCheckBox* m_ShowMarkersCheck = nullptr;
  QCheckBox* m_AutoSaveCheck = nullptr;
  QCheckBox* m_OverwriteCheck = nullptr;
  QButtonGroup* m_VerticalAxisGroup = nullptr;
  QToolButton* m_ResetCounterButton = nullptr;
  QSlider* m_VerticalSlider = nullptr;
  QSlider* m_HorizontalSlider = nullptr;
  QFrame* m_ZoomFrame = nullptr;
  QFrame* m_CursorsFrame = nullptr;
  CPreference* m_Preference = nullptr;
  ISBag* m_Root = nullptr;
  int m_HorizontalValue = 0;
  int m_VerticalValue = 0;
  int m_VerticalBase = 0;
  unsigned char m_DeveloperMode = 0;
  unsigned char m_Updating = 0;
};
