#include "shell/PlotToolSlot.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>
#include <qwt_plot.h>

PlotToolSlot::PlotToolSlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Plot Items List"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_SignalPlot = new QwtPlot(QwtText(tr("Signal")));
  m_SignalPlot->setObjectName(QStringLiteral("Signal"));
  m_DspPlot = new QwtPlot(QwtText(tr("DSP")));
  m_DspPlot->setObjectName(QStringLiteral("DSP"));
  m_PlotItemToolBar = new QToolBar(QStringLiteral("Plot Item Toolbar"), this);
  m_PlotItemToolBar->setObjectName(QStringLiteral("Plot Item Toolbar"));
  m_PlotItemToolBar->addAction(new QAction(QStringLiteral("Plot"), m_PlotItemToolBar));
  m_PlotItemToolBar->hide();
}
