// The signal and DSP plots: their tool bars, the plot-enable and DSP
// choices they announce, and the auxiliary axes' factors, units, titles,
// swaps and stored choices.
#include "plot_test_support.h"

#include <Resources.h>
#include <plot/PlotGlobals.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotCurve.h>
#include <plots/QtVarnSignalPlot.h>
#include <plots/ScaleDraws.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_scale_widget.h>

#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// The defaults give round figures to check against: at 1000 samples a second one index is 1 ms,
// and one code is 0.5 * range / 2^(resolution - 1) / gain = 0.5 / 32768 = 1.52587890625e-5 V.
struct Params {
  double rate = 1000.0;
  int resolution = 16;
  double range = 1.0;
  double gain = 1.0;
};

// The tests use only the item's metadata columns, so the path need not name a real file. Columns 8
// to 11 must match what the plots read for rate, resolution, range and gain, or the expected
// factors no longer follow from Params.
std::unique_ptr<QtVarnPlotItem> Item(const Params& p) {
  auto item = plottest::MakeItem(plottest::ItemSpec{QStringLiteral("/nonexistent/a.bin")});
  item->setData(8, p.rate, Qt::EditRole);
  item->setData(9, p.resolution, Qt::EditRole);
  item->setData(10, p.range, Qt::EditRole);
  item->setData(11, p.gain, Qt::EditRole);
  return item;
}

// A DSP result of an FFT of length n, published in the item's DSP ring.
void PublishDsp(QtVarnPlotItem& item, std::vector<double>& result, qint64 n) {
  // The slot is advanced first, so the setters below fill the new one, and published last, once
  // pointer, counts and rectangle agree with each other.
  item.advanceDspSlot();
  // Only the vector's data pointer is handed over, so the caller keeps the vector alive and at its
  // size for as long as the slot may be read.
  item.setDspSlotResultPointer(result.data());
  item.setDspSlotSampleCount(qint64(result.size()));
  item.setDspSlotFftLength(n);
  item.setDspSlotRect(QRectF(0, 0, double(result.size()), 1));
  item.publishDspSlot();
}

// A curve bound to the item, as the plot update binds it.
void Add(QtVarnPlot& plot, QtVarnPlotItem* item) {
  plot.addCurve(item);
  // Relies on addCurve having put the new curve at the end of the list.
  plot.curves().last()->setPlotItem(item);
}

// The cast is unchecked: it holds only for an axis that carries an AxisScaleDraw, which the tests
// here expect of the bottom, top and right axes.
AxisScaleDraw* Draw(QwtPlot& plot, int axis) { return static_cast<AxisScaleDraw*>(plot.axisScaleDraw(axis)); }

// The tool bar as names: widgets by their role, "|" for separators.
QStringList BarLayout(QtVarnUnitPlot& plot, const QMap<QWidget*, QString>& names) {
  // A widget missing from names comes out as "?", so an unexpected or moved button breaks the
  // comparison with a readable layout instead of going unnoticed.
  QStringList out;
  for (QAction* a : plot.plotToolBar()->actions())
    out << (a->isSeparator() ? QStringLiteral("|") : names.value(plot.plotToolBar()->widgetForAction(a), "?"));
  return out;
}

// Names the buttons that every unit plot shares. Combo boxes are left to the caller, since they
// differ between the signal and the DSP plot; one that is not added shows up as "?" in BarLayout.
QMap<QWidget*, QString> BaseNames(QtVarnUnitPlot& p) {
  QMap<QWidget*, QString> m;
  m[p.povButton()] = "pov";
  m[p.markerLineButton()] = "marker";
  m[p.gridButton()] = "grid";
  m[p.lockXButton()] = "lockX";
  m[p.exportButton()] = "export";
  m[p.axisOptionButton()] = "axis";
  m[p.plotSettingsButton()] = "settings";
  const QList<QAction*> acts = p.plotToolBar()->actions();
  // The two unnamed base buttons: copy marker and Lock Y.
  for (QAction* a : acts) {
    // This pass must come after the accessors have filled the map, as it names whatever tool
    // button is left over: a checkable one is taken for Lock Y, any other for the copy marker.
    QWidget* w = p.plotToolBar()->widgetForAction(a);
    if (w == nullptr || m.contains(w))
      continue;
    // Combo boxes and separators are no tool buttons, so the cast drops them here.
    if (auto* b = qobject_cast<QToolButton*>(w))
      m[w] = b->isCheckable() ? "lockY" : "copy";
  }
  return m;
}

} // namespace

