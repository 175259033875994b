// The plot's tool bar (persistence of vision and profiles, marker copy and
// lines, zoom locks, grid, export), its placement, and the plot's own
// widget events and legend clicks.
#include "QtVarnPlot.h"

#include "PlotMagnifier.h"
#include "QtVarnPlotCanvas.h"
#include "QtVarnPlotCurve.h"
#include "QtVarnPlotZoomer.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_renderer.h>
#include <qwt_text_label.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSvgGenerator>
#include <QToolBar>
#include <QToolButton>

namespace {

// Icon("pov") loads the resource ://Images/pov.png.
QIcon Icon(const char* name) { return QIcon(QStringLiteral("://Images/%1.png").arg(QLatin1String(name))); }

QAction* Checkable(QObject* parent, bool checked, const char* icon = nullptr) {
  auto* a = new QAction(parent);
  a->setCheckable(true);
  a->setChecked(checked);
  if (icon != nullptr)
    a->setIcon(Icon(icon));
  return a;
}

// With a menu the button has two parts: the button proper toggles or clicks, and the arrow beside
// it opens the menu.
QToolButton* Button(QWidget* parent, const char* icon, bool checkable, QMenu* menu = nullptr) {
  auto* b = new QToolButton(parent);
  b->setIcon(Icon(icon));
  b->setCheckable(checkable);
  if (menu != nullptr) {
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setMenu(menu);
  }
  return b;
}

// One of two independent checks stays on: unchecking the last one checks
// the other. Returns the icon for the checks.
const char* KeepOneChecked(QMenu* menu, QAction* h, QAction* v, QAction* action, const char* both, const char* hOnly,
                           const char* vOnly) {
  // The action matters only when both checks are off. With h on and v off, unchecking h arrives
  // here with action == h, so v is checked and the vOnly icon returned.
  if (!h->isChecked() && !v->isChecked()) {
    QAction* other = action == h ? v : h;
    // The forced check is made silently, so that it is not reported as a further change.
    const QSignalBlocker menuBlock(menu), actionBlock(other);
    other->setChecked(true);
  }
  return h->isChecked() && v->isChecked() ? both : h->isChecked() ? hOnly : vOnly;
}

} // namespace

// Everything made here has the tool bar or the plot as its parent and is deleted with it. The bar
// is in no layout; adjustPlotToolbar places it.
void QtVarnPlot::createToolBar() {
  m_PlotToolBar = new QToolBar(this);
  // Checked in the menu while its button starts unchecked: persistence is off at first, and
  // pressing the button turns on this mode alone.
  m_PovAction = Checkable(m_PlotToolBar, true);
  m_MaxProfileAction = Checkable(m_PlotToolBar, false);
  m_MinProfileAction = Checkable(m_PlotToolBar, false);
  m_PovMenu = new QMenu(m_PlotToolBar);
  m_PovMenu->addAction(m_PovAction);
  m_PovMenu->addAction(m_MaxProfileAction);
  m_PovMenu->addAction(m_MinProfileAction);
  m_PovBtn = Button(m_PlotToolBar, "pov", true, m_PovMenu);
  m_CopyMarkerBtn = Button(m_PlotToolBar, "copy_marker", false);
  m_LockXZoomBtn = Button(m_PlotToolBar, "LockXZoom", true);
  m_LockYZoomBtn = Button(m_PlotToolBar, "LockYZoom", true);
  m_HMarkerLineAction = Checkable(m_PlotToolBar, true, "XLineMarker");
  m_VMarkerLineAction = Checkable(m_PlotToolBar, true, "YLineMarker");
  m_MarkerLineMenu = new QMenu(m_PlotToolBar);
  m_MarkerLineMenu->addAction(m_HMarkerLineAction);
  m_MarkerLineMenu->addAction(m_VMarkerLineAction);
  m_MarkerLineBtn = Button(m_PlotToolBar, "XYLineMarker", true, m_MarkerLineMenu);
  m_HGridAction = Checkable(m_PlotToolBar, true, "rows");
  m_VGridAction = Checkable(m_PlotToolBar, true, "columns");
  m_GridMenu = new QMenu(m_PlotToolBar);
  m_GridMenu->addAction(m_HGridAction);
  m_GridMenu->addAction(m_VGridAction);
  m_GridBtn = Button(m_PlotToolBar, "grid", true, m_GridMenu);
  // Done before the connections below, so no grid handler runs and no replot starts from here.
  m_GridBtn->setChecked(true);
  m_ExportBtn = Button(m_PlotToolBar, "export", false);
  m_PlotToolBar->setIconSize(QSize(19, 17));
  // This list sets the order on the bar, which differs from the order of creation above.
  for (QToolButton* b :
       {m_PovBtn, m_CopyMarkerBtn, m_MarkerLineBtn, m_LockXZoomBtn, m_LockYZoomBtn, m_GridBtn, m_ExportBtn})
    m_PlotToolBar->addWidget(b);
  m_PlotToolBar->show();
  // A menu's triggered arrives after the chosen entry has flipped its check, so the handlers can
  // read the new state from the actions.
  connect(m_PovBtn, &QToolButton::toggled, this, &QtVarnPlot::onPovBtnToogled);
  connect(m_PovMenu, &QMenu::triggered, this, &QtVarnPlot::onPovBtnMenuTriggered);
  connect(m_CopyMarkerBtn, &QToolButton::clicked, this, &QtVarnPlot::onCopyMarkerBtnClicked);
  connect(m_MarkerLineBtn, &QToolButton::toggled, this, &QtVarnPlot::onMarkerLineBtnToogled);
  connect(m_MarkerLineMenu, &QMenu::triggered, this, &QtVarnPlot::onMarkerLineMenuTriggered);
  connect(m_LockXZoomBtn, &QToolButton::toggled, this, &QtVarnPlot::horizontalZoomToggle);
  connect(m_LockYZoomBtn, &QToolButton::toggled, this, &QtVarnPlot::verticalZoomToggle);
  connect(m_GridBtn, &QToolButton::toggled, this, &QtVarnPlot::onGridBtnToogled);
  connect(m_GridMenu, &QMenu::triggered, this, &QtVarnPlot::onGridMenuTriggered);
  connect(m_ExportBtn, &QToolButton::clicked, this, &QtVarnPlot::exportPlot);
}

