// Tick labels of the graph axes in engineering form with a unit prefix
// (" 250 ns", " -1.5 ms", " 500 mV"); the cursor read-outs use the same
// draws, so read-outs and tick labels agree.
#pragma once

#include <QString>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

// A magnitude rounded to three decimals, up to six significant digits.
QString ThreeDecimalText(double value);

// The ends of the range are labelled as they are; between them the labels
// are thinned to the space the axis has (every step-th tick keeps its
// label), and a label that would run into an end's is left out (its tick
// stays), so no two labels overlap at any size or zoom.
class EndLabelScaleDraw : public QwtScaleDraw {
public:
  bool LabelShown(const QFont& font, double value) const;
  int LabelStep(const QFont& font) const;

protected:
  void drawLabel(QPainter* painter, double value) const override;
};

class HorizontalScaleDraw : public EndLabelScaleDraw {
public:
  explicit HorizontalScaleDraw(QString unit);
  ~HorizontalScaleDraw() override;
  QwtText label(double value) const override;
  const QString& Unit() const { return m_Unit; }

private:
  QString m_Unit;
};

class VerticalScaleDraw : public EndLabelScaleDraw {
public:
  explicit VerticalScaleDraw(QString unit);
  ~VerticalScaleDraw() override;
  QwtText label(double value) const override;
  const QString& Unit() const { return m_Unit; }

private:
  QString m_Unit;
};

// The unit a graph axis's draw labels in; empty for any other draw.
QString DrawUnit(const QwtScaleDraw* draw);
