// Digitizer drivers on the real driver base for tests: a bare one, and a
// scripted one for tests of the worker and the controller that reports each
// step as the script says and counts what it was asked to do. The counters
// are read by the test thread while the worker runs.
#pragma once

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CZYNWorker.h>
#include <data/CResult.h>
#include <drivers/CZYNDigitizerA.h>
#include <drivers/DriverRegistry.h>
#include <drivers/IZYNDigitizer.h>

#include <QString>

#include <atomic>
#include <map>
#include <memory>

// A driver that only holds its state words.
class BareDriver : public IZYNDigitizer {
public:
  using IZYNDigitizer::IZYNDigitizer;
  void Setup(bool*, bool, bool*) override {}
  void Arm() override {}
  bool WaitForData(int, TriggerTimeout*, bool) override { return true; }
};

struct DriverScript {
  int failStep = 0;  // the step (1, 3, 5 or 8) that fails, 0 none
  int errorCode = 0; // the error word the failed step reports
  bool settle = false;
  // Polls before the records are there; with hold set, none arrive until
  // the test releases the driver.
  int polls = 1;
  std::atomic<bool> hold{false};
  bool blockingUpdates = false; // a blocking result update at every poll
  bool armTimeout = false;      // arms a trigger timeout that has run out
  bool clearRunningOnArm = false;
  bool writeRecords = false; // a ramp into every channel's result at each read
  std::atomic<int> setups{0}, arms{0}, waits{0}, reads{0}, stops{0}, updates{0}, timeouts{0};
  std::atomic<bool> lastRepeatSingle{false};
  std::atomic<bool> lastHardware{true};
};

class TestDriver : public IZYNDigitizer {
public:
  TestDriver(CDigitizer* digitizer, std::shared_ptr<DriverScript> script)
      : IZYNDigitizer(digitizer), m_Script(std::move(script)) {}

  void Setup(bool* settle, bool repeatSingle, bool*) override {
    ++m_Script->setups;
    m_Script->lastRepeatSingle = repeatSingle;
    m_Script->lastHardware = IsHardware();
    if (m_Script->settle)
      *settle = true;
    m_Polls = 0;
    Finish(AcqLoadingSetup, AcqSetupLoaded);
  }
  void Arm() override {
    ++m_Script->arms;
    if (m_Script->clearRunningOnArm)
      if (auto* worker = dynamic_cast<CZYNWorker*>(Parent()))
        worker->ClearRunning();
    Finish(AcqArming, AcqArmed);
  }
  void OnTriggerTimeout() override { ++m_Script->timeouts; }
  bool WaitForData(int, TriggerTimeout* timeout, bool) override {
    ++m_Script->waits;
    if (m_Script->armTimeout && timeout && !timeout->m_WaitStarted) {
      timeout->m_Start = EpochMs() - 1000;
      timeout->m_Timeout = 10;
      timeout->m_TimeoutArmed = timeout->m_WaitStarted = true;
    }
    if (m_Script->blockingUpdates && m_pDigitizer) {
      ++m_Script->updates;
      EmitResultUpdated(m_pDigitizer, true);
    }
    if (m_Script->failStep == AcqTriggering) {
      Finish(AcqTriggering, AcqTriggered);
      return true;
    }
    if (m_Script->hold || ++m_Polls < m_Script->polls)
      return false;
    SetAcqStateWord(AcqTriggered);
    return true;
  }
  void GetMultiRecordDataFromHW() override {
    ++m_Script->reads;
    if (m_Script->writeRecords && m_pDigitizer)
      WriteRecords();
    Finish(AcqReadingData, AcqDataRead);
  }
  void Stop() override { ++m_Script->stops; }

private:
  void WriteRecords() {
    ResultHeader h;
    h.m_NumSamples = 256;
    h.m_NumRecords = 2;
    h.m_VerPerCode = 1e-3;
    h.m_HorPerSample = 1e-9;
    h.m_FrameHorStop = 256e-9;
    std::vector<int16_t> codes(512);
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = int16_t(i + size_t(m_Script->reads));
    for (CChannel* channel : m_pDigitizer->m_vecChannel) {
      CResult* result = channel->Result(0);
      CWriteLocker hold(&result->Lock());
      result->SetData(codes.data(), 0, int64_t(codes.size()) * 2, &h);
    }
  }
  void Finish(int step, int next) {
    if (m_Script->failStep == step) {
      SetErrorStateWord(m_Script->errorCode);
      SetAcqStateWord(AcqError);
    } else {
      SetAcqStateWord(next);
    }
  }

  std::shared_ptr<DriverScript> m_Script;
  int m_Polls = 0;
};

// Installs the test driver as the classic driver for the length of a test;
// each digitizer, by name, follows its own script.
class ScopedTestDrivers {
public:
  ScopedTestDrivers() {
    SetDriverFactory(DriverKind::Classic,
                     [this](CDigitizer* d) -> IZYNDigitizer* { return new TestDriver(d, For(d->Name())); });
  }
  // The program's own classic driver again.
  ~ScopedTestDrivers() {
    SetDriverFactory(DriverKind::Classic, [](CDigitizer* d) -> IZYNDigitizer* { return new CZYNDigitizerA(d); });
  }
  std::shared_ptr<DriverScript> For(const QString& name) {
    auto& s = m_Scripts[name];
    if (!s)
      s = std::make_shared<DriverScript>();
    return s;
  }

private:
  std::map<QString, std::shared_ptr<DriverScript>> m_Scripts;
};
