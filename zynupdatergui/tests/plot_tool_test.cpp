// The plot tool: its first start, the twin boxes and buttons kept in step
// and stored, quick links, replot, the signal plot switched off and on, the
// DSP texts, paths on the clipboard, and the snapshot controls with the
// stream buffer double, one of whose snapshots never returns.
#include "plot_test_support.h"
#include "ssb_double.h"

#include <MonitorTestSupport.h>
#include <Resources.h>

#include <plot/PlotGlobals.h>
#include <plot/QtVarnPlotItemDefaults.h>
#include <plot/QtVarnPlotItemDelegates.h>
#include <plot/QtVarnPlotItemsModel.h>
#include <plot/QtVarnSsbMonitor.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCanvas.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnPlotSettingsWidget.h>
#include <plots/QtVarnPlotZoomer.h>
#include <plots/ScaleDraws.h>
#include <plots/QtVarnSignalPlot.h>
#include <plottool/QtVarn.h>
#include <shell/InstantPopupCmBx.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace {

QSettings Store() { return QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist")); }

QStringList CheckedLinks(const QtVarn& tool) {
  QStringList out;
  for (QAction* a : tool.quickLinkActions())
    if (a->isChecked())
      out << a->text();
  return out;
}

// A loaded translation that renames both plots' titles.
class TitleTranslator : public QTranslator {
public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "QtVarn") != 0)
      return QString();
    if (qstrcmp(source, "Signal") == 0)
      return QStringLiteral("Signal (translated)");
    if (qstrcmp(source, "DSP") == 0)
      return QStringLiteral("Spectrum");
    return QString();
  }
};

QString Call(QObject* o, const char* slot) {
  return QMetaObject::invokeMethod(o, slot) ? QString() : QStringLiteral("no slot %1").arg(slot);
}

} // namespace

class PlotToolTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Store;
  QTemporaryDir m_Files;

  // Items over small files; their curves drawn.
  QStringList addFiles(QtVarn& tool, int n) {
    QSet<QString> set;
    QStringList paths;
    for (int i = 0; i < n; ++i) {
      const QString p = m_Files.filePath(QStringLiteral("d%1/s%2.bin").arg(i).arg(i));
      QDir().mkpath(QFileInfo(p).path());
      plottest::WriteFile(p, plottest::Bytes(std::vector<short>{short(i), 2, 3, 4, 5, 6, 7, 8}));
      set.insert(p);
      paths << p;
    }
    tool.model()->AppendItems(set, false);
    return paths;
  }
  static bool curvesShown(QtVarn& tool, int n) {
    return QTest::qWaitFor([&] { return tool.signalPlot()->curves().size() == n; }, zyntest::kHungMs);
  }

