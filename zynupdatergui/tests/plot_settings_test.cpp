// The plots' settings form and its record: defaults, the alignment mapping,
// clamping and the silent setValues; then the record stored per plot and
// applied at once only where the plot says so.
#include <Resources.h>
#include <plots/QtVarnDspPlot.h>
#include <plots/QtVarnPlotSettingsWidget.h>
#include <plots/QtVarnSignalPlot.h>
#include <shell/InstantPopupCmBx.h>

#include <qwt_legend.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Same(const QtVarnPlotSettings& a, const QtVarnPlotSettings& b) {
  return a.LegendEnable == b.LegendEnable && a.LegendPosition == b.LegendPosition &&
         a.LegendItemEnable == b.LegendItemEnable && a.LegendItemNofColumns == b.LegendItemNofColumns &&
         a.LegendItemAlignment == b.LegendItemAlignment && a.LegendItemBackground == b.LegendItemBackground &&
         a.LegendItemSize == b.LegendItemSize && a.NewCurveZoomReset == b.NewCurveZoomReset &&
         a.VisRescale == b.VisRescale && a.RePlotZoomReset == b.RePlotZoomReset && a.ShowMaxMin == b.ShowMaxMin &&
         a.LineWidth == b.LineWidth && a.SymbolSize == b.SymbolSize;
}

QtVarnPlotSettings Defaults130() {
  QtVarnPlotSettings s;
  s.LegendItemAlignment = Qt::AlignRight | Qt::AlignVCenter;
  return s;
}

const char* const kKeys[] = {"LegendEnable",        "LegendPosition",       "LegendItemEnable", "LegendItemNofColumns",
                             "LegendItemAlignment", "LegendItemBackground", "LegendItemSize"};
const char* const kPrefixed[] = {"NewCurveZoomReset", "VisRescale", "RePlotZoomReset",
                                 "ShowMaxMin",        "LineWidth",  "SymbolSize"};

QStringList GroupKeys(const char* group) {
  QSettings s(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
  s.beginGroup(QLatin1String(group));
  return s.childKeys();
}

} // namespace

class PlotSettingsTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_Store;

