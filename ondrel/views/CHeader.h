// The hierarchy tree's header: no titles, two buttons that expand the tree
// down to the digitizers or the channels.
#pragma once

#include <QHeaderView>

class QPushButton;

class CHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit CHeader(QWidget* parent);
  ~CHeader() override;

  QPushButton* DigitizerButton() const { return m_Digitizers; }
  QPushButton* ChannelButton() const { return m_Channels; }
  // Where the buttons end, however far the columns are scrolled.
  int ButtonsRight() const;

private:
  QPushButton* m_Digitizers;
  QPushButton* m_Channels;
};
