// The small form that edits one plot's presentation settings. It knows
// nothing of storage or of the plot: it shows a record, gives one back and
// says when the user changed anything.
#pragma once

#include "QtVarnPlotSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QSpinBox;

class QtVarnPlotSettingsWidget : public QWidget {
  Q_OBJECT
public:
  explicit QtVarnPlotSettingsWidget(QWidget* parent = nullptr);

  QtVarnPlotSettings values() const;
  // Shows the record clamped to the controls' ranges; emits nothing.
  void setValues(const QtVarnPlotSettings& values);
  void retranslateUI();

  QCheckBox* legendBox() const { return m_LegendEnable; }
  QComboBox* positionBox() const { return m_LegendPosition; }
  QCheckBox* legendItemBox() const { return m_LegendItemEnable; }
  QSpinBox* columnsBox() const { return m_Columns; }
  QComboBox* horizontalBox() const { return m_Horizontal; }
  QComboBox* verticalBox() const { return m_Vertical; }
  QComboBox* backgroundBox() const { return m_Background; }
  QSpinBox* sizeBox() const { return m_Size; }
  QCheckBox* newCurveZoomResetBox() const { return m_NewCurveZoomReset; }
  QCheckBox* visRescaleBox() const { return m_VisRescale; }
  QCheckBox* rePlotZoomResetBox() const { return m_RePlotZoomReset; }
  QCheckBox* showMaxMinBox() const { return m_ShowMaxMin; }
  QSpinBox* lineWidthBox() const { return m_LineWidth; }
  QSpinBox* symbolSizeBox() const { return m_SymbolSize; }

signals:
  void edited();

protected:
  void changeEvent(QEvent* event) override;

private:
  QGroupBox* m_LegendGroup;
  QGroupBox* m_LegendItemGroup;
  QGroupBox* m_PropertiesGroup;
  QCheckBox* m_LegendEnable;
  QComboBox* m_LegendPosition;
  QCheckBox* m_LegendItemEnable;
  QSpinBox* m_Columns;
  QComboBox* m_Horizontal;
  QComboBox* m_Vertical;
  QComboBox* m_Background;
  QSpinBox* m_Size;
  QCheckBox* m_NewCurveZoomReset;
  QCheckBox* m_VisRescale;
  QCheckBox* m_RePlotZoomReset;
  QCheckBox* m_ShowMaxMin;
  QSpinBox* m_LineWidth;
  QSpinBox* m_SymbolSize;
  QLabel* m_Labels[8];
};