// Runs on each language change too, and needs createToolBar to have made the actions and buttons
// first.
void QtVarnPlot::retranslateUI() {
  m_PovAction->setText(tr("Persistence Of Vision"));
  m_MaxProfileAction->setText(tr("Max Profile"));
  m_MinProfileAction->setText(tr("Min Profile"));
  m_HMarkerLineAction->setText(tr("Horizontal marker"));
  m_VMarkerLineAction->setText(tr("Vertical marker"));
  m_HGridAction->setText(tr("Horizontal Grid"));
  m_VGridAction->setText(tr("Vertical Grid"));
  m_PovBtn->setToolTip(tr("Turn POV On/Off)"));
  m_CopyMarkerBtn->setToolTip(tr("Copy marker values.\n(If marker point exists)"));
  m_LockXZoomBtn->setToolTip(tr("Lock X-axis when zooming."));
  m_LockYZoomBtn->setToolTip(tr("Lock Y-axis when zooming."));
  m_MarkerLineBtn->setToolTip(tr("Show Horizontal/Vertical marker line.\n(If marker point exists)"));
  m_GridBtn->setToolTip(tr("Show/Hide gridlines"));
  m_ExportBtn->setToolTip(tr("Export plot to image or pdf"));
}

// A button not yet created counts as unchecked.
bool QtVarnPlot::povChecked() const { return m_PovBtn != nullptr && m_PovBtn->isChecked(); }

void QtVarnPlot::applyPovSettings(bool povEnable, bool maxProfileEnable, bool minProfileEnable) {
  // Stored here, before any batch leaves: the profilers read the switches
  // on their own threads, with nothing to order them after a worker's
  // store, and a worker still holding an older switch would undo a newer.
  for (const QtVarnCurveRef& c : qAsConst(m_Curves)) {
    c->setPovEnable(povEnable);
    c->setProfileEnable(maxProfileEnable, minProfileEnable);
  }
  // Sent after the stores above, and also when there are no curves.
  emit PovSettingsChanged(m_Curves, povEnable, maxProfileEnable, minProfileEnable);
}

