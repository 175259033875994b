#include "CHeader.h"

#include <QPushButton>

CHeader::CHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_Digitizers(new QPushButton(tr("Show digitizers"), this)),
      m_Channels(new QPushButton(tr("Show channels"), this)) {
  setFixedHeight(23);
  m_Digitizers->setGeometry(15, 0, 100, 23);
  m_Channels->setGeometry(135, 0, 100, 23);
  setSectionResizeMode(QHeaderView::ResizeToContents);
  setStretchLastSection(true);
}

CHeader::~CHeader() = default;
