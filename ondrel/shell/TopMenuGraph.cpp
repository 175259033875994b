// The ribbon's Graph tab: it acts on the focused graph window by path and
// moves its picture through the position signals.
#include "TopMenu.h"
#include "TopMenuBuild.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

using namespace TopMenuBuild;

// Returns the focused window's name only when it contains "Graph", otherwise an empty string. A
// null m_Root also gives an empty string, so a caller that has checked for a non-empty name may
// use m_Root without testing it again.
QString TopMenu::FocusedGraph() {
  const QString name = m_Root ? m_Root->GetString(QStringLiteral("GUI.MDI.Focused window")) : QString();
  return name.contains(QLatin1String("Graph")) ? name : QString();
}

// Writes one property of the focused graph: with "Graph 1" focused, "Cursor enable" goes to
// "GUI.MDI.Graph 1.Cursor enable". Without a focused graph, or when the path finds no property,
// nothing happens.
void TopMenu::GraphSwitch(const QString& property, int value) {
  const QString name = FocusedGraph();
  if (name.isEmpty())
    return;
  if (ISProperty* p = m_Root->GetProperty(QStringLiteral("GUI.MDI.") + name + QLatin1Char('.') + property))
    p->SetValue(value);
}

void TopMenu::GraphAction(const QString& action) {
  const QString name = FocusedGraph();
  if (name.isEmpty())
    return;
  if (ISPropertyAction* a = m_Root->PropertyAction(QStringLiteral("GUI.MDI.") + name + QLatin1Char('.') + action))
    a->Set();
}

// Moves the slider rather than emitting, so the valueChanged handler stays the one place that
// signals and records a position. From 39 a step of +1 reaches 40; at 40 a further one is ignored,
// and likewise at -40 downwards.
void TopMenu::HorizontalStep(int step) {
  if ((step > 0 && m_HorizontalValue < 40) || (step < 0 && m_HorizontalValue >= -39))
    m_HorizontalSlider->setValue(m_HorizontalValue + step);
}

void TopMenu::VerticalStep(int step) {
  if ((step > 0 && m_VerticalValue < 40) || (step < 0 && m_VerticalValue >= -39))
    m_VerticalSlider->setValue(m_VerticalValue + step);
}