// Reads the button and not its argument, as the menu handler calls it too. With the button down
// and persistence and max profile checked it applies true, true, false; with the button up, three
// times false. After that it starts a new level-of-detail build for all curves.
void QtVarnPlot::onPovBtnToogled(bool) {
  const bool on = m_PovBtn->isChecked();
  applyPovSettings(on && m_PovAction->isChecked(), on && m_MaxProfileAction->isChecked(),
                   on && m_MinProfileAction->isChecked());
  if (m_Curves.isEmpty())
    return;
  const QRectF rect = viewRect();
  // One id for the whole batch: each curve is given it, and the batch carries it along.
  const quint64 id = newReplotWorkID();
  for (const QtVarnCurveRef& c : qAsConst(m_Curves)) {
    // Each curve is waited for before it gets the new id, and all have it before the batch is
    // emitted. The profile render compares the curve's id with that of its replot and gives up
    // when the curve has moved on before that build started.
    waitForCurve(c);
    c->setLodWorkId(id);
  }
  // Until this is set again, onCanvasResized asks for no weeding of the old data.
  m_LodDataCurrent = false;
  // Carries the curves, the selected one, the visible rectangle, the id, the curve count and the
  // canvas view, so that the receiver gets one consistent set.
  emit RectOfInterestChanged(
      QtVarnLodBatch{m_Curves, m_Canvas->selectedCurve(), rect, id, quint32(m_Curves.size()), canvasView()});
  m_Canvas->updateStationaryOverlay();
  m_ReplotPending = false;
}

// With the button down, a changed mode takes the full path with a new build. With it up, the
// choice only stays in the menu, and the curves are told that all three are off.
void QtVarnPlot::onPovBtnMenuTriggered(QAction*) {
  if (m_PovBtn->isChecked())
    onPovBtnToogled(true);
  else
    applyPovSettings(false, false, false);
}

void QtVarnPlot::onCopyMarkerBtnClicked() { QApplication::clipboard()->setText(m_Canvas->markerText()); }

// Hands on an entry that is checked, so KeepOneChecked has nothing to correct and only the icon
// and the lines are refreshed.
void QtVarnPlot::onMarkerLineBtnToogled(bool) {
  onMarkerLineMenuTriggered(m_HMarkerLineAction->isChecked() ? m_HMarkerLineAction : m_VMarkerLineAction);
}

void QtVarnPlot::onMarkerLineMenuTriggered(QAction* action) {
  QAction *h = m_HMarkerLineAction, *v = m_VMarkerLineAction;
  // Must come before the checks are read below, because KeepOneChecked may change one of them. The
  // icon follows the menu even while the button is up.
  m_MarkerLineBtn->setIcon(
      Icon(KeepOneChecked(m_MarkerLineMenu, h, v, action, "XYLineMarker", "XLineMarker", "YLineMarker")));
  const bool on = m_MarkerLineBtn->isChecked();
  // A line needs both its menu entry and the button.
  m_Canvas->enableVMarkerLine(v->isChecked() && on);
  m_Canvas->enableHMarkerLine(h->isChecked() && on);
  m_Canvas->showSelectedCurve(true);
  m_Canvas->updateStationaryOverlay();
}

// Works like the marker line button: it passes a checked entry, so only the icon and the grid are
// brought up to date.
void QtVarnPlot::onGridBtnToogled(bool) {
  onGridMenuTriggered(m_HGridAction->isChecked() ? m_HGridAction : m_VGridAction);
}

void QtVarnPlot::onGridMenuTriggered(QAction* action) {
  QAction *h = m_HGridAction, *v = m_VGridAction;
  m_GridBtn->setIcon(Icon(KeepOneChecked(m_GridMenu, h, v, action, "grid", "rows", "columns")));
  const bool on = m_GridBtn->isChecked();
  // Vertical grid lines stand at the divisions of the x axis, hence the vertical entry drives X
  // and the horizontal one Y. Major and minor lines switch together.
  m_Grid->enableX(v->isChecked() && on);
  m_Grid->enableXMin(v->isChecked() && on);
  m_Grid->enableY(h->isChecked() && on);
  m_Grid->enableYMin(h->isChecked() && on);
  doReplot();
}

// A plot titled Speed is offered as QtVarn-Speed.pdf.
QString QtVarnPlot::exportDocumentName() const { return QStringLiteral("QtVarn-%1.pdf").arg(title().text()); }

