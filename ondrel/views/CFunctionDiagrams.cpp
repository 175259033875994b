/*
 * Sets up the frame of each block diagram from a bag: a table of rectangles goes into m_Rects, a
 * background picture into m_Frame, and the bag's properties are then added over them. Most
 * diagrams choose the table and picture by the model number read from the bag's concrete class,
 * with 0 standing in when the bag is null or of another class. Port, function and event source
 * diagrams add the properties of the bag's children instead, under keys that begin with the
 * child's name. The event source builds its rectangles from a table in this file, because their
 * number follows the channel count.
 */
#include "CFunctionDiagrams.h"

#include <acquisition/CChannel.h>
#include <acquisition/CChannelTrigger.h>
#include <acquisition/CClock.h>
#include <acquisition/CEventSource.h>
#include <acquisition/CUserLogicFilter.h>
#include <shell/ShellConstants.h>

namespace {

const QString kResources = QStringLiteral(":/Resources/");

// One rectangle of the event source diagram. The field cases says when the row applies, and step
// is the distance in pixels between the copies made for successive channels.
struct EventRow {
  const char* key;
  int cases;
  QRect rect;
  int step;
};
// A row marked ALWAYS applies to any source, ONE to a single channel and MANY to two or more; EACH
// is repeated once per channel.
constexpr int ALWAYS = 0;
constexpr int ONE = DiagramCases::kOneChannel;
constexpr int MANY = DiagramCases::kManyChannels;
constexpr int EACH = -1;
// DIAGRAM_RECT expands to nothing here, so the shared list leaves its EVENT_RECT rows alone in
// this table.
const EventRow kEventRows[] = {
#define DIAGRAM_RECT(diagram, key, cases, x, y, w, h)
#define EVENT_RECT(key, cases, x, y, w, h, step) {key, cases, QRect(x, y, w, h), step},
#include "DiagramRects.def"
};

} // namespace

void CChannelDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  auto* channel = dynamic_cast<CChannel*>(bag);
  int model = channel ? channel->m_iModel : 0;
  ISBag* digitizer = bag ? bag->Parent() : nullptr;
  // The count is read at setup, and the test for a null digitizer has to stay ahead of it.
  if (model == 1 && digitizer && digitizer->GetInt(QStringLiteral("Num active channel")) == 1)
    model = DiagramCases::kOneActiveZYN5DC;
  m_Rects = DiagramRects(DiagramKind::Channel, model);
  const bool zynb = model == 7 || model == 8;
  m_Frame.SetImage(kResources +
                   (zynb ? QStringLiteral("ChannelDiagramZYNB.jpg") : QStringLiteral("ChannelDiagram.jpg")));
  if (bag)
    AddEveryProperty(*bag, &CBlockDiagram::Labelled);
}

void CClockDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  auto* clock = dynamic_cast<CClock*>(bag);
  const int model = clock ? clock->m_ModelNumber : 0;
  // Model 7 gets the height but no table, picture or properties.
  if (model == 7)
    return;
  m_Rects = DiagramRects(DiagramKind::Clock, model);
  m_Frame.SetImage(g_ClockDiagramImage + ModelName(model) + QStringLiteral(".jpg"));
  if (bag)
    AddEveryProperty(*bag, [](ISProperty&, const QString& key) {
      // These three choices show as radio buttons; other properties take the default placement.
      const bool radio =
          key == QLatin1String("Source") || key == QLatin1String("Reference") || key == QLatin1String("Input");
      return radio ? Radio() : Placement();
    });
}

void CDBSDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  m_Rects = DiagramRects(DiagramKind::DBS, 0);
  m_Frame.SetImage(g_DBSDiagramImage);
  if (bag)
    AddEveryProperty(*bag, &CBlockDiagram::Labelled);
}