void TopMenu::BuildGraphTab(const QRect&) {
  QWidget* page = m_GraphPage;
  const int c = kContentHeight;

  // Reflow shifts a frame only by the growth of frames wholly to its left, so the built spans must
  // not overlap: 1-50, 53-222, 225-814, 816-915, 917-1066.
  QFrame* graph = Group(page, 1, 50, QStringLiteral("Graph"));
  connect(Tool(graph, tr("Add"), "graph.png", {7, 5, 32, 55}), &QToolButton::clicked, this,
          [this]() { Fire(QStringLiteral("GUI.MDI.Add graph")); });

  m_CursorsFrame = Group(page, 53, 170, QStringLiteral("Cursors"));
  m_ShowCursorsCheck = new QCheckBox(tr("Show cursors"), m_CursorsFrame);
  // UpdateGraphControls finds the boxes by object name, so a changed name must change in its table
  // too or the box stops following the graph.
  m_ShowCursorsCheck->setObjectName(QStringLiteral("Show Cursors"));
  // With c at 90 each row is 22 high and the three start at 2, 24 and 47, ending above the caption
  // at 71.
  m_ShowCursorsCheck->setGeometry(7, 2, 108, c / 4);
  connect(m_ShowCursorsCheck, &QCheckBox::stateChanged, this,
          [this](int) { GraphSwitch(QStringLiteral("Cursor enable"), m_ShowCursorsCheck->isChecked() ? 1 : 0); });
  auto* value = new QCheckBox(tr("Show value"), m_CursorsFrame);
  value->setObjectName(QStringLiteral("Show value"));
  value->setGeometry(7, c / 4 + 2, 108, c / 4);
  connect(value, &QCheckBox::stateChanged, this,
          [this, value](int) { GraphSwitch(QStringLiteral("Cursor value"), value->isChecked() ? 1 : 0); });
  m_ShowMarkersCheck = new QCheckBox(tr("Show markers"), m_CursorsFrame);
  m_ShowMarkersCheck->setObjectName(QStringLiteral("Show Markers"));
  m_ShowMarkersCheck->setGeometry(7, 2 * c / 4 + 2, 108, c / 4);
  // Checked before the connect, so building the page writes nothing to a graph.
  m_ShowMarkersCheck->setChecked(true);
  connect(m_ShowMarkersCheck, &QCheckBox::stateChanged, this,
          [this](int) { GraphSwitch(QStringLiteral("Marker enable"), m_ShowMarkersCheck->isChecked() ? 1 : 0); });
  connect(Tool(m_CursorsFrame, tr("Reset\ncursor"), "reset_zoom_.png", {116, 2, 52, 70}), &QToolButton::clicked, this,
          [this]() { GraphAction(QStringLiteral("Reset cursor")); });

  m_ZoomFrame = Group(page, 225, 590, QStringLiteral("Zoom"));
  auto action = [this](QToolButton* b, const char* name) {
    const QString a = QLatin1String(name);
    connect(b, &QToolButton::clicked, this, [this, a]() { GraphAction(a); });
  };
  auto step = [this](QRect r, const char* icon, bool horizontal, int delta) {
    // Built without text or icon so that Tool leaves out its 32-pixel icon and text-under-icon
    // style. Having no text, the button also keeps its built width in FitToTexts.
    QToolButton* b = Tool(m_ZoomFrame, QString(), nullptr, r);
    b->setIcon(Icon(icon));
    b->setIconSize(QSize(15, 15));
    connect(b, &QToolButton::clicked, this,
            [this, horizontal, delta]() { horizontal ? HorizontalStep(delta) : VerticalStep(delta); });
  };
  auto line = [this](int x) {
    auto* l = new QFrame(m_ZoomFrame);
    l->setObjectName(QStringLiteral("line"));
    l->setFrameShape(QFrame::VLine);
    l->setFrameShadow(QFrame::Sunken);
    l->setGeometry(x, 5, 1, c - 26 - 5 + 1);
  };
  auto slider = [this](QRect r) {
    auto* s = new QSlider(Qt::Horizontal, m_ZoomFrame);
    // The step methods test against the same limits, -40 and 40, so the numbers must change
    // together.
    s->setRange(-40, 40);
    s->setValue(0);
    s->setGeometry(r);
    return s;
  };
  action(Tool(m_ZoomFrame, tr("Horizontal\nzoom in"), "zoom-in.png", {5, 2, 67, 70}), "Horizontal zoom in");
  action(Tool(m_ZoomFrame, tr("Horizontal\nzoom out"), "zoom-out.png", {73, 2, 65, 70}), "Horizontal zoom out");
  step({139, 27, 15, 20}, "minus.png", true, -1);
  auto* hLabel = new QLabel(QStringLiteral("Horizontal position"), m_ZoomFrame);
  hLabel->setObjectName(QStringLiteral("SliderLabelHorizontal"));
  hLabel->setGeometry(145, 5, 107, 20);
  m_HorizontalSlider = slider({154, 30, 102, 20});
  step({256, 27, 15, 20}, "plus.png", true, +1);
  line(273);
  connect(Tool(m_ZoomFrame, tr("Reset\nzoom"), "reset_zoom_.png", {275, 2, 52, 70}), &QToolButton::clicked, this,
          [this]() {
            GraphAction(QStringLiteral("Reset zoom"));
            OnResetPos();
          });
  line(327);
  action(Tool(m_ZoomFrame, tr("Vertical\nzoom in"), "zoom-in.png", {329, 2, 60, 70}), "Vertical zoom in");
  action(Tool(m_ZoomFrame, tr("Vertical\nzoom out"), "zoom-out.png", {390, 2, 60, 70}), "Vertical zoom out");
  step({451, 27, 15, 20}, "minus.png", false, -1);
  auto* vLabel = new QLabel(QStringLiteral("Vertical position"), m_ZoomFrame);
  vLabel->setObjectName(QStringLiteral("SliderLabelVertical"));
  vLabel->setGeometry(457, 5, 102, 20);
  m_VerticalSlider = slider({466, 30, 102, 20});
  m_VerticalSlider->setObjectName(QStringLiteral("Vertical Slider"));
  step({568, 27, 15, 20}, "plus.png", false, +1);

  QFrame* axis = Group(page, 816, 100, QStringLiteral("Vertical Axis"));
  m_VerticalAxisGroup = new QButtonGroup(axis);
  m_VerticalAxisGroup->setObjectName(QStringLiteral("Vertical Axis"));
  m_VerticalAxisGroup->setExclusive(true);
  auto* common = new QRadioButton(QStringLiteral("Common"), axis);
  common->setObjectName(QStringLiteral("Common"));
  common->setGeometry(5, 5, 108, 30);
  common->setChecked(true);
  auto* independent = new QRadioButton(QStringLiteral("Independent"), axis);
  independent->setObjectName(QStringLiteral("Independent"));
  independent->setGeometry(5, 40, 108, 30);
  // The ids are the values of the graph's "Vertical Axis" property, 1 for common and 0 for
  // independent. They are written on a click, looked up when mirroring, and tested by the vertical
  // slider's handler.
  m_VerticalAxisGroup->addButton(common, 1);
  m_VerticalAxisGroup->addButton(independent, 0);
  // buttonClicked comes from a click and not from setChecked, so mirroring a graph's axis mode
  // neither writes it back nor recentres the sliders. Clicking the button already checked does
  // both.
  connect(m_VerticalAxisGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), m_VerticalAxisGroup,
          [this](QAbstractButton*) {
            GraphSwitch(QStringLiteral("Vertical Axis"), m_VerticalAxisGroup->checkedId());
            OnResetPos();
          });

  QFrame* exportGroup = Group(page, 917, 150, QStringLiteral("Export"));
  action(Tool(exportGroup, tr("Save"), "save.png", {5, 5, 32, 55}), "Save graph");
  auto* invert = new QCheckBox(tr("Invert Image"), exportGroup);
  invert->setObjectName(QStringLiteral("Invert Image"));
  invert->setGeometry(41, 5, 108, 30);
  connect(invert, &QCheckBox::stateChanged, this,
          [this, invert](int) { GraphSwitch(QStringLiteral("Invert image"), invert->isChecked() ? 1 : 0); });

  connect(m_HorizontalSlider, &QSlider::valueChanged, this, [this](int v) {
    emit SigHorizontalPos(v);
    m_HorizontalValue = v;
  });
  connect(m_VerticalSlider, &QSlider::valueChanged, this, [this](int v) {
    // Common mode sends the absolute position, independent mode the change since the last one:
    // moving from 5 to 8 sends 8 or 3. While disarmed by OnResetPos, one change is recorded but
    // not sent, and the handler rearms itself.
    if (m_VerticalArmed == 1)
      emit SigVerticalPos(m_VerticalAxisGroup->checkedId() == 1 ? v : v - m_VerticalBase);
    m_VerticalArmed = 1;
    m_VerticalValue = v;
    // Must follow the emit, which still needs the previous base. It is also set on a silent reset,
    // so the next independent move counts from 0.
    m_VerticalBase = v;
  });
}