namespace {

// The renderer's own choice of formats and its page set-up, drawn into a
// file that replaces an older one only once whole, so that a failure can
// be told: the renderer's file export reports none.
QString ExportFilters() {
  // Qt separates filters by ;; and the patterns within one by spaces. PDF comes first and matches
  // the suggested name.
  QStringList filters{QStringLiteral("PDF Documents (*.pdf)"), QStringLiteral("SVG Documents (*.svg)")};
  QStringList images;
  for (const QByteArray& format : QImageWriter::supportedImageFormats())
    images << QStringLiteral("*.") + QString::fromLatin1(format);
  if (!images.isEmpty())
    filters << QStringLiteral("Images (%1)").arg(images.join(QLatin1Char(' ')));
  return filters.join(QStringLiteral(";;"));
}

// Returns true only once the finished file is in place; each failure sets reason first. Leaving
// before the commit drops what was written.
bool RenderPlotFile(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMM, int resolution, QString* reason) {
  // The name's ending decides the format, whichever filter was picked in the dialog: Plot.PDF
  // gives pdf. A name without an ending gives an empty format and is turned down below.
  const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
  const bool image = format != "pdf" && format != "svg";
  if (image && !QImageWriter::supportedImageFormats().contains(format)) {
    *reason = QtVarnPlot::tr("Its name ends in no format the export writes (.pdf, .svg or an image such as .png).");
    return false;
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    *reason = file.errorString();
    return false;
  }
  QString title = plot->title().text();
  if (title.isEmpty())
    title = QStringLiteral("Plot Document");
  // Millimetres to dots at 25.4 mm an inch: 300 x 200 mm at 85 dots per inch is about 1003.9 x
  // 669.3.
  const QSizeF size = sizeMM / 25.4 * resolution;
  const QRectF page(0.0, 0.0, size.width(), size.height());
  // Shared by the three formats. The painter is ended explicitly, because finishing the output is
  // part of the drawing and can fail too.
  const auto draw = [plot](QPaintDevice* device, const QRectF& rect) {
    QPainter painter;
    if (!painter.begin(device))
      return false;
    QwtPlotRenderer().render(plot, &painter, rect);
    return painter.end();
  };
  bool drawn;
  QString drawError = QtVarnPlot::tr("The plot could not be drawn.");
  if (format == "pdf") {
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(sizeMM, QPageSize::Millimeter));
    writer.setTitle(title);
    // No margins, so the page rectangle computed above covers the whole sheet.
    writer.setPageMargins(QMarginsF());
    writer.setResolution(resolution);
    drawn = draw(&writer, page);
  } else if (format == "svg") {
    QSvgGenerator generator;
    generator.setTitle(title);
    generator.setOutputDevice(&file);
    generator.setResolution(resolution);
    generator.setViewBox(page);
    drawn = draw(&generator, page);
  } else {
    // The fractional page is rounded to whole pixels, here 1004 x 669.
    QImage picture(page.toRect().size(), QImage::Format_ARGB32);
    // The image stores its resolution per metre: 85 / 25.4 * 1000 rounds to 3346.
    const int dotsPerMeter = qRound(resolution / 25.4 * 1000.0);
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    // A new QImage has undefined pixels, so the background must be filled before drawing.
    picture.fill(QColor(Qt::white).rgb());
    QImageWriter writer(&file, format);
    // The image is encoded only if it was drawn.
    drawn = draw(&picture, page.toRect()) && writer.write(picture);
    // UnknownError is also the state of a writer that has met no error, so the general text stays
    // when only the drawing failed.
    if (writer.error() != QImageWriter::UnknownError)
      drawError = writer.errorString();
  }
  // A write the device refused (a full disk) is the file's error.
  if (!drawn || file.error() != QFileDevice::NoError) {
    *reason = file.error() != QFileDevice::NoError ? file.errorString() : drawError;
    return false;
  }
  // Replacing the target is a step of its own that can fail, even after each write went well.
  if (!file.commit()) {
    *reason = file.errorString();
    return false;
  }
  return true;
}

} // namespace

void QtVarnPlot::exportPlot() {
  const QString fileName = QFileDialog::getSaveFileName(nullptr, tr("Export File Name"), exportDocumentName(),
                                                        ExportFilters(), nullptr, QFileDialog::DontConfirmOverwrite);
  // The dialog was cancelled; nothing is reported.
  if (fileName.isEmpty())
    return;
  QString reason;
  if (!RenderPlotFile(this, fileName, QSizeF(300, 200), 85, &reason))
    QMessageBox::warning(this, tr("Export failed"),
                         tr("The plot was not exported to %1:\n%2").arg(QDir::toNativeSeparators(fileName), reason));
}