// Each slot builds its own plots and items; what the slots share is the settings store, which
// init() empties before every one of them.
class PlotUnitsTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Store;

private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    // Must run before the first QSettings object is made, because the path does not affect
    // existing ones. Where the platform honours it, the plots' stored choices land in the
    // temporary directory and not in the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store.path());
  }
  // Plots read their stored choices on construction, so leftovers would change the defaults the
  // next test expects. The "Time in Fortnights" written by ChoicesAreStoredPerPlot would otherwise
  // turn the "ms" expected in CurveCountRelabelsOnlyTheSignalPlot into "s".
  void init() { QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist")).clear(); }

  void SignalPlotAfterConstruction() {
    QtVarnSignalPlot plot(QStringLiteral("Signal"), nullptr);
    QCOMPARE(plot.plotEnableComboBox()->currentText(), QStringLiteral("Enabled"));
    QVERIFY(!plot.axisOptionButton()->isChecked());
    QVERIFY(!plot.axisEnabled(QwtPlot::xTop));
    QVERIFY(!plot.axisEnabled(QwtPlot::yRight));
    QCOMPARE(plot.timeUnitBox()->currentText(), QStringLiteral("Time in Milli Seconds"));
    QCOMPARE(plot.amplitudeUnitBox()->currentText(), QStringLiteral("Ampl in Milli Volts"));
    QVERIFY(plot.frequencyUnitBox() == nullptr);
    QCOMPARE(plot.axisOptionIconName(), QStringLiteral("://Images/xyxy.png"));
    QVERIFY(!plot.showIndexCodeAxisAction()->isEnabled() && plot.showIndexCodeAxisAction()->isChecked());
    auto names = BaseNames(plot);
    names[plot.plotEnableComboBox()] = "enable";
    QCOMPARE(BarLayout(plot, names).join(' '),
             QStringLiteral("enable | pov copy | axis | marker lockX lockY grid export | settings"));
    // The auxiliary axes are hidden at this point, yet already carry their titles; with no curve
    // to follow they name raw indexes and codes, and the colour stays black.
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Time [index]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yRight).text(), QStringLiteral("Amplitude [Codes]"));
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Sample Index"));
    QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Color, QStringLiteral("Black"));

    QSignalSpy enable(&plot, &QtVarnSignalPlot::PlotEnableComboBoxChanged);
    // The box starts at index 0, so going to 1 and back makes two real changes and thus two
    // signals.
    plot.plotEnableComboBox()->setCurrentIndex(1);
    plot.plotEnableComboBox()->setCurrentIndex(0);
    QCOMPARE(enable.count(), 2);
    QCOMPARE(enable.at(0).at(0).toString(), QStringLiteral("Disabled"));
    QCOMPARE(enable.at(1).at(0).toString(), QStringLiteral("Enabled"));
  }

  void DspChoicesAreAnnounced() {
    QtVarnDspPlot plot(QStringLiteral("DSP"), nullptr);
    auto names = BaseNames(plot);
    names[plot.dspComboBox()] = "dsp";
    names[plot.windowComboBox()] = "window";
    QCOMPARE(BarLayout(plot, names).join(' '),
             QStringLiteral("dsp | window | pov copy | axis | marker lockX lockY grid export | settings"));
    QCOMPARE(plot.dspModeText(), QStringLiteral("Select DSP;Select Window"));
    QVERIFY(plot.windowComboBox()->isEnabled());
    QSignalSpy mode(&plot, &QtVarnDspPlot::DSPModeChanged);
    // The steps build on each other and must stay in order: each one changes a single box and
    // leaves the other as it was. "Hann", chosen in the second step, is still part of the text
    // until the sixth step, the next one to touch the window box.
    const struct {
      bool window;
      int index;
      const char* emitted;
      bool windowEnabled;
      const char* yTitle;
    } steps[] = {
        {false, 2, "FFT dBFS;Select Window", true, "Amplitude [dBFS]"},
        {true, 3, "FFT dBFS;Hann", true, "Amplitude [dBFS]"},
        {false, 3, "Diff Signed;Hann", false, "Amplitude [Codes]"},
        {false, 0, "Select DSP;Hann", true, "Amplitude [Codes]"},
        // A magnitude is no level: it keeps the samples' unit.
        {false, 1, "FFT Magn;Hann", true, "Amplitude [Codes]"},
        {true, 0, "FFT Magn;Select Window", true, "Amplitude [Codes]"},
        {false, 4, "Diff Abs;Select Window", false, "Amplitude [Codes]"},
    };
    for (const auto& s : steps) {
      // Cleared before each change, so that the count of 1 below covers this step alone and would
      // show a doubled signal.
      mode.clear();
      (s.window ? plot.windowComboBox() : plot.dspComboBox())->setCurrentIndex(s.index);
      QCOMPARE(mode.count(), 1);
      QCOMPARE(mode.at(0).at(0).toString(), QLatin1String(s.emitted));
      QCOMPARE(plot.windowComboBox()->isEnabled(), s.windowEnabled);
      // Relabelled at once, though the axes are hidden.
      QCOMPARE(plot.axisTitle(QwtPlot::yRight).text(), QLatin1String(s.yTitle));
    }
    // "None" while the placeholder shows still emits once.
    plot.dspComboBox()->setCurrentIndex(0);
    // Drops the signal caused by going from "Diff Abs" back to the placeholder; only the choice of
    // "None" is to be counted.
    mode.clear();
    // The box ends on the placeholder again after this choice, and the count shows that this
    // return adds no second signal.
    plot.dspComboBox()->setCurrentText(QStringLiteral("None"));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(plot.dspComboBox()->currentText(), QStringLiteral("Select DSP"));
  }

  // The Part's figures; unknown texts take the last row; a quantity that is
  // not finite falls back to factor 1 and no unit.
  void CurveFactorsAndUnits() {
    // With a rate of 2e9 the time step is 1 / 2e9 = 5e-10 s. In the third row one code is 0.5 *
    // 2.0 / 2^11 / 2, about 2.44e-4 V or 244 microvolts. The last row divides by a rate and a gain
    // of zero, which is what leads to the fallback. QCOMPARE compares doubles with a small
    // tolerance, so the last digits of the expected values are not critical.
    const struct {
      Params p;
      const char* time;
      const char* ampl;
      double x;
      const char* xUnit;
      double y;
      const char* yUnit;
    } cases[] = {
        {{}, "Time in Milli Seconds", "Ampl in Milli Volts", 0.9999999999999998, "ms", 0.0152587890625, "mV"},
        {{}, "Time in Micro Seconds", "Ampl in Volts", 1000.0 / 1.0000000000000002, "\u03bcs", 1.52587890625e-5, "V"},
        {{2e9, 12, 2.0, 2.0},
         "Time in Seconds",
         "Ampl in Micro Volts",
         5e-10,
         "s",
         (0.5 * 2.0) / 2048 / 2 * 1e6,
         "\u03bcV"},
        {{2e9, 16, 1.0, 1.0}, "no such unit", "nor this", 5e-10, "s", 1.52587890625e-5, "V"},
        {{0.0, 16, 1.0, 0.0}, "Time in Nano Seconds", "Ampl in Volts", 1.0, "", 1.0, ""},
    };
    for (const auto& c : cases) {
      // The store is not cleared between the cases, so a plot may open with the units of the case
      // before; both boxes are therefore set explicitly below.
      QtVarnSignalPlot plot(QStringLiteral("Signal"), nullptr);
      auto item = Item(c.p);
      Add(plot, item.get());
      plot.timeUnitBox()->setCurrentText(QLatin1String(c.time));
      plot.amplitudeUnitBox()->setCurrentText(QLatin1String(c.ampl));
      plot.updateAxis();
      const QtVarnCurveRef curve = plot.curves().first();
      QCOMPARE(curve->xScale(), c.x);
      QCOMPARE(curve->xUnit(), QString::fromUtf8(c.xUnit));
      QCOMPARE(curve->yScale(), c.y);
      QCOMPARE(curve->yUnit(), QString::fromUtf8(c.yUnit));
      // No curve shown: nothing to follow, factor 1 and the raw titles.
      curve->setVisible(false);
      plot.updateAxis();
      QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Factor, 1.0);
      QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Color, QStringLiteral("Black"));
      QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Time [index]"));
      // Shown, the axes follow it, selected or not.
      curve->setVisible(true);
      // With a single visible curve the axes take its factors even when nothing is selected, so
      // both passes expect the same values.
      for (const bool selected : {false, true}) {
        curve->setHighlighted(selected);
        plot.updateAxis();
        QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Factor, c.x);
        QCOMPARE(Draw(plot, QwtPlot::yRight)->m_Factor, c.y);
        QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Factor, 1.0);
        QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Color, CurveColourName(0));
        const QString xu = QString::fromUtf8(c.xUnit), yu = QString::fromUtf8(c.yUnit);
        QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Time [%1]").arg(xu.isEmpty() ? "index" : xu));
        QCOMPARE(plot.axisTitle(QwtPlot::yRight).text(),
                 QStringLiteral("Amplitude [%1]").arg(yu.isEmpty() ? "Codes" : yu));
        // In the row with zero rate an unguarded factor would be infinite, and so would every tick
        // label scaled by it.
        QVERIFY(!plot.axisScaleDraw(QwtPlot::xTop)->label(3.0).text().contains(QLatin1String("inf")));
      }
      curve->setHighlighted(false);
    }
  }

  void DspFrequencyBins() {
    QtVarnDspPlot plot(QStringLiteral("DSP"), nullptr);
    auto item = Item(Params{});
    // A real FFT of length 2048 has 2048 / 2 + 1 = 1025 bins.
    std::vector<double> result(1025, -20.0);
    PublishDsp(*item, result, 2048);
    Add(plot, item.get());
    const QtVarnCurveRef curve = plot.curves().first();
    QCOMPARE(curve->dspXStep(), quint64(2048));
    plot.dspComboBox()->setCurrentIndex(2);
    // One bin is rate / length = 1000 / 2048 = 0.48828125 Hz wide, or 4.8828125e-7 MHz. Changing
    // the box is enough to rescale the curve; no updateAxis() call is needed in between.
    const struct {
      const char* unit;
      double factor;
      const char* text;
    } rows[] = {{"Frequency in Hz", 0.48828125, "Hz"}, {"Frequency in MHz", 4.8828125e-7, "MHz"}};
    for (const auto& r : rows) {
      plot.frequencyUnitBox()->setCurrentText(QLatin1String(r.unit));
      QCOMPARE(curve->xScale(), r.factor);
      QCOMPARE(curve->xUnit(), QLatin1String(r.text));
      QCOMPARE(curve->yUnit(), QStringLiteral("dBFS"));
    }
    // No curve shown: the top axis names the index, the right one dBFS.
    curve->setVisible(false);
    plot.updateAxis();
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Sample Index"));
    QCOMPARE(plot.axisTitle(QwtPlot::yRight).text(), QStringLiteral("Amplitude [dBFS]"));
    curve->setVisible(true);
    curve->setHighlighted(true);
    plot.updateAxis();
    // The unit is still MHz, left by the last row of the loop above.
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Freq [MHz]"));
    // Each level title names the unit of its own ticks, swapped or not:
    // codes on the raw axis, but for the level spectrum, whose values are
    // dBFS themselves.
    const struct {
      int dsp;
      bool swap;
      const char* left;
      const char* right;
    } titles[] = {{1, false, "Amplitude [Codes]", "Amplitude [mV]"},
                  {1, true, "Amplitude [mV]", "Amplitude [Codes]"},
                  {2, false, "Amplitude [dBFS]", "Amplitude [dBFS]"},
                  {2, true, "Amplitude [dBFS]", "Amplitude [dBFS]"},
                  {4, false, "Amplitude [Codes]", "Amplitude [mV]"}};
    // A swap takes effect only while this button is on, so the swapped rows below depend on it.
    plot.axisOptionButton()->setChecked(true);
    for (const auto& t : titles) {
      plot.dspComboBox()->setCurrentIndex(t.dsp);
      plot.swapCodeUnitAxisAction()->setChecked(t.swap);
      plot.updateAxis();
      // Appended to both sides of the comparison, so it never changes the outcome but names the
      // failing row in the message.
      const QString at = QStringLiteral(" @ %1%2").arg(t.dsp).arg(t.swap ? " swapped" : "");
      QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text() + at, QLatin1String(t.left) + at);
      QCOMPARE(plot.axisTitle(QwtPlot::yRight).text() + at, QLatin1String(t.right) + at);
    }
    plot.swapCodeUnitAxisAction()->setChecked(false);
    plot.axisOptionButton()->setChecked(false);
    plot.dspComboBox()->setCurrentIndex(2);
    // A difference: time and volts.
    plot.dspComboBox()->setCurrentIndex(3);
    // A difference keeps the spacing of the samples, so the step is 1 / 1000 s again and no longer
    // a bin width.
    QCOMPARE(curve->xUnit(), QStringLiteral("ms"));
    QCOMPARE(curve->yUnit(), QStringLiteral("mV"));
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Time [ms]"));
    // An FFT of no length: factor 1, no unit.
    std::vector<double> none;
    PublishDsp(*item, none, 0);
    // The curve still refers to the earlier result, so it is bound again to pick up the empty one
    // just published.
    plot.rebindCurve(curve, item.get());
    curve->setHighlighted(true);
    plot.dspComboBox()->setCurrentIndex(1);
    QCOMPARE(curve->xScale(), 1.0);
    QCOMPARE(curve->xUnit(), QString());
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Freq [index]"));
  }

  void ShowingSwappingAndSelecting() {
    QtVarnSignalPlot plot(QStringLiteral("Signal"), nullptr);
    // The rates differ so that the factor tells which curve an axis follows: in seconds it is
    // 0.001 for the first and 5e-10 for the second.
    auto a = Item(Params{}), b = Item(Params{2e9, 16, 1.0, 1.0});
    Add(plot, a.get());
    Add(plot, b.get());
    plot.timeUnitBox()->setCurrentText(QStringLiteral("Time in Seconds"));
    plot.curves().at(0)->setHighlighted(true);
    // Swap while off: the bottom axis stays raw.
    plot.swapIndexTimeAxisAction()->trigger();
    QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Factor, 1.0);
    QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Factor, 0.001);
    plot.axisOptionButton()->setChecked(true);
    QVERIFY(plot.axisEnabled(QwtPlot::xTop) && plot.axisEnabled(QwtPlot::yRight));
    QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Factor, 0.001);
    QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Factor, 1.0);
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time [s]"));
    QCOMPARE(plot.axisTitle(QwtPlot::xTop).text(), QStringLiteral("Sample Index"));
    // Another selection with the button off changes nothing until it is on.
    plot.axisOptionButton()->setChecked(false);
    plot.curves().at(0)->setHighlighted(false);
    plot.curves().at(1)->setHighlighted(true);
    // Called by hand after the highlights change. With the button off the top axis keeps the first
    // curve's 0.001, and the second curve's factor arrives only when the button is turned on
    // again.
    plot.onCurveSelected();
    QCOMPARE(Draw(plot, QwtPlot::xTop)->m_Factor, 0.001);
    plot.axisOptionButton()->setChecked(true);
    // The swap is still on from the earlier trigger, so the new factor appears on the bottom axis
    // and not on the top one.
    QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Factor, 5e-10);
    QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Color, CurveColourName(1));
    // Both show actions off: no auxiliary axis, the factors still computed.
    plot.showTimeAxisAction()->trigger();
    plot.showUnitAxisAction()->trigger();
    QVERIFY(!plot.axisEnabled(QwtPlot::xTop) && !plot.axisEnabled(QwtPlot::yRight));
    QCOMPARE(plot.axisOptionIconName(), QStringLiteral("://Images/xy.png"));
    // Hiding the top axis does not undo the swap: the bottom axis goes on showing time.
    QCOMPARE(Draw(plot, QwtPlot::xBottom)->m_Factor, 5e-10);
  }

  // Menu and unit changes are stored at once, the button never; a stored
  // text that is no item is shown as it stands.
  void ChoicesAreStoredPerPlot() {
    {
      // The inner scope destroys this plot first, so that the second DSP plot below can get its
      // choices only from the store.
      QtVarnDspPlot dsp(QStringLiteral("DSP"), nullptr);
      dsp.swapCodeUnitAxisAction()->trigger();
      dsp.frequencyUnitBox()->setCurrentText(QStringLiteral("Frequency in kHz"));
      dsp.axisOptionButton()->setChecked(true);
    }
    QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
    QCOMPARE(store.value("QtVarnDspPlotAuxAxisSettings/CodeUnitSwap").toBool(), true);
    QCOMPARE(store.value("QtVarnDspPlotAuxAxisSettings/FrequencyAxisResolution").toString(),
             QStringLiteral("Frequency in kHz"));
    // Each plot class has a settings group of its own; changes made in a DSP plot must not create
    // one for the signal plot.
    QVERIFY(!store.childGroups().contains(QStringLiteral("QtVarnSignalPlotAuxAxisSettings")));
    store.setValue("QtVarnSignalPlotAuxAxisSettings/TimeAxisResolution", "Time in Fortnights");
    store.setValue("QtVarnSignalPlotAuxAxisSettings/TimeAxis", false);
    // Writes the hand-made values out before the signal plot is built, as it reads them in its
    // constructor.
    store.sync();
    QtVarnDspPlot dsp(QStringLiteral("DSP"), nullptr);
    QVERIFY(dsp.swapCodeUnitAxisAction()->isChecked());
    QVERIFY(!dsp.axisOptionButton()->isChecked());
    QCOMPARE(dsp.frequencyUnitBox()->currentText(), QStringLiteral("Frequency in kHz"));
    QtVarnSignalPlot signal(QStringLiteral("Signal"), nullptr);
    QCOMPARE(signal.timeUnitBox()->currentText(), QStringLiteral("Time in Fortnights"));
    QVERIFY(!signal.showTimeAxisAction()->isChecked());
    QCOMPARE(signal.axisOptionIconName(), QStringLiteral("://Images/yxy.png"));
    auto item = Item(Params{2e9, 16, 1.0, 1.0});
    Add(signal, item.get());
    signal.updateAxis();
    // The unknown text is displayed but calculated as the last row, seconds: 1 / 2e9 = 5e-10.
    QCOMPARE(signal.curves().first()->xScale(), 5e-10);
  }

  // The signal plot relabels on a change of the curve count, the DSP not.
  void CurveCountRelabelsOnlyTheSignalPlot() {
    QtVarnSignalPlot signal(QStringLiteral("Signal"), nullptr);
    QtVarnDspPlot dsp(QStringLiteral("DSP"), nullptr);
    auto item = Item(Params{});
    std::vector<double> result(5, 1.0);
    PublishDsp(*item, result, 8);
    for (QtVarnUnitPlot* p : {static_cast<QtVarnUnitPlot*>(&signal), static_cast<QtVarnUnitPlot*>(&dsp)}) {
      Add(*p, item.get());
      // A marker that no calculation yields: if it is gone after the signal, the plot has
      // relabelled its curve.
      p->curves().first()->setXUnit(QStringLiteral("stale"));
      // Emitted by hand in place of a plot update, so that the reaction to the count is tested on
      // its own.
      emit p->PlottedCurvesCount(1);
    }
    QCOMPARE(signal.curves().first()->xUnit(), QStringLiteral("ms"));
    QCOMPARE(dsp.curves().first()->xUnit(), QStringLiteral("stale"));
  }
};

// Widgets need a QApplication, which this main function creates before it runs the slots in the
// order they are declared.
QTEST_MAIN(PlotUnitsTest)
#include "plot_units_test.moc"
