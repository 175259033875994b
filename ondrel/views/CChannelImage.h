// The channel preview of the setup page: a grid picture framed by a
// channel's voltage window ("Top", "Bottom") and its digitizer's time
// window ("Start", "Stop").
#pragma once

#include <Pellory.h>

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

class CChannelImage : public QWidget, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CChannelImage(const QString& name);
  ~CChannelImage() override;
  CChannelImage(const CChannelImage&) = delete;
  CChannelImage& operator=(const CChannelImage&) = delete;

  void SetBag(ISBag* bag);
  void ReleaseBag();
  // Before the setup tree changes: released first, so the next subject's
  // labels hear no other channel.
  void ClearBag();
  int OnPropertyNotify(ISProperty& property, int reasons) override;

  ISBag* Bag() const { return m_Bag; }
  QLabel& Picture() { return m_Picture; }
  QLabel& TopLabel() { return m_Top; }
  QLabel& BottomLabel() { return m_Bottom; }
  QLabel& StartLabel() { return m_Start; }
  QLabel& StopLabel() { return m_Stop; }

private:
  // The labels' order is their creation order; they go in reverse.
  QLabel m_Picture;
  QLabel m_Top;
  QLabel m_Bottom;
  QLabel m_Start;
  QLabel m_Stop;
  QLabel m_Spacer0;
  QLabel m_Spacer1;
  QLabel m_Spacer2;
  QLabel m_Spacer3;
  QGridLayout m_Layout;
  ISBag* m_Bag = nullptr;
};