// Puts the tool bar in the top right corner and moves the title aside if the two would overlap. In
// a plot 800 wide, a bar of 200 goes to x = 799 - 200 - 5 = 594.
void QtVarnPlot::adjustPlotToolbar() {
  if (m_PlotToolBar == nullptr)
    return; // a resize while the plot is built
  // In the plot's own coordinates, where its child tool bar lives: the
  // parent's would put it past the edge of any plot not at the left.
  m_PlotToolBar->move(rect().right() - m_PlotToolBar->width() - 5, 2);
  QwtTextLabel* label = titleLabel();
  // Measures the text and not the label, which can be wider than its text.
  const QSize size = label->text().textSize(label->font()).toSize();
  QRect titleRect(QPoint(0, 0), size);
  // The test uses the place the text has when centred, whatever its present alignment, so the
  // result does not swing back and forth between calls. Around a centre of 400, a text 100 wide
  // stays clear of a bar at 594, and one 500 wide reaches it.
  titleRect.moveCenter(label->geometry().center());
  // The title comes as a copy, so the changed flags take effect only through setTitle.
  QwtText t = title();
  t.setRenderFlags(m_PlotToolBar->geometry().intersects(titleRect) ? Qt::AlignLeft : Qt::AlignHCenter);
  setTitle(t);
}

void QtVarnPlot::onCanvasResized() {
  // Weeding fits existing data to the new canvas size; while a build is outstanding there is no
  // current data to fit.
  if (m_LodDataCurrent)
    emit updateLodWeedData(m_Curves, canvasView());
  adjustPlotToolbar();
  m_Canvas->updateMovingOverlay();
}

void QtVarnPlot::resizeEvent(QResizeEvent* event) {
  // The base class lays out the canvas and axes first, so updateCurrentZoom works with the new
  // geometry.
  QwtPlot::resizeEvent(event);
  updateCurrentZoom();
}

void QtVarnPlot::wheelEvent(QWheelEvent* event) {
  // QWidget's default leaves the event ignored, so it travels on to the parent widget.
  QWidget::wheelEvent(event);
  updateCurrentZoom();
}

void QtVarnPlot::mousePressEvent(QMouseEvent* event) {
  // A press on the title, an axis or another part outside the canvas drops the selection. Position
  // and canvas geometry are both in the plot's coordinates.
  if (!canvas()->geometry().contains(event->pos()) && !m_Curves.isEmpty())
    m_Canvas->clearSelection();
  QWidget::mousePressEvent(event);
}

// Accepting keeps a request over the canvas from reaching the parent; one from elsewhere on the
// plot is passed up to it.
void QtVarnPlot::contextMenuEvent(QContextMenuEvent* event) {
  if (canvas()->geometry().contains(event->pos()))
    event->accept();
  else
    event->ignore();
}

void QtVarnPlot::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange)
    retranslateUI();
  QwtPlot::changeEvent(event);
}

// A visible item goes through the exclusive check below. The label of a hidden one is unchecked
// again, so that a hidden curve cannot look selected.
void QtVarnPlot::legendChecked(const QVariant& itemInfo, bool on) {
  QwtPlotItem* item = infoToItem(itemInfo);
  if (item == nullptr)
    return;
  if (item->isVisible()) {
    updateLegendChecks(item, on);
    return;
  }
  auto* l = qobject_cast<QwtLegend*>(legend());
  if (l == nullptr)
    return;
  if (auto* label = qobject_cast<QwtLegendLabel*>(l->legendWidget(itemInfo))) {
    // Keeps the legend from reporting this change as another click.
    const QSignalBlocker block(l);
    label->setChecked(false);
  }
}

// Makes the legend behave like radio buttons: at most the given item ends up checked, and all are
// cleared if on is false or the item is hidden. Without a QwtLegend nothing happens.
void QtVarnPlot::updateLegendChecks(QwtPlotItem* item, bool on) {
  auto* l = qobject_cast<QwtLegend*>(legend());
  if (l == nullptr)
    return;
  const QwtPlotItemList items = itemList();
  for (QwtPlotItem* i : items) {
    // Items that take no part in the legend have no label to set.
    if (!i->testItemAttribute(QwtPlotItem::Legend))
      continue;
    auto* label = qobject_cast<QwtLegendLabel*>(l->legendWidget(itemToInfo(i)));
    if (label == nullptr)
      continue;
    const QSignalBlocker block(l);
    label->setChecked(i == item && item->isVisible() && on);
  }
}
