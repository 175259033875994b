// The geometry and window state that a window keeps in its bag: "Left",
// "Top", "Width", "Height" (pixels, inclusive corners) and "Window state".
#pragma once

#include "NotifyHold.h"

#include <Pellory.h>

#include <QRect>

#include <climits>

class CWindowGeometry {
public:
  SPropertyInt m_Left;
  SPropertyInt m_Top;
  SPropertyInt m_Width;
  SPropertyInt m_Height;
  SPropertyEnum m_WindowState;

  // The properties in the main window's order: state first, then the four
  // numbers; minimum sizes as the main window's (0 for sub-windows).
  void Initialize(SBag<ISBag, IBag>& bag, int left, int top, int width, int height, int minWidth, int minHeight,
                  int flags) {
    const QString pixel = QStringLiteral("pixel");
    bag.InitializeProperty(m_WindowState, QStringLiteral("Window state"), 0,
                           {QStringLiteral("Windowed"), QStringLiteral("Minimized"), QStringLiteral("Maximized")},
                           flags);
    bag.InitializeProperty(m_Left, QStringLiteral("Left"), left, INT_MIN, INT_MAX, 1, pixel, flags);
    bag.InitializeProperty(m_Top, QStringLiteral("Top"), top, INT_MIN, INT_MAX, 1, pixel, flags);
    bag.InitializeProperty(m_Width, QStringLiteral("Width"), width, minWidth, INT_MAX, 1, pixel, flags);
    bag.InitializeProperty(m_Height, QStringLiteral("Height"), height, minHeight, INT_MAX, 1, pixel, flags);
  }

  bool IsGeometry(const ISProperty& p) const {
    return &p == &m_Left || &p == &m_Top || &p == &m_Width || &p == &m_Height;
  }

  QRect Rect() { return QRect(m_Left.Value(), m_Top.Value(), m_Width.Value(), m_Height.Value()); }

  // Stores r without echo to the owner; every other observer hears it.
  void Update(const QRect& r, ISNotifyProperty* owner) {
    Quiet(m_Left, r.left(), owner);
    Quiet(m_Top, r.top(), owner);
    Quiet(m_Width, r.right() - r.left() + 1, owner);
    Quiet(m_Height, r.bottom() - r.top() + 1, owner);
  }

  void UpdateState(Qt::WindowStates s, ISNotifyProperty* owner) {
    const QString text = (s & Qt::WindowMinimized)   ? QStringLiteral("Minimized")
                         : (s & Qt::WindowMaximized) ? QStringLiteral("Maximized")
                                                     : QStringLiteral("Windowed");
    NotifyHold mute(m_WindowState, owner);
    m_WindowState.SetValue(text);
  }

  void SetReadOnly(bool on) {
    m_WindowState.SetFlag(FLAG_READONLY, on);
    m_Left.SetFlag(FLAG_READONLY, on);
    m_Top.SetFlag(FLAG_READONLY, on);
    m_Width.SetFlag(FLAG_READONLY, on);
    m_Height.SetFlag(FLAG_READONLY, on);
  }

  static Qt::WindowState StateOf(int index) {
    return index == 1 ? Qt::WindowMinimized : index == 2 ? Qt::WindowMaximized : Qt::WindowNoState;
  }

private:
  static void Quiet(SPropertyInt& p, int v, ISNotifyProperty* owner) {
    NotifyHold mute(p, owner);
    p.SetValue(v);
  }
};
