// Values the graph classes read from bags and views by name.
#pragma once

#include "CView.h"

#include <QColor>

// 0 when the bag or the property is missing.
inline double DblOf(ISBag* bag, const char* name) {
  ISProperty* p = bag ? bag->GetProperty(QLatin1String(name)) : nullptr;
  return p ? p->ValueDbl() : 0.0;
}

// Empty when the bag or the property is missing.
inline QString TextOf(ISBag* bag, const QString& name) {
  ISProperty* p = bag ? bag->GetProperty(name) : nullptr;
  return p ? p->ValueStr(false) : QString();
}

// The view's "Color"; invalid without a view.
inline QColor ColourOf(CView* view) {
  QColor colour;
  if (view)
    colour.setNamedColor(view->m_Color.Value());
  return colour;
}
