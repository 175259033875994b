// The small data-path modules of the ZYN5 firmware: pretrigger, sample
// skip, barrel shifter (which channels the stream carries) and digital gain
// and offset.
#pragma once

#include "zyn56/modules/ZYN56_DataPathDevice.h"
#include "zyn56/modules/ZYN56_Module.h"

#include <array>

// Sets how many samples before the trigger each channel keeps. A channel's request depends on its
// parallel sample count and format, so both should be in place before SetPreTrigger.
class ZYN5_PreTrig : public ZYN56_Module {
public:
  ZYN5_PreTrig(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int* parallel_samples);
  int SetPreTrigger(unsigned int channel, unsigned int samples);
  int GetPreTrigger(unsigned int channel, unsigned int* samples) const;
  int SetDataFormat(unsigned int channel, unsigned int format);
  int GetLimit(unsigned int* samples);
  int ResetGlobal();
  int Reset();

private:
  static const unsigned int m_rf_addr[7][2];
  static constexpr unsigned int kChannels = 4;
  unsigned int m_nof_channels = 0;
  // Borrowed from the caller and read at each SetPreTrigger, so it must stay alive.
  unsigned int* m_parallel_samples = nullptr;
  std::array<unsigned int, kChannels> m_pretrigger{};
  // Indexed by the channel number itself, hence the extra element; SetPreTrigger doesn't read slot
  // 0.
  std::array<unsigned int, kChannels + 1> m_format{};
};

// Thins out the samples of a channel by a factor. The parallel sample count decides which factors
// are allowed and how they are encoded.
class ZYN5_SampleSkip : public ZYN56_Module {
public:
  ZYN5_SampleSkip(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int parallel_samples);
  int SetSampleSkip(unsigned int channel, unsigned int factor);
  int GetSampleSkip(unsigned int channel, unsigned int* factor) const;
  int ResetGlobal();
  int Reset();

private:
  static const unsigned int m_rf_addr[15][2];
  static constexpr unsigned int kChannels = 4;
  unsigned int m_nof_channels = 0;
  // One count for all channels, unlike the per-channel arrays of the pretrigger and barrel shifter
  // classes.
  unsigned int m_parallel_samples = 0;
  std::array<unsigned int, kChannels> m_factor{};
};

// Selects the channels in the stream and their optional fixed shift. It also implements the query
// interface, so other code can ask for a channel's state without knowing this class.
class ZYN5_BarrelShifter : public ZYN56_Module, public ZYN5_BarrelShifterQuery {
public:
  ZYN5_BarrelShifter(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int* parallel_samples);
  int EnableChannel(unsigned int channel, bool enable);
  // The flag last written; the register is not read.
  bool IsChannelEnabled(unsigned int channel) override;
  int SetDataFormat(unsigned int channel, unsigned int format);
  int FixedShiftEnable(unsigned int channel, bool enable);
  int SetFixedShiftValue(unsigned int channel, unsigned int shift);
  unsigned int GetShiftReg(unsigned int which);
  int Reset();

private:
  static const unsigned int m_rf_addr[7][2];
  static constexpr unsigned int kChannels = 8;
  // Tests only the configured count. Methods that index m_enabled or pick a register also compare
  // with kChannels, since the count itself isn't limited.
  bool ValidChannel(unsigned int channel) const { return channel >= 1 && channel <= m_nof_channels; }
  unsigned int m_nof_channels = 0;
  unsigned int* m_parallel_samples = nullptr;
  std::array<unsigned char, kChannels> m_enabled{};
};

// Scales and shifts samples digitally. Gain and offset share a register word, so each setter masks
// off the other's half, and the getters read the hardware rather than a cache.
class ZYN5_GainAndOffset : public ZYN56_Module {
public:
  ZYN5_GainAndOffset(GenMod_Register* reg, ZYNTraceLogger* logger);
  int SetParameters(unsigned int channels, unsigned int value);
  // Gives the address after the exchange of channels 2 and 3, so it matches the word that SetGain
  // and SetOffset write.
  unsigned int GetGainOffsetRegisterAddress(unsigned int channel) const { return Address(WordRegister(channel)); }
  int SetGain(unsigned int channel, float gain);
  int GetGain(unsigned int channel, float* gain);
  int SetOffset(unsigned int channel, int offset);
  int GetOffset(unsigned int channel, int* offset);
  int EnableDithering(unsigned int channel, bool enable);
  int SetupUserRange(unsigned int channel, int high, int low);
  int Reset();

private:
  static const unsigned int m_rf_addr[9][2];
  // With one channel the words (and dithering bits) of channels 2 and 3
  // trade places.
  unsigned int Slot(unsigned int channel) const;
  unsigned int WordRegister(unsigned int channel) const;
  unsigned int m_nof_channels = 0;
  unsigned int m_value = 0;
};
