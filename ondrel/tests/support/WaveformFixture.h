// What the waveform file tests share: a root with a log, a memory manager
// and the format bag under it, a folder of the test's own, results of a
// chosen shape and the bytes of a file.
#pragma once

#include <LogTree.h>

#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <data/IResultContainer.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// A container of one short result, as a channel is.
struct ResultSource : IResultContainer {
  CShortResult result;
  int NumResult() override { return 1; }
  CResult* Result(int) override { return &result; }
};

// The codes of the test results: every value of 16 bits in turn.
inline int16_t TestCode(int64_t i) { return int16_t(uint16_t(i * 7919 + 13)); }

inline std::unique_ptr<ResultSource> MakeSource(int64_t samples, int records,
                                                std::function<int16_t(int64_t)> code = TestCode) {
  auto s = std::make_unique<ResultSource>();
  ResultHeader h;
  h.m_NumSamples = samples;
  h.m_NumRecords = records;
  h.m_VerAtZero = 0.125;
  h.m_VerPerCode = 7.62939453125e-05;
  h.m_HorFirstSample = -2.5e-9;
  h.m_HorPerSample = 1e-9;
  h.m_FrameHorStart = 0;
  h.m_FrameHorStop = 1e-6;
  h.m_FrameVerStart = -2.5;
  h.m_FrameVerStop = 2.5;
  s->result.SetHeader(h);
  std::vector<int16_t>& codes = s->result.Samples();
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = code(int64_t(i));
  return s;
}

template <class Format>
struct WaveformFixture {
  LogTree tree;
  CMemoryManager memories{nullptr};
  Format format;
  QTemporaryDir dir;
  WaveformFixture() {
    tree.Root().InsertObject(&memories, -1);
    tree.Root().InsertObject(&format, -1);
  }
  ~WaveformFixture() {
    tree.Root().RemoveObject(&format);
    tree.Root().RemoveObject(&memories);
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  QByteArray Bytes(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly))
      f.write(bytes);
  }
  CMemory* Memory() { return memories.AddMemory(QStringLiteral("M1")); }
  CShortResult* Loaded() {
    CMemory* m = memories.AddMemory(QStringLiteral("M1"));
    return dynamic_cast<CShortResult*>(m->Result(0));
  }
  QStringList Errors() { return tree.LinesOf(QStringLiteral("DataMgr")); }
};