private slots:
  void initTestCase() {
    InitZynUpdaterGuiResources();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Store.path());
  }
  void init() { QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist")).clear(); }

  void NewFormShowsTheDefaults() {
    QtVarnPlotSettingsWidget form;
    QCOMPARE(form.legendBox()->checkState(), Qt::Unchecked);
    QCOMPARE(form.positionBox()->currentText(), QStringLiteral("Bottom"));
    QCOMPARE(form.legendItemBox()->checkState(), Qt::Unchecked);
    QCOMPARE(form.columnsBox()->value(), 1);
    QCOMPARE(form.horizontalBox()->currentText(), QStringLiteral("Right"));
    QCOMPARE(form.verticalBox()->currentText(), QStringLiteral("Centered"));
    QCOMPARE(form.backgroundBox()->currentText(), QStringLiteral("Legend"));
    QCOMPARE(form.sizeBox()->value(), 8);
    QCOMPARE(form.newCurveZoomResetBox()->checkState(), Qt::Checked);
    QCOMPARE(form.visRescaleBox()->checkState(), Qt::Unchecked);
    QCOMPARE(form.rePlotZoomResetBox()->checkState(), Qt::Checked);
    QCOMPARE(form.showMaxMinBox()->checkState(), Qt::Checked);
    QCOMPARE(form.showMaxMinBox()->text(), QStringLiteral("Show Curve Max-Min"));
    QCOMPARE(form.lineWidthBox()->value(), 1);
    QCOMPARE(form.symbolSizeBox()->value(), 5);
    // The record's alignment 2 has no vertical part; the form adds centred.
    QCOMPARE(QtVarnPlotSettings().LegendItemAlignment, 2);
    QVERIFY(Same(form.values(), Defaults130()));
  }

  void ValuesRoundTripAndClamp() {
    QtVarnPlotSettingsWidget form;
    QSignalSpy edited(&form, &QtVarnPlotSettingsWidget::edited);
    QtVarnPlotSettings a;
    a.LegendEnable = true;
    a.LegendPosition = 4;
    a.LegendItemEnable = true;
    a.LegendItemNofColumns = 10;
    a.LegendItemAlignment = Qt::AlignLeft | Qt::AlignBottom;
    a.LegendItemBackground = 1;
    a.LegendItemSize = 22;
    a.NewCurveZoomReset = false;
    a.VisRescale = true;
    a.RePlotZoomReset = false;
    a.ShowMaxMin = false;
    a.LineWidth = 10;
    a.SymbolSize = 0;
    QtVarnPlotSettings b = Defaults130();
    b.LegendItemAlignment = Qt::AlignHCenter | Qt::AlignTop;
    b.LegendItemNofColumns = 0;
    for (const QtVarnPlotSettings& s : {a, b}) {
      form.setValues(s);
      QVERIFY(Same(form.values(), s));
    }
    QCOMPARE(form.columnsBox()->text(), QStringLiteral("Unlimited"));
    QCOMPARE(form.values().LegendItemNofColumns, 0);

    // Both bits of an axis: left and top win.
    const struct {
      int alignment;
      int shown;
    } both[] = {{Qt::AlignLeft | Qt::AlignRight, Qt::AlignLeft | Qt::AlignVCenter},
                {Qt::AlignTop | Qt::AlignBottom, Qt::AlignHCenter | Qt::AlignTop}};
    for (const auto& c : both) {
      QtVarnPlotSettings s;
      s.LegendItemAlignment = c.alignment;
      form.setValues(s);
      QCOMPARE(form.values().LegendItemAlignment, c.shown);
    }
    // Out of range: spin boxes clamp, a combo index without item leaves none.
    QtVarnPlotSettings wide;
    wide.LineWidth = 50;
    wide.SymbolSize = -3;
    wide.LegendItemSize = 1;
    wide.LegendPosition = 7;
    form.setValues(wide);
    QCOMPARE(form.lineWidthBox()->value(), 10);
    QCOMPARE(form.values().LineWidth, 10);
    QCOMPARE(form.values().SymbolSize, 0);
    QCOMPARE(form.values().LegendItemSize, 8);
    QCOMPARE(form.values().LegendPosition, -1);
    QCOMPARE(edited.count(), 0);
  }

  void EveryUserChangeEmitsOnce() {
    QtVarnPlotSettingsWidget form;
    QSignalSpy edited(&form, &QtVarnPlotSettingsWidget::edited);
    for (QCheckBox* c : {form.legendBox(), form.legendItemBox(), form.newCurveZoomResetBox(), form.visRescaleBox(),
                         form.rePlotZoomResetBox(), form.showMaxMinBox()}) {
      edited.clear();
      c->click();
      QCOMPARE(edited.count(), 1);
    }
    for (QComboBox* c : {form.positionBox(), form.horizontalBox(), form.verticalBox(), form.backgroundBox()}) {
      edited.clear();
      c->setCurrentIndex((c->currentIndex() + 1) % c->count());
      QCOMPARE(edited.count(), 1);
    }
    for (QSpinBox* s : {form.columnsBox(), form.sizeBox(), form.lineWidthBox(), form.symbolSizeBox()}) {
      edited.clear();
      s->stepUp();
      QCOMPARE(edited.count(), 1);
    }
  }

  void FirstStartLoadsTheDefaultsAndWritesNothing() {
    QtVarnSignalPlot signal(QStringLiteral("Signal"), nullptr);
    QtVarnDspPlot dsp(QStringLiteral("DSP"), nullptr);
    for (QtVarnUnitPlot* p : {static_cast<QtVarnUnitPlot*>(&signal), static_cast<QtVarnUnitPlot*>(&dsp)}) {
      QVERIFY(Same(p->plotSettings(), Defaults130()));
      QVERIFY(Same(p->settings(), Defaults130()));
    }
    QVERIFY(GroupKeys("QtVarnSignalPlotSettingsValues").isEmpty());
    QVERIFY(GroupKeys("QtVarnDspPlotSettingsValues").isEmpty());
  }

  // One edit stores all thirteen keys under the plot's own prefix; the next
  // plot loads them (a stored value out of range reaches the plot as is).
  void OneEditStoresEveryKeyAndLoadsBack() {
    const struct {
      const char* group;
      const char* prefix;
      bool dsp;
    } twins[] = {{"QtVarnSignalPlotSettingsValues", "SignalPlot", false},
                 {"QtVarnDspPlotSettingsValues", "DspPlot", true}};
    for (const auto& t : twins) {
      {
        std::unique_ptr<QtVarnUnitPlot> plot;
        if (t.dsp)
          plot = std::make_unique<QtVarnDspPlot>(QStringLiteral("DSP"), nullptr);
        else
          plot = std::make_unique<QtVarnSignalPlot>(QStringLiteral("Signal"), nullptr);
        plot->plotSettingsWidget()->visRescaleBox()->click();
        QVERIFY(plot->plotSettings().VisRescale);
      }
      QStringList expected;
      for (const char* k : kKeys)
        expected << QLatin1String(k);
      for (const char* k : kPrefixed)
        expected << QLatin1String(t.prefix) + QLatin1String(k);
      QStringList keys = GroupKeys(t.group);
      keys.sort();
      expected.sort();
      QCOMPARE(keys, expected);
      QSettings store(QStringLiteral("KRVX"), QStringLiteral("zynassist"));
      QCOMPARE(store.value(QLatin1String(t.group) + QStringLiteral("/LegendItemAlignment")).toInt(), 130);
      store.setValue(QLatin1String(t.group) + QStringLiteral("/") + QLatin1String(t.prefix) + "LineWidth", 50);
      store.sync();
      std::unique_ptr<QtVarnUnitPlot> again;
      if (t.dsp)
        again = std::make_unique<QtVarnDspPlot>(QStringLiteral("DSP"), nullptr);
      else
        again = std::make_unique<QtVarnSignalPlot>(QStringLiteral("Signal"), nullptr);
      QVERIFY(again->plotSettings().VisRescale);
      QCOMPARE(again->plotSettings().LineWidth, 50);
      QCOMPARE(again->settings().LineWidth, 10);
    }
  }

  void DisabledSignalPlotStoresWithoutApplying() {
    QtVarnSignalPlot plot(QStringLiteral("Signal"), nullptr);
    plot.plotEnableComboBox()->setCurrentText(QStringLiteral("Disabled"));
    plot.plotSettingsWidget()->legendBox()->click();
    QVERIFY(plot.plotSettings().LegendEnable);
    QVERIFY(QSettings(QStringLiteral("KRVX"), QStringLiteral("zynassist"))
                .value(QStringLiteral("QtVarnSignalPlotSettingsValues/LegendEnable"))
                .toBool());
    QVERIFY(plot.legend() == nullptr);
    plot.updatePlot(nullptr);
    QVERIFY(plot.legend() != nullptr);

    plot.plotEnableComboBox()->setCurrentText(QStringLiteral("Enabled"));
    plot.plotSettingsWidget()->legendBox()->click();
    QVERIFY(plot.legend() == nullptr);
  }

  void DspPlotAppliesAtOnceAndLegendWindow() {
    QtVarnDspPlot plot(QStringLiteral("DSP"), nullptr);
    QtVarnPlotSettingsWidget* form = plot.plotSettingsWidget();
    form->legendBox()->click();
    QVERIFY(plot.legend() != nullptr);
    form->positionBox()->setCurrentIndex(4);
    QVERIFY(plot.legend() == nullptr);
    QwtLegend* window = plot.legendWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Plot Legend"));
    QVERIFY(window->isVisible());
    window->close();
    QVERIFY(!window->isVisible());
    form->lineWidthBox()->stepUp();
    QVERIFY(plot.legendWindow() != nullptr && !plot.legendWindow()->isVisible());
    form->legendBox()->click();
    QVERIFY(plot.legendWindow() == nullptr);
    form->legendBox()->click();
    QVERIFY(plot.legendWindow() != nullptr && plot.legendWindow()->isVisible());
  }

  void SettingsReadTheFormAlsoAfterSetValues() {
    QtVarnDspPlot plot(QStringLiteral("DSP"), nullptr);
    QtVarnPlotSettings s = Defaults130();
    s.RePlotZoomReset = false;
    plot.plotSettingsWidget()->setValues(s);
    QVERIFY(!plot.settings().RePlotZoomReset);
    QVERIFY(plot.plotSettings().RePlotZoomReset);
  }
};

QTEST_MAIN(PlotSettingsTest)
#include "plot_settings_test.moc"
