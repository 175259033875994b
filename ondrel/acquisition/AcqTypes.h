// The acquisition states and modes shared by the controller, its worker and
// every digitizer driver.
#pragma once

enum AcqState {
  AcqStopped = 0,
  AcqLoadingSetup = 1,
  AcqSetupLoaded = 2,
  AcqArming = 3,
  AcqArmed = 4,
  AcqTriggering = 5,
  AcqStreaming = 6,
  AcqTriggered = 7,
  AcqReadingData = 8,
  AcqDataRead = 9,
  AcqStopping = 10,
  AcqError = 11,
};
constexpr int kAcqStateCount = 12;

enum TrigMode { TrigStop = 0, TrigSingle = 1, TrigStart = 2, TrigAuto = 3 };
