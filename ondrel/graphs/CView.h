// One plotted source of a graph window: its path in the bag tree and the
// presentation of its curve (shown, colour, record, frame, vertical centre).
// Draws nothing; the graph list and the plot observe its properties.
#pragma once

#include <Pellory.h>
#include <QObject>

#include <cstdint>
#include <memory>

class CResult;

class CView : public QObject, public SBag<ISBag, IBag> {
  Q_OBJECT
public:
  explicit CView(QString name);
  ~CView() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  // "Short path", and ": " with the source channel's "Name" when it has one.
  QString GetDisplayName();
  static QString MakeShortPath(const QString& path);
  // The view's curve is drawn from this result now: it is the one the view
  // is registered with as a consumer (none: with no result).
  void FollowResult(CResult* result);
  // The units of the frame and the vertical centre; an empty one is kept.
  void SetFrameUnits(const QString& horizontal, const QString& vertical);

  SPropertyStr m_SourcePath;
  SPropertyStr m_ShortPath;
  SPropertyBool m_Enable;
  SPropertyStr m_Color;
  SPropertyInt m_RecordIndex;
  SPropertyDbl m_FrameHorStop;
  SPropertyDbl m_FrameHorStart;
  SPropertyDbl m_FrameVerStop;
  SPropertyDbl m_FrameVerStart;
  SPropertyDbl m_VerticalCenter;

signals:
  void SigChannelNameChanged();

private:
  void BindSource();
  ISBag* Lookup(const QString& path);
  // The bound channel name, or null once its channel is no longer at the
  // source path (the property went with it and is not touched again).
  ISPropertyStr* ChannelName();
  uint64_t ConsumerKey() const;
  void WithdrawFromResult();

  ISBag* m_Root = nullptr;
  // The result the view registered with, held while alive: at teardown the
  // tree it was found in may be gone already.
  CResult* m_Result = nullptr;
  std::weak_ptr<const void> m_ResultLifetime;
  ISPropertyStr* m_ChannelName = nullptr;
};
