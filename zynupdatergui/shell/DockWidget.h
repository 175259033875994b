// The dock of every panel and editor: a framed content widget, a custom
// title bar, a context menu over features, areas, split and tab targets,
// a modified mark while hidden, and a step-wise maximise on a double click
// of the title strip.
#pragma once

#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QStringList>

class FramedWidget;
class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QToolBar;

// What a dock needs of its window beyond QMainWindow: the window's one
// remembered dock state, shared by all its docks. The window also offers
// the slots destroyDockWidget() and onVisibilityChanged(bool).
class DockStateHost {
public:
  // Virtual, so that deleting a window through this interface runs the window's own destructor.
  virtual ~DockStateHost() = default;
  // Not const, unlike dockState(): an implementation may change the window's remembered state
  // here, while dockState() only hands out what is there.
  virtual QByteArray saveDockState() = 0;
  virtual QByteArray dockState() const = 0;
};

class DockWidget : public QDockWidget {
  Q_OBJECT
public:
  // The wrapped widget and the window have no defaults, so a dock cannot be built without naming
  // both.
  DockWidget(QWidget* widget, QMainWindow* mainWindow, Qt::WindowFlags flags = {}, bool padWidget = false);

  void addCloseAction(bool closable);
  void addOpenFolderAction();
  // The pointer getters hand out the dock's own members, which start as null: a caller gets null
  // for a part that has not been set.
  QAction* showTitleBarAction() const { return m_ShowTitleBarAct; }
  FramedWidget* titleBar() const { return m_TitleBar; }
  FramedWidget* contentFrame() const { return m_ContentFrame; }
  QMenu* contextMenu() const { return m_ContextMenu; }
  void setTitleBarHighlight(bool focused);
  QWidget* wrappedWidget() const { return m_WrappedWidget; }
  bool hasCloseAction() const { return m_HasCloseAction; }
  void triggerCloseAction();
  QAction* closeAction() const { return m_CloseAct; }
  QActionGroup* areaActionGroup() const { return m_AreaGroup; }
  void setCustomSizeHint(const QSize& size);
  // Reads a stored flag and not QWidget::isVisible(); it is false on a new dock until something
  // sets it.
  bool isTabVisible() const { return m_TabVisible; }
  void reclaimWidget();
  void tabIntoByName(const QString& name);
  void splitHorizontallyIntoByName(const QString& name);
  void splitVerticallyIntoByName(const QString& name);
  // A reference to the dock's own list: it follows later changes and dies with the dock. Copy it
  // to keep a snapshot.
  const QList<QByteArray>& savedStates() const { return m_SavedStates; }

public slots:
  // The slots that take one bool match QAction::toggled(bool), so a checkable action can drive
  // them directly.
  void setTabModified();
  void changeClosable(bool on);
  void changeMovable(bool on);
  void changeFloatable(bool on);
  void changeVerticalTitleBar(bool on);
  void changeFloating(bool on);
  void FloatingToggle();
  void ShowHideTitleBar(bool on);
  void updateContextMenu();
  void hideDevActions();
  void allowLeft(bool a);
  void allowRight(bool a);
  void allowTop(bool a);
  void allowBottom(bool a);
  void placeLeft(bool p);
  void placeRight(bool p);
  void placeTop(bool p);
  void placeBottom(bool p);
  void OpenContainingFolder();
  // Takes the chosen action, as QMenu::triggered(QAction*) delivers it, so one connection can
  // serve a menu whose entries change.
  void splitInto(QAction* action);
  void tabInto(QAction* action);
  void SetCustomTitleBar(QString objectName);
  void DockLayoutChanged(bool dockToggle);
  void setTabVisibility(bool visible);
  void retranslateUI();

protected:
  // Sees events only of objects on which this dock was installed as a filter; returning true keeps
  // the event from its target.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Qt calls this only under the default context menu policy.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void setupContentFrame();
  void allowArea(Qt::DockWidgetArea area, bool allow);
  void placeArea(Qt::DockWidgetArea area, bool place);
  void enablePlaceActions();
  void enableAllowActions(Qt::DockWidgetArea current);
  void stepwiseMaximise();
  QList<DockWidget*> allDocks() const;
  // QDockWidget::setFeatures() replaces the whole set, so switching one flag means passing the
  // others along unchanged.
  void setFeature(QDockWidget::DockWidgetFeature feature, bool on);

  QAction* m_OpenFolderAct = nullptr;
  QAction* m_RaiseAct = nullptr;
  QAction* m_ClosableAct = nullptr;
  QAction* m_MovableAct = nullptr;
  QAction* m_FloatableAct = nullptr;
  QAction* m_FloatingAct = nullptr;
  QAction* m_VerticalTitleBarAct = nullptr;
  QAction* m_ShowTitleBarAct = nullptr;
  // A QActionGroup is exclusive by default, while Qt lets a dock be allowed in several areas at
  // once.
  QActionGroup* m_AllowedAreasGroup = nullptr;
  QAction* m_AllowLeftAct = nullptr;
  QAction* m_AllowRightAct = nullptr;
  QAction* m_AllowTopAct = nullptr;
  QAction* m_AllowBottomAct = nullptr;
  QActionGroup* m_AreaGroup = nullptr;
  QAction* m_PlaceLeftAct = nullptr;
  QAction* m_PlaceRightAct = nullptr;
  QAction* m_PlaceTopAct = nullptr;
  QAction* m_PlaceBottomAct = nullptr;
  QMenu* m_TabMenu = nullptr;
  QMenu* m_SplitHMenu = nullptr;
  QMenu* m_SplitVMenu = nullptr;
  QMenu* m_ContextMenu = nullptr;
  QToolBar* m_TitleBarToolBar = nullptr;
  FramedWidget* m_ContentFrame = nullptr;
  FramedWidget* m_TitleBar = nullptr;
  QList<QByteArray> m_SavedStates;
  QMainWindow* m_MainWindow = nullptr;
  bool m_TabVisible = false;
  QWidget* m_WrappedWidget = nullptr;
  QAction* m_CloseAct = nullptr;
  // hasCloseAction() answers from this flag and not from m_CloseAct, so the two must be kept in
  // step.
  bool m_HasCloseAction = false;
  QStringList m_DevActionTexts;
};

DockWidget* findDockWidgetByName(QMainWindow* mainWindow, const QString& name);
