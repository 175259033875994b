#include "CHeader.h"

#include <QPushButton>

CHeader::CHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_Digitizers(new QPushButton(tr("Show digitizers"), viewport())),
      m_Channels(new QPushButton(tr("Show channels"), viewport())) {
  // On the viewport the buttons scroll with the columns: a tree narrower
  // than them shows the second one by scrolling, not cut for good.
  setFixedHeight(23);
  m_Digitizers->setGeometry(15, 0, 100, 23);
  m_Channels->setGeometry(135, 0, 100, 23);
  // Both columns take their contents' width: a stretched last column got
  // what the names left over and cut the status ("S..."); a wider tree
  // scrolls instead.
  setSectionResizeMode(QHeaderView::ResizeToContents);
  setStretchLastSection(false);
}

CHeader::~CHeader() = default;

int CHeader::ButtonsRight() const { return m_Channels->x() + offset() + m_Channels->width(); }
