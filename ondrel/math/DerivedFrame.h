// The frame of a derived result as its graphs take it up. An operator
// recomputes at every update of its source, mostly into the same frame: only
// a header that differs from the one its last computation left tells the
// graphs to take up a new frame (and to give up the zoom and cursors the
// user set); the same header keeps them.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class DerivedFrame {
public:
  // The next computation counts as a new frame whatever header it leaves.
  void Mark() { m_Marked = true; }

  // After a computation has written its last header into result.
  template <typename Result>
  void Take(Result& result) {
    const Frame now{result.m_NumSamples.Value(),
                    result.m_NumRecords.Value(),
                    {result.m_HorFirstSample.Value(), result.m_HorPerSample.Value(), result.m_FrameHorStart.Value(),
                     result.m_FrameHorStop.Value(), result.m_FrameVerStart.Value(), result.m_FrameVerStop.Value()},
                    result.m_HorizontalUnit.Value(),
                    result.m_VerticalUnit.Value()};
    result.SetChanged(m_Marked || !m_Last || !Same(*m_Last, now));
    m_Last = now;
    m_Marked = false;
  }

private:
  struct Frame {
    int64_t samples;
    int records;
    std::array<double, 6> axes;
    QString horizontalUnit;
    QString verticalUnit;
  };
  static bool Same(const Frame& a, const Frame& b) {
    // A value that is not a number stays the same as itself.
    for (size_t i = 0; i < a.axes.size(); ++i)
      if (!(a.axes[i] == b.axes[i]) && !(a.axes[i] != a.axes[i] && b.axes[i] != b.axes[i]))
        return false;
    return a.samples == b.samples && a.records == b.records && a.horizontalUnit == b.horizontalUnit &&
           a.verticalUnit == b.verticalUnit;
  }

  std::optional<Frame> m_Last;
  bool m_Marked = false;
};