private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    plottest::RegisterModelTypes();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store.path());
  }
  void init() { Store().clear(); }
  void cleanup() {
    RemoteMemProcessed.acquire(RemoteMemProcessed.available());
    SsbSnapshotProcessed.acquire(SsbSnapshotProcessed.available());
  }

  void FirstStart() {
    QtVarn tool;
    QCOMPARE(tool.objectName(), QStringLiteral("Plot Items List"));
    QCOMPARE(tool.targetCountBox()->value(), 20);
    QCOMPARE(tool.itemTargetCountBox()->value(), 20);
    QCOMPARE(tool.model()->targetPlotCount(), 20);
    QVERIFY(!tool.memMapButton()->isChecked() && !tool.itemMemMapButton()->isChecked());
    QCOMPARE(CheckedLinks(tool), QStringList({"Link Value", "Sample Format", "Step Increment", "Byte Offset",
                                              "Sample Offset", "Plot Size"}));
    const QtVarnPlotItemDefaults d = tool.defaultsForm()->values();
    QCOMPARE(d.Format, QStringLiteral("Int16"));
    QCOMPARE(d.Step, 1);
    QCOMPARE(d.FileOffset, qint64(0));
    QCOMPARE(d.DataOffset, qint64(0));
    QCOMPARE(d.MaxPlotSize, qint64(131072));
    QCOMPARE(d.SampleRate, 1000.0);
    QCOMPARE(d.SampleResolution, 16);
    QCOMPARE(d.InputRange, 1.0);
    QCOMPARE(d.Gain, 1.0);
    QCOMPARE(tool.signalPlot()->title().text(), QStringLiteral("Signal"));
    QCOMPARE(tool.dspPlot()->title().text(), QStringLiteral("DSP"));
    QCOMPARE(tool.monitorThread()->objectName(), QStringLiteral("SharedMemMonThread"));
    QCOMPARE(tool.monitorWorker()->objectName(), QStringLiteral("SharedMemMonWorker"));
    QVERIFY(!tool.monitorThread()->isRunning());
    QVERIFY(tool.plotItemToolBar()->isHidden());
    QCOMPARE(tool.plotItemToolBar()->windowTitle(), QStringLiteral("Plot Item Toolbar"));
    // Applying the settings wrote nothing back.
    QVERIFY(Store().allKeys().isEmpty());
    // Quick links on an empty list switch off and store nothing.
    tool.quickLinkButton()->setChecked(true);
    QVERIFY(!tool.quickLinkButton()->isChecked());
    QVERIFY(Store().allKeys().isEmpty());
  }

  void TwinControlsStayInStepAndAreStored() {
    {
      QtVarn tool;
      const struct {
        QSpinBox* changed;
        QSpinBox* other;
        int value;
      } boxes[] = {{tool.targetCountBox(), tool.itemTargetCountBox(), 7},
                   {tool.itemTargetCountBox(), tool.targetCountBox(), 9}};
      for (const auto& b : boxes) {
        QSignalSpy otherChanged(b.other, QOverload<int>::of(&QSpinBox::valueChanged));
        b.changed->setValue(b.value);
        QCOMPARE(b.other->value(), b.value);
        QCOMPARE(otherChanged.count(), 0);
        QCOMPARE(tool.model()->targetPlotCount(), b.value);
        QCOMPARE(Store().value("QtVarnGeneralSettings/TargetPlotCnt").toInt(), b.value);
      }
      QSignalSpy rowToggled(tool.memMapButton(), &QToolButton::toggled);
      tool.itemMemMapButton()->setChecked(true);
      QVERIFY(tool.memMapButton()->isChecked());
      QCOMPARE(rowToggled.count(), 0);
      QVERIFY(Store().value("QtVarnGeneralSettings/MemMapBtnState").toBool());
      // Every save writes both groups completely.
      QCOMPARE(Store().allKeys().size(), 14);
      tool.quickLinkActions().at(2)->setChecked(true); // Visibility
      tool.targetCountBox()->setValue(8);
      QVERIFY(Store().value("QtVarnQuickLinkSettings/QuickLinkVis").toBool());
    }
    QtVarn again;
    QCOMPARE(again.targetCountBox()->value(), 8);
    QCOMPARE(again.itemTargetCountBox()->value(), 8);
    QCOMPARE(again.model()->targetPlotCount(), 8);
    QVERIFY(again.memMapButton()->isChecked() && again.itemMemMapButton()->isChecked());
    QVERIFY(again.quickLinkActions().at(2)->isChecked());
  }

  void DefaultsFormIsStoredAndReachesTheModel() {
    {
      QtVarn tool;
      tool.defaultsForm()->sampleRateBox()->setValue(2500.0);
      QCOMPARE(tool.model()->plotItemDefaults().SampleRate, 2500.0);
      QCOMPARE(Store().value("QtVarnPlotItemDefaultValues/SampleRate").toDouble(), 2500.0);
      QCOMPARE(Store().value("QtVarnPlotItemDefaultValues/MaxPlotSize").toLongLong(), 131072);
    }
    QtVarn again;
    QCOMPARE(again.defaultsForm()->values().SampleRate, 2500.0);
    QCOMPARE(again.model()->plotItemDefaults().SampleRate, 2500.0);
  }

  void QuickLinksByColumnChoice() {
    QtVarn tool;
    tool.show();
    addFiles(tool, 2);
    QVERIFY(curvesShown(tool, 2));
    QtVarnPlotItemsModel* m = tool.model();
    tool.itemsView()->setCurrentIndex(m->index(1, 3));
    tool.itemsView()->selectionModel()->select(m->index(0, 0), QItemSelectionModel::Select);
    tool.quickLinkButton()->setChecked(true);
    QVERIFY(tool.quickLinkButton()->isChecked());
    QVERIFY(tool.itemsView()->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(tool.itemsView()->currentIndex(), m->index(1, 3));
    for (int c : {2, 3, 4, 5, 6})
      QCOMPARE(m->linkedIndexes(c).size(), 2);
    for (int c : {0, 8, 9, 10, 11})
      QCOMPARE(m->linkedIndexes(c).size(), 0);
    // A new column choice re-links; the menu stays open.
    QAction* gain = tool.quickLinkActions().last();
    gain->trigger();
    QCOMPARE(m->linkedIndexes(11).size(), 2);
    QVERIFY(tool.quickLinkMenu()->isVisible());
    tool.quickLinkMenu()->hide();
    tool.quickLinkActions().first()->trigger(); // Link Increment
    QCOMPARE(m->linkedIndexes(11).size(), 2);
    QVERIFY(Store().value("QtVarnQuickLinkSettings/QuickLinkIncre").toBool());
    tool.quickLinkMenu()->hide();

    // Replot keeps the links: off, re-read, on again.
    tool.replotButton()->click();
    QVERIFY(tool.quickLinkButton()->isChecked());
    QCOMPARE(m->linkedIndexes(2).size(), 2);
    tool.quickLinkButton()->setChecked(false);
    for (int c : {0, 2, 3, 4, 5, 6, 8, 9, 10, 11})
      QCOMPARE(m->linkedIndexes(c).size(), 0);
  }

  // Replot resets only the plots whose settings ask for it.
  void ReplotResetsByTheSettings() {
    QtVarn tool;
    tool.show();
    addFiles(tool, 2);
    QVERIFY(curvesShown(tool, 2));
    QtVarnPlotSettings keep = tool.signalPlot()->settings();
    keep.RePlotZoomReset = false;
    tool.signalPlot()->plotSettingsWidget()->setValues(keep);
    QSignalSpy count(tool.signalPlot(), &QtVarnPlot::PlottedCurvesCount);
    tool.replotButton()->click();
    QVERIFY(count.isEmpty() || count.first().first().toUInt() != 0);
    keep.RePlotZoomReset = true;
    tool.signalPlot()->plotSettingsWidget()->setValues(keep);
    count.clear();
    tool.replotButton()->click();
    QVERIFY(!count.isEmpty());
    QCOMPARE(count.first().first().toUInt(), 0u);
    QVERIFY(curvesShown(tool, 2));
  }

  void SignalPlotOffAndOnAgain() {
    QtVarn tool;
    tool.show();
    addFiles(tool, 3);
    QVERIFY(curvesShown(tool, 3));
    QSignalSpy enabled(tool.model(), &QtVarnPlotItemsModel::SignalPlotEnableChanged);
    tool.signalPlot()->plotEnableComboBox()->setCurrentIndex(1);
    QVERIFY(tool.signalPlot()->curves().isEmpty());
    QVERIFY(!tool.signalPlot()->workersConnected());
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.first().first().toBool(), false);
    // The model's data slots come back while nothing is drawn.
    tool.replotButton()->click();
    QVERIFY(QTest::qWaitFor(
        [&] { return tool.model()->getItem(tool.model()->index(0, 0))->readyDataSlots().available() == 0; },
        zyntest::kHungMs));
    tool.signalPlot()->plotEnableComboBox()->setCurrentIndex(0);
    QVERIFY(tool.signalPlot()->workersConnected());
    QVERIFY(curvesShown(tool, 3));
  }

  // A first part naming no operation resets the DSP plot; "Select DSP"
  // also stops the model's DSP work.
  void DspTexts() {
    QtVarn tool;
    QSignalSpy reset(tool.dspPlot(), &QtVarnPlot::PlottedCurvesCount);
    const struct {
      const char* text;
      const char* kept;
      bool resets;
    } cases[] = {{"FFT Magn;Hann", "FFT Magn;Hann", false},
                 {"Select DSP;Hann", "", true},
                 {"FFT dBFS;Select Window", "FFT dBFS;Select Window", false},
                 {"None;Hann", "None;Hann", true},
                 {"", "", true}};
    for (const auto& c : cases) {
      reset.clear();
      tool.onDSPModeChanged(QLatin1String(c.text));
      QCOMPARE(tool.model()->dsp(), QLatin1String(c.kept));
      QCOMPARE(!reset.isEmpty(), c.resets);
    }
    tool.dspPlot()->dspComboBox()->setCurrentIndex(2);
    QCOMPARE(tool.model()->dsp(), QStringLiteral("FFT dBFS;Select Window"));
    tool.dspPlot()->dspComboBox()->setCurrentIndex(0);
    QCOMPARE(tool.model()->dsp(), QString());
    QVERIFY(tool.dspPlot()->curves().isEmpty());
  }

  // The pointer over cells and curves, double clicks and removal.
  void ViewInteraction() {
    QtVarn tool;
    tool.show();
    addFiles(tool, 3);
    QVERIFY(curvesShown(tool, 3));
    QTreeView* view = tool.itemsView();
    QtVarnPlotItemsModel* m = tool.model();
    // A percentage cell: current first, its editor when entered again (the
    // view's edit triggers include a change of the current cell).
    const QModelIndex span = m->index(1, 7);
    QVERIFY(QMetaObject::invokeMethod(&tool, "onItemCellMouseOver", Q_ARG(QModelIndex, span)));
    QCOMPARE(view->currentIndex(), span);
    QVERIFY(!view->dragEnabled());
    const auto editors = [&] { return view->findChildren<QtVarnSpanSliderDelegateWidget*>().size(); };
    QVERIFY(QMetaObject::invokeMethod(&tool, "onItemCellMouseOver", Q_ARG(QModelIndex, span)));
    QCOMPARE(editors(), 1);
    QCOMPARE(view->currentIndex(), span);
    QVERIFY(QMetaObject::invokeMethod(&tool, "onItemCellMouseOver", Q_ARG(QModelIndex, m->index(0, 2))));
    QVERIFY(view->dragEnabled());
    // A curve under the pointer makes its item current; an index beyond the
    // list is ignored.
    tool.onCurveMouseOver(2);
    QCOMPARE(view->currentIndex().row(), 2);
    tool.onCurveMouseOver(3);
    tool.onCurveMouseOver(-1);
    QCOMPARE(view->currentIndex().row(), 2);
    // A double click on the path re-reads that item only.
    QSignalSpy reads(m, &QtVarnPlotItemsModel::itemChanged);
    QVERIFY(QMetaObject::invokeMethod(&tool, "onIndexDoubleClicked", Q_ARG(QModelIndex, m->index(1, 2))));
    QCOMPARE(reads.count(), 0);
    QVERIFY(QMetaObject::invokeMethod(&tool, "onIndexDoubleClicked", Q_ARG(QModelIndex, m->index(1, 1))));
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.first().at(1).value<QtVarnPlotItem*>(), m->getItem(m->index(1, 0)));
    // Removing the selected rows.
    const QString kept = m->filePath(m->index(2, 0));
    view->clearSelection();
    view->selectionModel()->select(m->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(m->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tool.contextMenu()->actions().at(4)->trigger();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->filePath(m->index(0, 0)), kept);
  }

  void CopyPaths() {
    QtVarn tool;
    tool.show();
    const QStringList paths = addFiles(tool, 2);
    QVERIFY(curvesShown(tool, 2));
    tool.itemsView()->selectAll();
    QStringList rows;
    for (const QModelIndex& r : tool.itemsView()->selectionModel()->selectedRows(0))
      rows << tool.model()->data(r.sibling(r.row(), 1), Qt::DisplayRole).toString();
    QCOMPARE(rows.size(), 2);
    QString folders = QFileInfo(rows.at(0)).path() + "\n" + QFileInfo(rows.at(1)).path();
    const struct {
      int action;
      QString expected;
    } cases[] = {{7, rows.join('\n')}, {6, folders}};
    for (const auto& c : cases) {
      QApplication::clipboard()->clear();
      tool.contextMenu()->actions().at(c.action)->trigger();
      QCOMPARE(QApplication::clipboard()->text(), c.expected);
    }
  }

  // A 10 M-sample sine: Max Plot Size from 1 M to all 10 M. The row's
  // percentage is painted with the new read's text, and the frequency
  // axis follows the longer transform without a click.
  void TenMillionSamples() {
    QtVarn tool;
    tool.resize(1400, 900);
    tool.show();
    // The plots in a window of their own, as in their docks: their
    // redraws do not repaint the table.
    QWidget plots;
    auto* plotsLayout = new QHBoxLayout(&plots);
    plotsLayout->addWidget(tool.signalPlot());
    plotsLayout->addWidget(tool.dspPlot());
    plots.resize(1400, 500);
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    const int n = 10000000;
    std::vector<short> sine(size_t(n), 0);
    for (int i = 0; i < n; ++i)
      sine[size_t(i)] = short(std::lround(29800.0 * std::sin(0.77 * i)));
    const QString path = m_Files.filePath(QStringLiteral("ten.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(sine)));
    std::vector<short>().swap(sine);
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    QVERIFY(curvesShown(tool, 1));
    QtVarnPlotItem* item = tool.model()->getItem(tool.model()->numberingList().first());
    // What the row's percentage cell shows is the text at its last paint.
    struct Painted : QObject {
      QtVarnPlotItem* item;
      QString text;
      explicit Painted(QtVarnPlotItem* i) : item(i) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
          text = item->progressText();
        return false;
      }
    } painted(item);
    tool.itemsView()->viewport()->installEventFilter(&painted);
    tool.dspPlot()->dspComboBox()->setCurrentIndex(2);
    QtVarnDspPlot* dsp = tool.dspPlot();
    const QModelIndex row = tool.model()->numberingList().first();
    // Reading 10 M samples and a transform of 2^24 points take longer than
    // the hang bound under a race detector on a loaded machine.
    const auto transformOf = [&](qint64 length) {
      return QTest::qWaitFor(
          [&] {
            return dsp->curves().size() == 1 && item->dspFftLength() == length &&
                   dsp->curves().first()->dspXStep() == quint64(length) &&
                   dsp->curves().first()->nofSamples() == quint64(length / 2 + 1);
          },
          4 * zyntest::kHungMs);
    };
    // The signal plot off: drawing the 10 M samples is not what is tested.
    tool.onPlotEnableComboBoxChanged(QStringLiteral("Disabled"));
    tool.model()->setData(row.sibling(row.row(), 6), 1000000, Qt::EditRole);
    QVERIFY(transformOf(1 << 20));
    QTRY_COMPARE_WITH_TIMEOUT(painted.text, QStringLiteral("10.00%  [1000000/10000000]"), zyntest::kHungMs);
    const double before = dsp->curves().first()->xScale();
    const QString unit = dsp->curves().first()->xUnit();
    QVERIFY(before > 0.0);

    tool.model()->setData(row.sibling(row.row(), 6), 10000000, Qt::EditRole);
    QVERIFY(transformOf(1 << 24));
    QTRY_COMPARE_WITH_TIMEOUT(painted.text, QStringLiteral("100.00%  [10000000/10000000]"), zyntest::kHungMs);
    QCOMPARE(item->sampleCount(), quint64(n));
    QTRY_COMPARE_WITH_TIMEOUT(dsp->curves().first()->xScale(), before / 16.0, zyntest::kHungMs);
    QCOMPARE(dsp->curves().first()->xUnit(), unit);
    // The level spectrum of the whole sine: finite, no bin above full scale.
    const auto* db = static_cast<const double*>(dsp->curves().first()->dataPointer());
    const double top = *std::max_element(db, db + (1 << 23) + 1);
    QVERIFY2(top < 0.0 && top > -12.0, qPrintable(QString::number(top)));
    tool.itemsView()->viewport()->removeEventFilter(&painted);
  }

  // A sine through the DSP plot's choices: its spectrum peaks at the
  // sine's bin and matches numpy's on the same samples.
  void SineSpectrumMatchesNumpy() {
    QtVarn tool;
    tool.show();
    const int n = 1024, bin = 64;
    std::vector<short> sine(n);
    for (int i = 0; i < n; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * bin * i / n)));
    const QString path = m_Files.filePath(QStringLiteral("sine.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(sine)));
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    QVERIFY(curvesShown(tool, 1));
    tool.dspPlot()->dspComboBox()->setCurrentIndex(2);
    tool.dspPlot()->windowComboBox()->setCurrentIndex(3);
    QCOMPARE(tool.model()->dsp(), QStringLiteral("FFT dBFS;Hann"));
    QtVarnDspPlot* dsp = tool.dspPlot();
    // The result of the window choice, not the one of the FFT alone before
    // it (where every bin but the sine's is empty).
    const auto hannShown = [&] {
      if (dsp->curves().size() != 1 || dsp->curves().first()->nofSamples() != 513)
        return false;
      return static_cast<const double*>(dsp->curves().first()->dataPointer())[bin - 1] > -250.0;
    };
    QVERIFY(QTest::qWaitFor(hannShown, zyntest::kHungMs));
    const auto* got = static_cast<const double*>(dsp->curves().first()->dataPointer());
    QCOMPARE(int(std::max_element(got, got + 513) - got), bin);

    const QString output = m_Files.filePath(QStringLiteral("sine.ref"));
    const QString manifest = m_Files.filePath(QStringLiteral("manifest.txt"));
    QVERIFY(plottest::WriteFile(
        manifest,
        QStringList{"Int16", "Hann", "FFT dBFS", "16", path, output}.join(QLatin1Char('\t')).toUtf8() + "\n"));
    QProcess python;
    python.start(QStringLiteral(UPDATERGUI_PYTHON), {QStringLiteral(PLOT_SPECTRUM_REFERENCE), manifest});
    QVERIFY(python.waitForFinished(120000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QFile f(output);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray ref = f.readAll();
    QCOMPARE(ref.size(), 513 * 8);
    const auto* expected = reinterpret_cast<const double*>(ref.constData());
    // Bins off the sine hold only rounding noise of either transform.
    int compared = 0;
    for (int i = 0; i < 513; ++i) {
      const QString what =
          QStringLiteral("bin %1: %2 vs %3").arg(i).arg(got[i], 0, 'g', 17).arg(expected[i], 0, 'g', 17);
      if (expected[i] < -250.0) {
        QVERIFY2(got[i] < -250.0, qPrintable(what));
        continue;
      }
      ++compared;
      QVERIFY2(std::fabs(got[i] - expected[i]) <= 1e-9 * 320.0, qPrintable(what));
    }
    QVERIFY(compared >= 3);
    // The frequency axis, 1000 Hz over 1024 points, labelled when the
    // result of a new transform length arrives.
    QCOMPARE(dsp->curves().first()->xUnit(), QStringLiteral("Hz"));
    QCOMPARE(dsp->curves().first()->xScale(), 1000.0 / 1024);
  }

  // The frequency prefix follows the range unless one is picked, the top
  // axis ticks sit at round frequencies, and selecting the item's row
  // labels the auxiliary axes as a click on the curve does.
  void FrequencyAxisByRangeAndRowSelection() {
    QtVarn tool;
    tool.show();
    const int n = 1 << 14;
    std::vector<short> sine(n);
    for (int i = 0; i < n; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(0.77 * i)));
    const QString path = m_Files.filePath(QStringLiteral("range.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(sine)));
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    QVERIFY(curvesShown(tool, 1));
    QtVarnDspPlot* dsp = tool.dspPlot();
    dsp->dspComboBox()->setCurrentIndex(2);
    QVERIFY(QTest::qWaitFor([&] { return dsp->curves().size() == 1 && dsp->curves().first()->dspXStep() == quint64(n); },
                            zyntest::kHungMs));
    dsp->axisOptionButton()->setChecked(true);
    tool.signalPlot()->axisOptionButton()->setChecked(true);
    // Nothing selected: the axes follow the one curve shown.
    QCOMPARE(dsp->axisTitle(QwtPlot::xTop).text(), QStringLiteral("Freq [Hz]"));
    QVERIFY(!dsp->curves().first()->isHighlighted());

    const QModelIndex row = tool.model()->numberingList().first();
    tool.itemsView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(dsp->curves().first()->isHighlighted());
    QVERIFY(tool.signalPlot()->curves().first()->isHighlighted());
    QCOMPARE(tool.signalPlot()->axisTitle(QwtPlot::xTop).text(), QStringLiteral("Time [ms]"));
    QCOMPARE(dsp->axisTitle(QwtPlot::yRight).text(), QStringLiteral("Amplitude [dBFS]"));
    // 1000 samples a second: up to 500 Hz, in Hz.
    const auto roundTicks = [&](const QString& title, double factor) {
      if (dsp->axisTitle(QwtPlot::xTop).text() != title)
        return QStringLiteral("title %1").arg(dsp->axisTitle(QwtPlot::xTop).text());
      if (dsp->xTopScaleDraw()->m_Factor != factor)
        return QStringLiteral("factor %1").arg(dsp->xTopScaleDraw()->m_Factor, 0, 'g', 17);
      const QList<double> ticks = dsp->axisScaleDiv(QwtPlot::xTop).ticks(QwtScaleDiv::MajorTick);
      if (ticks.size() < 3)
        return QStringLiteral("%1 ticks").arg(ticks.size());
      const double step = (ticks.at(1) - ticks.at(0)) * factor;
      const double decade = std::pow(10.0, std::floor(std::log10(step)));
      const double mantissa = step / decade;
      if (std::fabs(mantissa - std::round(mantissa)) > 1e-9 || !QList<double>{1, 2, 5}.contains(std::round(mantissa)))
        return QStringLiteral("step %1").arg(step, 0, 'g', 17);
      for (double t : ticks) {
        const double label = QLocale::c().toString(t * factor, 'g', 6).toDouble();
        if (std::fabs(label / step - std::round(label / step)) > 1e-9)
          return QStringLiteral("label %1").arg(label, 0, 'g', 17);
      }
      return QString();
    };
    QCOMPARE(roundTicks(QStringLiteral("Freq [Hz]"), 1000.0 / n), QString());
    QCOMPARE(dsp->frequencyUnitBox()->currentText(), QStringLiteral("Frequency in Hz"));
    // Zoomed in, still round.
    dsp->setAxisScale(QwtPlot::xBottom, 1234.5, 2345.6);
    dsp->replot();
    QCOMPARE(roundTicks(QStringLiteral("Freq [Hz]"), 1000.0 / n), QString());
    // 500 MS/s: up to 250 MHz.
    tool.model()->setData(row.sibling(row.row(), 8), 500e6, Qt::EditRole);
    dsp->updateAxis();
    QCOMPARE(roundTicks(QStringLiteral("Freq [MHz]"), 500e6 / n / 1e6), QString());
    QCOMPARE(dsp->curves().first()->xUnit(), QStringLiteral("MHz"));
    // A unit picked holds, and is stored.
    dsp->frequencyUnitBox()->setCurrentText(QStringLiteral("Frequency in kHz"));
    QCOMPARE(roundTicks(QStringLiteral("Freq [kHz]"), 500e6 / n / 1e3), QString());
    QCOMPARE(Store().value("QtVarnDspPlotAuxAxisSettings/FrequencyAxisResolution").toString(),
             QStringLiteral("Frequency in kHz"));
  }

  // Both plots' axes follow the item's rate and the DSP mode at once: after
  // the load (no row selected), the row's selection, a rate edit and each
  // change of mode, also from a zoomed view. A change of quantity rescales
  // the level axis and clears the marker's read-out; the level axis spans
  // the bins above the floor of the empty ones.
  void AxesFollowLoadRateAndMode() {
    QtVarn tool;
    tool.show();
    QtVarnDspPlot* dsp = tool.dspPlot();
    QtVarnSignalPlot* signal = tool.signalPlot();
    dsp->axisOptionButton()->setChecked(true);
    signal->axisOptionButton()->setChecked(true);
    dsp->dspComboBox()->setCurrentIndex(2);
    // 64 whole cycles: all bins but the sine's and its harmonics' are 0.
    const int n = 1024;
    std::vector<short> sine(n);
    for (int i = 0; i < n; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * i / 16)));
    const QString path = m_Files.filePath(QStringLiteral("cycles.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(sine)));
    const double floor = 20.0 * std::log10(DBL_MIN / 32768.0);
    QModelIndex row;

    const auto drawn = [&](double bin64) {
      return [&, bin64] {
        if (dsp->curves().size() != 1 || dsp->curves().first()->nofSamples() != 513)
          return false;
        const double v = dsp->curves().first()->sampleAt(64).y();
        return bin64 < 0 ? v < 0.0 && v > -20.0 : v > bin64;
      };
    };
    const struct {
      const char* step;
      std::function<void()> act;
      std::function<bool()> arrived;
      double rate;
      const char* dspTop;
      double dspTopUnit; // the top axis's divisor
      bool fft; // the top axis in bins, else in the differences' samples
      const char* dspLeft;
      const char* dspRight;
      bool level; // floor bins left out of the level axis's range
      const char* readout; // what the marker's read-out holds; "" none
    } steps[] = {
        {"load",
         [&] {
           QSet<QString> set{path};
           tool.model()->AppendItems(set, false);
         },
         drawn(-1), 1000.0, "Freq [Hz]", 1.0, true, "Amplitude [dBFS]", "Amplitude [dBFS]", true, ""},
        {"row selected",
         [&] {
           row = tool.model()->numberingList().first();
           tool.itemsView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
         },
         [] { return true; }, 1000.0, "Freq [Hz]", 1.0, true, "Amplitude [dBFS]", "Amplitude [dBFS]", true,
         " Hz]; Y: "},
        {"rate edit",
         [&] { tool.model()->setData(row.sibling(row.row(), 8), 2.5e9, Qt::EditRole); },
         [] { return true; }, 2.5e9, "Freq [GHz]", 1e9, true, "Amplitude [dBFS]", "Amplitude [dBFS]", true,
         " GHz]; Y: "},
        {"zoomed, FFT Magn",
         [&] {
           dsp->zoomer()->zoom(QRectF(60, -30, 10, 25));
           dsp->dspComboBox()->setCurrentIndex(1);
         },
         drawn(1000.0), 2.5e9, "Freq [GHz]", 1e9, true, "Amplitude [Codes]", "Amplitude [mV]", false, ""},
        {"zoomed, FFT dBFS",
         [&] {
           dsp->zoomer()->zoom(QRectF(60, 5000, 10, 1000));
           dsp->dspComboBox()->setCurrentIndex(2);
         },
         drawn(-1), 2.5e9, "Freq [GHz]", 1e9, true, "Amplitude [dBFS]", "Amplitude [dBFS]", true, ""},
        {"Diff Signed",
         [&] { dsp->dspComboBox()->setCurrentIndex(3); },
         [&] { return dsp->curves().size() == 1 && dsp->curves().first()->nofSamples() == quint64(n - 1); },
         2.5e9, "Time [ms]", 0.0010000000000000002, false, "Amplitude [Codes]", "Amplitude [mV]", false, ""},
        // New curves of the row still selected take its selection.
        {"None, then FFT dBFS",
         [&] {
           dsp->dspComboBox()->setCurrentIndex(0);
           dsp->dspComboBox()->setCurrentIndex(2);
         },
         drawn(-1), 2.5e9, "Freq [GHz]", 1e9, true, "Amplitude [dBFS]", "Amplitude [dBFS]", true, " GHz]; Y: "},
    };
    // What the level axis shows against the values drawn: it holds them
    // all (floor bins left out) with the plot's margins, no more.
    const auto levelRange = [&](bool level) {
      const QtVarnPlotCurve& c = *dsp->curves().first();
      double lo = INFINITY, hi = -INFINITY;
      for (quint64 i = 0; i < c.nofSamples(); ++i) {
        const double v = c.sampleAt(i).y();
        if (level && v <= floor)
          continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      const QwtInterval y = dsp->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
      if (!(y.minValue() <= lo && y.maxValue() >= hi && y.width() <= 1.3 * (hi - lo)))
        return QStringLiteral("level axis %1..%2 for values %3..%4").arg(y.minValue()).arg(y.maxValue()).arg(lo).arg(hi);
      return QString();
    };
    const auto physicalExtent = [](QwtPlot* plot, double factor) {
      return plot->axisScaleDiv(QwtPlot::xTop).interval().normalized().maxValue() * factor;
    };
    for (const auto& s : steps) {
      s.act();
      const QString at = QString::fromLatin1(s.step);
      QVERIFY2(QTest::qWaitFor(s.arrived, zyntest::kHungMs), qPrintable(at));
      QVERIFY2(QTest::qWaitFor([&] { return signal->curves().size() == 1 && dsp->lodDataCurrent(); },
                               zyntest::kHungMs),
               qPrintable(at));
      QTRY_COMPARE_WITH_TIMEOUT(dsp->axisTitle(QwtPlot::xTop).text() + " @ " + at,
                                QLatin1String(s.dspTop) + " @ " + at, zyntest::kHungMs);
      QCOMPARE(dsp->axisTitle(QwtPlot::yLeft).text() + " @ " + at, QLatin1String(s.dspLeft) + " @ " + at);
      QCOMPARE(dsp->axisTitle(QwtPlot::yRight).text() + " @ " + at, QLatin1String(s.dspRight) + " @ " + at);
      // The physical axis reaches the last bin's frequency (or the last
      // difference's time) in its unit.
      const double extent = (s.fft ? 512 * s.rate / n : (n - 2) / s.rate) / s.dspTopUnit;
      const double top = physicalExtent(dsp, dsp->xTopScaleDraw()->m_Factor);
      QVERIFY2(std::fabs(top - extent) <= 1e-9 * extent,
               qPrintable(QStringLiteral("%1: top axis to %2, not %3").arg(at).arg(top).arg(extent)));
      QCOMPARE(levelRange(s.level) + at, at);
      QCOMPARE(dsp->zoomer()->zoomRectIndex(), 0u);
      const QString readout = dsp->plotCanvas()->markerText();
      QVERIFY2(*s.readout == 0 ? readout.isEmpty() : readout.contains(QLatin1String(s.readout)),
               qPrintable(QStringLiteral("%1: read-out \"%2\"").arg(at, readout)));
      // In the right axis's unit.
      if (!readout.isEmpty())
        QVERIFY2(readout.endsWith(QLatin1Char(' ') + QString::fromLatin1(s.dspRight).section(QLatin1Char('['), 1)),
                 qPrintable(at + ": " + readout));
      // The signal plot: time and volts of the same item, raw codes left.
      QCOMPARE(signal->axisTitle(QwtPlot::xTop).text() + " @ " + at, QStringLiteral("Time [ms] @ ") + at);
      QCOMPARE(signal->axisTitle(QwtPlot::yRight).text() + " @ " + at, QStringLiteral("Amplitude [mV] @ ") + at);
      QCOMPARE(signal->axisTitle(QwtPlot::yLeft).text() + " @ " + at, QStringLiteral("Amplitude [Codes] @ ") + at);
      const double sampleMs = 1.0 / s.rate / 0.0010000000000000002;
      QVERIFY2(std::fabs(physicalExtent(signal, signal->xTopScaleDraw()->m_Factor) - (n - 1) * sampleMs) <=
                   1e-9 * (n - 1) * sampleMs,
               qPrintable(at));
    }
  }

  // An item whose spectrum is all empty bins (a file of zeros) adds no
  // level to the level axis, shown or hidden: it keeps the other item's
  // range, whose empty bins are drawn on the axis's bottom, as its own are.
  void AllEmptyItemAddsNoLevel_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden") << false;
  }
  void AllEmptyItemAddsNoLevel() {
    QFETCH(bool, shown);
    QtVarn tool;
    tool.show();
    QtVarnDspPlot* dsp = tool.dspPlot();
    dsp->dspComboBox()->setCurrentIndex(2);
    const int n = 1024;
    std::vector<short> sine(n);
    for (int i = 0; i < n; ++i)
      sine[size_t(i)] = short(std::lround(12000.0 * std::sin(2.0 * M_PI * i / 16)));
    const QString sinePath = m_Files.filePath(QStringLiteral("level-sine.bin"));
    const QString zerosPath = m_Files.filePath(QStringLiteral("level-zeros.bin"));
    QVERIFY(plottest::WriteFile(sinePath, plottest::Bytes(sine)));
    QVERIFY(plottest::WriteFile(zerosPath, QByteArray(8192 * 2, '\0')));
    QSet<QString> set{sinePath, zerosPath};
    tool.model()->AppendItems(set, false);
    const double floor = 20.0 * std::log10(DBL_MIN / 32768.0);
    const auto curveOf = [&](const QString& path) -> QtVarnCurveRef {
      for (const QtVarnCurveRef& c : dsp->curves())
        if (c->plotItem() != nullptr && c->plotItem()->data(1, Qt::DisplayRole).toString() == path)
          return c;
      return QtVarnCurveRef();
    };
    const auto spectra = [&] {
      const QtVarnCurveRef s = curveOf(sinePath), z = curveOf(zerosPath);
      return s && z && s->nofSamples() == 513 && z->nofSamples() == 4097 && s->sampleAt(64).y() < 0.0 &&
             z->sampleAt(0).y() == floor && dsp->lodDataCurrent();
    };
    QVERIFY(QTest::qWaitFor(spectra, zyntest::kHungMs));
    if (!shown) {
      for (const QPersistentModelIndex& row : tool.model()->numberingList())
        if (row.sibling(row.row(), 1).data(Qt::DisplayRole).toString() == zerosPath)
          QVERIFY(tool.model()->setData(row.sibling(row.row(), 0), int(Qt::Unchecked), Qt::CheckStateRole));
      QVERIFY(QTest::qWaitFor([&] { return !curveOf(zerosPath)->isVisible() && dsp->lodDataCurrent(); },
                              zyntest::kHungMs));
    }
    const QtVarnPlotCurve& s = *curveOf(sinePath);
    double lo = INFINITY, hi = -INFINITY;
    for (quint64 i = 0; i < s.nofSamples(); ++i) {
      const double v = s.sampleAt(i).y();
      if (v > floor) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    // Shown, the zeros are drawn (on the bottom), though none lies in view.
    if (shown) {
      const QtVarnLodList drawn = curveOf(zerosPath)->latestLodIndices();
      QVERIFY(drawn && drawn->size() == 4097);
    }
    const QwtInterval y = dsp->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
    QVERIFY2(y.minValue() <= lo && y.maxValue() >= hi && y.width() <= 1.3 * (hi - lo),
             qPrintable(QStringLiteral("level axis %1..%2 for levels %3..%4")
                            .arg(y.minValue())
                            .arg(y.maxValue())
                            .arg(lo)
                            .arg(hi)));
  }

  // A plot of one all-empty item (a file of zeros) has no level to show:
  // its axis runs from full scale down past the level of one code, and the
  // zeros lie on its bottom, also when the level spectrum follows the
  // magnitude's range. It had kept 0 to 1000 dBFS, the line at "0".
  void OnlyEmptyItemReadsBelowOneCode_data() {
    QTest::addColumn<bool>("fromMagnitude");
    QTest::newRow("level spectrum") << false;
    QTest::newRow("after FFT Magn") << true;
  }
  void OnlyEmptyItemReadsBelowOneCode() {
    QFETCH(bool, fromMagnitude);
    QtVarn tool;
    tool.show();
    QtVarnDspPlot* dsp = tool.dspPlot();
    dsp->dspComboBox()->setCurrentIndex(fromMagnitude ? 1 : 2);
    const QString path = m_Files.filePath(QStringLiteral("only-zeros.bin"));
    QVERIFY(plottest::WriteFile(path, QByteArray(8192 * 2, '\0')));
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    const double floor = 20.0 * std::log10(DBL_MIN / 32768.0);
    const auto spectrum = [&](double first) {
      return QTest::qWaitFor(
          [&] {
            return dsp->curves().size() == 1 && dsp->curves().first()->nofSamples() == 4097 &&
                   dsp->curves().first()->sampleAt(0).y() == first && dsp->lodDataCurrent();
          },
          zyntest::kHungMs);
    };
    if (fromMagnitude) {
      QVERIFY(spectrum(0.0));
      dsp->dspComboBox()->setCurrentIndex(2);
    }
    QVERIFY(spectrum(floor));
    const double oneCode = 20.0 * std::log10(1.0 / 32768.0);
    const QwtInterval y = dsp->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
    QVERIFY2(y.maxValue() >= 0.0 && y.maxValue() < 30.0 && y.minValue() <= oneCode && y.minValue() > -150.0,
             qPrintable(QStringLiteral("level axis %1..%2 dBFS").arg(y.minValue()).arg(y.maxValue())));
    const QtVarnLodList drawn = dsp->curves().first()->latestLodIndices();
    QVERIFY(drawn && drawn->size() == 4097);
  }

  // A binary file read again as Ascii fails on its first token: the plot,
  // the row and its percentage all say nothing was read, and so again
  // after Replot; the message names the failure each time.
  void FailedAsciiReadShowsNothing() {
    QStringList messages;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        messages << box->text();
        box->buttons().first()->click();
      }
    });
    closer.start(5);
    QtVarn tool;
    tool.show();
    std::vector<short> sine(8192);
    for (size_t i = 0; i < sine.size(); ++i)
      sine[i] = short(std::lround(12000.0 * std::sin(0.1 * double(i))));
    const QString path = m_Files.filePath(QStringLiteral("binary-as-text.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(sine)));
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    QtVarnSignalPlot* signal = tool.signalPlot();
    const auto shows = [&](quint64 n, const QString& percent) {
      return QTest::qWaitFor(
          [&] {
            const QtVarnPlotItem* item = tool.model()->getItem(tool.model()->numberingList().first());
            return signal->curves().size() == 1 && signal->curves().first()->nofSamples() == n &&
                   item->sampleCount() == n && item->progressText().startsWith(percent) && signal->lodDataCurrent();
          },
          zyntest::kHungMs);
    };
    QVERIFY(shows(8192, QStringLiteral("100.00%  [8192/8192]")));
    const QModelIndex row = tool.model()->numberingList().first();
    const QModelIndex format = row.sibling(row.row(), 2);
    {
      const QSignalBlocker silent(tool.model()); // as the Format editor writes the name
      tool.model()->setData(format, QStringLiteral("Ascii"), Qt::DisplayRole);
    }
    tool.model()->setData(format, 8u, Qt::EditRole);
    QVERIFY(shows(0, QStringLiteral("0.00%  [0/")));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, zyntest::kHungMs);
    tool.replotButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, zyntest::kHungMs);
    QVERIFY(shows(0, QStringLiteral("0.00%  [0/")));
    QCOMPARE(row.sibling(row.row(), 2).data(Qt::DisplayRole).toString(), QStringLiteral("Ascii"));
    QCOMPARE(messages.first(), QStringLiteral("Some string values could not be converted to number!"));
  }

  // With the titles translated each plot still binds its own data: the
  // signal plot the samples, the DSP plot its results, taken through the
  // DSP handshake.
  void TranslatedTitlesKeepEachPlotsData() {
    TitleTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    QtVarn tool;
    tool.show();
    QCOMPARE(tool.signalPlot()->title().text(), QStringLiteral("Signal (translated)"));
    QCOMPARE(tool.dspPlot()->title().text(), QStringLiteral("Spectrum"));
    const std::vector<short> samples{0, 10, 30, 60, 100};
    const QString path = m_Files.filePath(QStringLiteral("ramp.bin"));
    QVERIFY(plottest::WriteFile(path, plottest::Bytes(samples)));
    QSet<QString> set{path};
    tool.model()->AppendItems(set, false);
    QVERIFY(curvesShown(tool, 1));
    QtVarnPlotItem* item = tool.model()->getItem(tool.model()->numberingList().first());
    const QtVarnPlotCurve& signal = *tool.signalPlot()->curves().first();
    QCOMPARE(signal.format(), 1);
    QCOMPARE(signal.dataPointer(), static_cast<const void*>(item->dataPointer()));

    tool.dspPlot()->dspComboBox()->setCurrentIndex(4); // Diff Abs
    QtVarnDspPlot* dsp = tool.dspPlot();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return dsp->curves().size() == 1 && dsp->curves().first()->nofSamples() == 4 &&
                 dsp->curves().first()->dataPointer() == item->dspResultPointer();
        },
        zyntest::kHungMs));
    const QtVarnPlotCurve& result = *dsp->curves().first();
    QCOMPARE(result.format(), 5);
    for (quint64 k = 0; k < 4; ++k)
      QCOMPARE(result.sampleAt(k).y(), double(std::abs(samples[k + 1] - samples[k])));
    // The result was taken and its slot given back; the raw slots untouched.
    QTRY_COMPARE_WITH_TIMEOUT(item->readyDspSlots().available(), 0, zyntest::kHungMs);
    QCOMPARE(item->freeDspSlots().available(), 4);
    QCOMPARE(item->freeDataSlots().available() + item->readyDataSlots().available(), 4);
  }

  void SnapshotKeysAndMonitoring() {
    FakeSsb ssb;
    QtVarn tool(nullptr, &ssb);
    QToolButton* button = tool.snapshotButton();
    QSignalSpy toggled(button, &QToolButton::toggled);
    const QList<QAction*> modes = tool.snapshotMenu()->actions();
    for (int round = 0; round < 2; ++round) {
      toggled.clear();
      tool.on_F10_Pressed();
      QVERIFY(modes.at(0)->isChecked());
      QVERIFY(!button->isChecked());
      QCOMPARE(toggled.count(), 1);
      QCOMPARE(toggled.first().first().toBool(), true);
    }
    tool.on_F8_Pressed();
    QVERIFY(modes.at(2)->isChecked());
    QVERIFY(button->isCheckable());

    QAction* monitoring = modes.last();
    QCOMPARE(monitoring->text(), QStringLiteral("Active Monitoring"));
    monitoring->trigger();
    QVERIFY(!tool.bufferComboBox()->lineEdit()->isReadOnly());
    QVERIFY(button->isCheckable());
    QCOMPARE(tool.bufferComboBox()->itemText(0), QStringLiteral("Set name to monitor"));
    monitoring->trigger();
    QVERIFY(tool.bufferComboBox()->lineEdit()->isReadOnly());
    QVERIFY(!button->isCheckable());
    QCOMPARE(tool.bufferComboBox()->count(), 1);
    QCOMPARE(tool.bufferComboBox()->currentText(), QStringLiteral("Please refresh"));
  }

  // The plots' workers read the items' samples: the plots go before the
  // model that frees the items, also when the plots live elsewhere.
  void PlotsCloseBeforeTheirItems_data() {
    QTest::addColumn<bool>("moved");
    QTest::newRow("in the tool") << false;
    QTest::newRow("in a window of their own") << true;
  }
  void PlotsCloseBeforeTheirItems() {
    QFETCH(bool, moved);
    FakeSsb ssb;
    auto tool = std::make_unique<QtVarn>(nullptr, &ssb);
    QWidget elsewhere;
    if (moved) {
      tool->signalPlot()->setParent(&elsewhere);
      tool->dspPlot()->setParent(&elsewhere);
    }
    QPointer<QWidget> signal = tool->signalPlot(), dsp = tool->dspPlot();
    bool plotsGone = false;
    connect(tool->model(), &QObject::destroyed, [&] { plotsGone = signal.isNull() && dsp.isNull(); });
    tool.reset();
    QVERIFY(plotsGone);
  }

  void BufferListRefreshes() {
    FakeSsb ssb;
    QtVarn tool(nullptr, &ssb);
    InstantPopupCmBx* box = tool.bufferComboBox();
    QCOMPARE(Call(&tool, "onSSBListRefreshBtnClicked"), QString());
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->currentIndex(), 0);
    ssb.buffers = {{"beta", false, 1, 1, 1}, {"Alpha", true, 1, 1, 1}, {"gamma", false, 1, 1, 1}};
    QCOMPARE(Call(&tool, "onSSBListRefreshBtnClicked"), QString());
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    QCOMPARE(items, QStringList({"Please refresh", "Alpha", "beta", "gamma"}));
    QCOMPARE(box->currentText(), QStringLiteral("Alpha"));
    // The current buffer stays selected.
    box->setCurrentIndex(3);
    QMetaObject::invokeMethod(&tool, "onSSBListRefreshed", Q_ARG(QStringList, QStringList({"gamma", "delta"})));
    QCOMPARE(box->currentText(), QStringLiteral("gamma"));
    // A name typed while monitoring survives a refresh that lacks it.
    tool.snapshotMenu()->actions().last()->trigger();
    box->addItem(QStringLiteral("typed"));
    QMetaObject::invokeMethod(&tool, "onSSBListRefreshed", Q_ARG(QStringList, QStringList({"gamma"})));
    QVERIFY(box->findText(QStringLiteral("typed")) > 0);
    QVERIFY(box->findText(QStringLiteral("delta")) < 0);
  }

  void MonitorReportsPauseThePlotsAndFinishAClear() {
    FakeSsb ssb;
    QtVarn tool(nullptr, &ssb);
    tool.show();
    addFiles(tool, 2);
    QVERIFY(curvesShown(tool, 2));
    tool.itemsView()->selectAll();
    QVERIFY(QMetaObject::invokeMethod(&tool, "onSharedMemMonStopped", Q_ARG(bool, false)));
    QVERIFY(!tool.bufferComboBox()->isEnabled() && !tool.refreshButton()->isEnabled());
    QVERIFY(!tool.signalPlot()->workersConnected() && !tool.dspPlot()->workersConnected());
    QVERIFY(tool.itemsView()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(QMetaObject::invokeMethod(&tool, "onSharedMemMonStopped", Q_ARG(bool, true)));
    QVERIFY(tool.bufferComboBox()->isEnabled() && tool.refreshButton()->isEnabled());
    QVERIFY(tool.signalPlot()->workersConnected());
    QCOMPARE(tool.model()->rowCount(), 2);
  }

  // The worker is stuck in the service: stopping it is bounded, the GUI
  // goes on with a warning, and the clear waits for the worker's report.
  void WorkerThatNeverStopsLeavesTheGuiRunning() {
    FakeSsb ssb;
    ssb.buffers = {{"stuck", false, 1, 1, 1}};
    ssb.hold = true;
    QtVarn tool(nullptr, &ssb);
    zyntest::FakeMonitorClock clock;
    clock.SetStepMs(50);
    tool.setClock(&clock);
    addFiles(tool, 1);
    QVERIFY(curvesShown(tool, 1));
    QtVarnSsbMonitor* worker = tool.monitorWorker();
    tool.monitorThread()->start();
    QMetaObject::invokeMethod(worker, "onAsyncSnapShotRequest", Qt::QueuedConnection, Q_ARG(QString, "stuck"),
                              Q_ARG(bool, false), Q_ARG(bool, false));
    QVERIFY(QTest::qWaitFor([&] { return ssb.holding.load(); }, zyntest::kHungMs));
    QVERIFY(!worker->isStopped());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^WARN : Shared stream buffer monitor did not stop")));
    tool.on_F10_Pressed();
    QVERIFY(!worker->isStopped());
    tool.onClearItemsTriggered();
    QVERIFY(tool.clearPending());
    QCOMPARE(tool.model()->rowCount(), 1);
    ssb.hold = false;
    QVERIFY(QTest::qWaitFor([&] { return worker->isStopped(); }, zyntest::kHungMs));
    QVERIFY(QMetaObject::invokeMethod(&tool, "onSharedMemMonStopped", Q_ARG(bool, true)));
    QVERIFY(!tool.clearPending());
    QCOMPARE(tool.model()->rowCount(), 0);
    tool.monitorThread()->quit();
    tool.monitorThread()->wait();
  }

  // Closing the tool while the worker is stuck: the wait is bounded, and
  // the thread frees its worker once the service lets it go.
  void ClosingWithAStuckWorkerIsBounded() {
    FakeSsb ssb;
    ssb.buffers = {{"stuck", false, 1, 1, 1}};
    ssb.hold = true;
    zyntest::FakeMonitorClock clock;
    clock.SetStepMs(50);
    auto* tool = new QtVarn(nullptr, &ssb);
    tool->setClock(&clock);
    QPointer<QThread> thread = tool->monitorThread();
    thread->start();
    QMetaObject::invokeMethod(tool->monitorWorker(), "onAsyncSnapShotRequest", Qt::QueuedConnection,
                              Q_ARG(QString, "stuck"), Q_ARG(bool, false), Q_ARG(bool, false));
    QVERIFY(QTest::qWaitFor([&] { return ssb.holding.load(); }, zyntest::kHungMs));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^WARN : Shared stream buffer monitor did not stop within 2000 ms")));
    delete tool; // returns although the worker is still inside the service
    QVERIFY(!thread.isNull());
    ssb.hold = false;
    QVERIFY(QTest::qWaitFor([&] { return thread.isNull(); }, zyntest::kHungMs));
  }
};

QTEST_MAIN(PlotToolTest)
#include "plot_tool_test.moc"
