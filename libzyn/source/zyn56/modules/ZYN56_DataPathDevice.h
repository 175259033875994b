// What the ZYN5 and ZYN6 data-path drivers and parsers ask of their device:
// the device classes implement these, tests pass a small stand-in.
#pragma once

class PacketGenModule;

// The barrel shifter's view of which channels it shifts (1-based).
class ZYN5_BarrelShifterQuery {
public:
  virtual ~ZYN5_BarrelShifterQuery() = default;
  virtual bool IsChannelEnabled(unsigned int channel) = 0;
};

class ZYN5_DataPathDevice {
public:
  virtual ~ZYN5_DataPathDevice() = default;
  // 1 is the single-channel mode at the 10 GS/s base rate.
  virtual unsigned int GetNofChannels() = 0;
  virtual unsigned int GetNofProcessingChannels() = 0;
  // A device that keeps the base-rate rule answers false and is not asked
  // for the rate.
  virtual bool OverridesSampleRate() { return false; }
  virtual int GetSampleRate(int /*channel*/, double* /*rate*/) { return 0; }
  // Per-channel timing, 0-based channel, in samples.
  virtual unsigned int GetPretrigger(unsigned int channel) = 0;
  virtual unsigned int GetTriggerDelay(unsigned int channel) = 0;
  virtual unsigned int GetSampleSkip(unsigned int channel) = 0;
  // Null when the firmware has none (no channel is shifted).
  virtual ZYN5_BarrelShifterQuery* BarrelShifter() { return nullptr; }
  // The memory manager's flushes shorten this driver's timeout.
  virtual PacketGenModule* PacketGenerator() = 0;
};

// The ZYN6 device is reached only for its packet generator.
class ZYN6_DataPathDevice {
public:
  virtual ~ZYN6_DataPathDevice() = default;
  virtual PacketGenModule* PacketGenerator() = 0;
};

// The base sample rate rule of the ZYN5 board, when the device keeps it.
inline double Zyn5BaseSampleRate(unsigned int nof_channels) { return nof_channels == 1 ? 10e9 : 5e9; }
inline unsigned int Zyn5TicksPerSample(unsigned int nof_channels) { return nof_channels == 1 ? 4 : 8; }
