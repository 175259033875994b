// Tick labels of the graph axes in engineering form with a unit prefix
// (" 250 ns", " -1.5 ms", " 500 mV"); the cursor read-outs use the same
// draws, so read-outs and tick labels agree.
#pragma once

#include <QString>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

// A magnitude truncated after three decimals, up to six significant digits.
QString ThreeDecimalText(double value);

class HorizontalScaleDraw : public QwtScaleDraw {
public:
  explicit HorizontalScaleDraw(QString unit);
  ~HorizontalScaleDraw() override;
  QwtText label(double value) const override;
  const QString& Unit() const { return m_Unit; }

private:
  QString m_Unit;
};

class VerticalScaleDraw : public QwtScaleDraw {
public:
  explicit VerticalScaleDraw(QString unit);
  ~VerticalScaleDraw() override;
  QwtText label(double value) const override;
  const QString& Unit() const { return m_Unit; }

private:
  QString m_Unit;
};
