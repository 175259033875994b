/*
 * Turns a table of rectangles into a key-to-rectangle map for one diagram and case, and places a
 * bag's properties on the picture frame by looking their keys up in such a map. Each row carries a
 * bit mask of the cases it holds for. m_Rects must be filled before properties are added, as the
 * two placement methods read positions from it.
 */
#include "CBlockDiagram.h"

#include <shell/ShellConstants.h>

#include <QHBoxLayout>

namespace {

struct RectRow {
  DiagramKind kind;
  const char* key;
  unsigned cases;
  QRect rect;
};

// Matches every case from 0 to 31. An identifier outside that range has no bit, so even these rows
// are left out.
constexpr unsigned ANY = ~0u;
constexpr unsigned M1 = DiagramCases::Model(1);
constexpr unsigned M2 = DiagramCases::Model(2);
constexpr unsigned M3 = DiagramCases::Model(3);
constexpr unsigned M4 = DiagramCases::Model(4);
constexpr unsigned M5 = DiagramCases::Model(5);
constexpr unsigned M6 = DiagramCases::Model(6);
constexpr unsigned M7 = DiagramCases::Model(7);
constexpr unsigned M8 = DiagramCases::Model(8);

// The included list expands into rows here; its EVENT_RECT entries expand to nothing.
const RectRow kRows[] = {
#define DIAGRAM_RECT(diagram, key, cases, x, y, w, h) {DiagramKind::diagram, key, cases, QRect(x, y, w, h)},
#define EVENT_RECT(key, cases, x, y, w, h, step)
#include "DiagramRects.def"
};

} // namespace

std::map<QString, QRect> DiagramRects(DiagramKind kind, int caseId) {
  std::map<QString, QRect> rects;
  const unsigned bit = DiagramCases::Model(caseId);
  // Case 3 tests bit 0x8. When two rows share a key the earlier one wins, since emplace does not
  // overwrite, and a rectangle without area becomes a null one.
  for (const RectRow& row : kRows)
    if (row.kind == kind && (row.cases & bit) != 0)
      rects.emplace(QString::fromLatin1(row.key), row.rect.isEmpty() ? QRect() : row.rect);
  return rects;
}

QString ModelName(int model) { return g_ModelMap.key(model); }

CBlockDiagram::CBlockDiagram() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(&m_Frame);
}

// The frame is a member: out of the layout's hands before it is destroyed.
CBlockDiagram::~CBlockDiagram() { m_Frame.setParent(nullptr); }

void CBlockDiagram::AddEveryProperty(ISBag& bag, const Choice& choice) {
  const int n = bag.NumProperties();
  for (int i = 0; i < n; ++i) {
    ISProperty* p = bag.GetProperty(i);
    if (p == nullptr)
      continue;
    const QString key = p->Name();
    // An existing rectangle is kept; an unknown key is added to the map with an empty one.
    const QRect rect = m_Rects.emplace(key, QRect()).first->second;
    const Placement how = choice(*p, key);
    m_Frame.AddProperty(p, rect, how.radio, how.label, how.horizontal);
  }
}

void CBlockDiagram::AddMappedProperties(ISBag& bag, const QString& prefix, const Choice& choice) {
  const int n = bag.NumProperties();
  for (int i = 0; i < n; ++i) {
    ISProperty* p = bag.GetProperty(i);
    if (p == nullptr)
      continue;
    const QString key = prefix + p->Name();
    // find() leaves the map unchanged for keys it lacks.
    auto it = m_Rects.find(key);
    if (it == m_Rects.end())
      continue;
    const Placement how = choice(*p, key);
    m_Frame.AddProperty(p, it->second, how.radio, how.label, how.horizontal);
  }
}