void TopMenu::OnResetPos() {
  // setValue(0) emits nothing when the slider is already at 0. Disarming then would leave the flag
  // cleared and swallow the user's next move.
  if (m_VerticalSlider->value() != 0)
    m_VerticalArmed = 0;
  // Only the vertical reset is silent; a horizontal slider away from 0 still sends
  // SigHorizontalPos(0).
  m_HorizontalSlider->setValue(0);
  m_VerticalSlider->setValue(0);
}

// Enables the zoom and cursor frames for a focused graph and mirrors that window's properties into
// the controls. BuildGraphTab must have run first, as the frames and the axis group are used
// unchecked. With no root the frames are disabled and nothing is mirrored.
void TopMenu::UpdateGraphControls() {
  const QString name = m_Root ? m_Root->GetString(QStringLiteral("GUI.MDI.Focused window")) : QString();
  auto* hLabel = m_ZoomFrame->findChild<QLabel*>(QStringLiteral("SliderLabelHorizontal"));
  auto* vLabel = m_ZoomFrame->findChild<QLabel*>(QStringLiteral("SliderLabelVertical"));
  const bool graph = name.contains(QLatin1String("Graph"));
  for (QWidget* w : {static_cast<QWidget*>(m_ZoomFrame), static_cast<QWidget*>(m_CursorsFrame),
                     static_cast<QWidget*>(hLabel), static_cast<QWidget*>(vLabel)}) {
    if (w)
      w->setEnabled(graph);
  }
  if (m_Root == nullptr)
    return;
  const QString base = QStringLiteral("GUI.MDI.") + name + QLatin1Char('.');
  static const char* const switches[][2] = {{"Cursor enable", "Show Cursors"},
                                            {"Cursor value", "Show value"},
                                            {"Marker enable", "Show Markers"},
                                            {"Invert image", "Invert Image"}};
  for (const auto& s : switches) {
    ISProperty* p = m_Root->GetProperty(base + QLatin1String(s[0]));
    // Searched from the page because "Invert Image" sits in the Export group, outside the two
    // frames. A box whose state changes here fires stateChanged, so GraphSwitch writes the value
    // just read back; an unchanged box stays quiet.
    auto* box = m_GraphPage->findChild<QCheckBox*>(QLatin1String(s[1]));
    if (p && box)
      box->setChecked(p->ValueBool());
  }
  if (ISProperty* p = m_Root->GetProperty(base + QStringLiteral("Vertical Axis"))) {
    // An id without a button gives null, so a value other than 0 or 1 leaves the selection as it
    // was.
    if (QAbstractButton* b = m_VerticalAxisGroup->button(p->ValueInt()))
      b->setChecked(true);
  }
}