void CUserLogicFilterDiagram::Setup(ISBag* bag) {
  auto* filter = dynamic_cast<CUserLogicFilter*>(bag);
  const int model = filter ? filter->m_iModel : 0;
  // Here model 7 leaves before even the height is set.
  if (model == 7)
    return;
  m_Frame.setFixedHeight(720);
  m_Rects = DiagramRects(DiagramKind::UserLogicFilter, model);
  m_Frame.SetImage(g_UserLogicFilterDiagramImage);
  if (bag)
    AddEveryProperty(*bag, [](ISProperty& p, const QString& key) {
      Placement how;
      // Two keys show as radio buttons, properties of type 5 go without a label, and a key that
      // contains ")h" is laid out horizontally.
      how.radio = key == QLatin1String("User logic") || key == QLatin1String("FIR filter");
      how.label = p.Type() != 5;
      how.horizontal = key.contains(QLatin1String(")h"));
      return how;
    });
}

void CChannelTriggerDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  auto* trigger = dynamic_cast<CChannelTrigger*>(bag);
  const int model = trigger ? trigger->m_iModel : 0;
  m_Rects = DiagramRects(DiagramKind::ChannelTrigger, model);
  m_Frame.SetImage(g_ChannelTriggerDiagramImage + ModelName(model) + QStringLiteral(".jpg"));
  if (bag)
    AddMappedProperties(*bag, QString(), [](ISProperty&, const QString& key) {
      return key == QLatin1String("Event selection") ? Radio() : Placement();
    });
}

void COutputPortDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  m_Rects = DiagramRects(DiagramKind::OutputPort, 0);
  m_Frame.SetImage(g_PortDiagramImage + QStringLiteral(".jpg"));
  // The port's name and a dot go in front of the key, which keeps properties of the same name on
  // different ports apart.
  for (int i = 0; bag && i < bag->NumObjects(); ++i)
    if (ISBag* port = bag->Object(i))
      AddMappedProperties(*port, port->Name() + QLatin1Char('.'), &CBlockDiagram::Labelled);
}

void CFunctionsDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(720);
  m_Rects = DiagramRects(DiagramKind::Functions, 0);
  m_Frame.SetImage(g_FunctionsDiagramImage + QStringLiteral(".jpg"));
  for (int i = 0; bag && i < bag->NumObjects(); ++i)
    if (ISBag* function = bag->Object(i))
      AddMappedProperties(*function, function->Name() + QLatin1Char('.'), &CBlockDiagram::Labelled);
}

void CEventSourceDiagram::Setup(ISBag* bag) {
  m_Frame.setFixedHeight(1000);
  auto* source = dynamic_cast<CEventSource*>(bag);
  const int n = source ? source->m_iChannels : 0;
  FillRects(n, source ? source->m_vecChannelNames : std::vector<QString>());
  // The file name joins model and channel count, so four channels end in "_4.jpg". Without a
  // source the count is 0.
  m_Frame.SetImage(g_EventSourceDiagramImage + (source ? source->m_strModel : QString()) + QLatin1Char('_') +
                   QString::number(n) + QStringLiteral(".jpg"));
  // The separator here is a space, not the dot used for ports and functions.
  for (int i = 0; bag && i < bag->NumObjects(); ++i)
    if (ISBag* child = bag->Object(i))
      AddMappedProperties(*child, child->Name() + QLatin1Char(' '), &CBlockDiagram::Labelled);
}

// Rebuilds m_Rects for the given channel count. With 2 channels and a step of 30, an EACH row
// yields two entries, the second 30 pixels below the first, each keyed by its channel's name.
void CEventSourceDiagram::FillRects(int channels, const std::vector<QString>& names) {
  m_Rects.clear();
  // Zero channels also gives ONE, hence the test for at least one channel below.
  const int count = channels > 1 ? MANY : ONE;
  for (const EventRow& row : kEventRows) {
    const QString key = QString::fromLatin1(row.key);
    if (row.cases == ALWAYS)
      m_Rects.emplace(key, row.rect);
    else if (channels >= 1 && row.cases == count)
      m_Rects.emplace(key, row.rect);
    else if (row.cases == EACH)
      for (int i = 0; i < channels; ++i)
        m_Rects.emplace(key.arg(CEventSource::ChannelName(names, i + 1)), row.rect.translated(0, row.step * i));
  }
}
