// The reading parameters new plot items start with, and the small form in
// which the user edits them.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QWidget>

struct QtVarnPlotItemDefaults {
  QString Format = QStringLiteral("Int16");
  qint32 Step = 1;
  qint64 FileOffset = 0;
  qint64 DataOffset = 0;
  qint64 MaxPlotSize = 131072;
  double SampleRate = 1000.0;
  qint32 SampleResolution = 16;
  double InputRange = 1.0;
  double Gain = 1.0;
};
Q_DECLARE_METATYPE(QtVarnPlotItemDefaults)

// Registers the type for queued signals under its own name; once at start.
void RegisterPlotItemDefaultsType();

class InstantPopupCmBx;
class QDoubleSpinBox;
class QEvent;
class QGroupBox;
class QLabel;
class QSpinBox;

class QtVarnPlotItemDefaultsWidget : public QWidget {
  Q_OBJECT
public:
  explicit QtVarnPlotItemDefaultsWidget(QWidget* parent = nullptr);

  void setFormatList(const QStringList& formats);
  void setValues(const QtVarnPlotItemDefaults& values);
  QtVarnPlotItemDefaults values() const;
  void retranslateUi();

  InstantPopupCmBx* formatBox() const { return m_Format; }
  QSpinBox* stepBox() const { return m_Step; }
  QSpinBox* fileOffsetBox() const { return m_FileOffset; }
  QSpinBox* dataOffsetBox() const { return m_DataOffset; }
  QSpinBox* maxPlotSizeBox() const { return m_MaxPlotSize; }
  QDoubleSpinBox* sampleRateBox() const { return m_SampleRate; }
  QSpinBox* resolutionBox() const { return m_Resolution; }
  QDoubleSpinBox* inputRangeBox() const { return m_InputRange; }
  QDoubleSpinBox* gainBox() const { return m_Gain; }

signals:
  void edited();

protected:
  void changeEvent(QEvent* event) override;

private:
  InstantPopupCmBx* m_Format;
  QSpinBox* m_Step;
  QSpinBox* m_FileOffset;
  QSpinBox* m_DataOffset;
  QSpinBox* m_MaxPlotSize;
  QDoubleSpinBox* m_SampleRate;
  QSpinBox* m_Resolution;
  QDoubleSpinBox* m_InputRange;
  QDoubleSpinBox* m_Gain;
  QLabel* m_Labels[9];
  QGroupBox* m_Group;
};
