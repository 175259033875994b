// Record-path modules of the ZYN5 firmware: the record segmenter, the frame
// generator and padding of the pulse-detection firmware, and the data switch
// (also in the ZYN6 firmware) with the ZYN6 multi-port reader.
#pragma once

#include "GenericModules/GenMod_MappedFrame.h"
#include "zyn56/modules/ZYN56_DataPathDevice.h"

#include <cstdint>

// Common to these drivers: messages with the operation's name, and an Init
// whose refused version records no error code (the reader's does).
class ZYN5_RecordPathModule : public GenMod_MappedFrame {
protected:
  // Protected, so only the drivers derived from this class can be created; the frame info and
  // register map they pass go straight on to GenMod_MappedFrame.
  ZYN5_RecordPathModule(GenMod_Register* reg, ZYNTraceLogger* logger, const genmod::FrameInfo& info, RegisterTable map,
                        unsigned int rows)
      : GenMod_MappedFrame(reg, logger, info, map, rows) {}
  int InitQuiet(unsigned int base_address);
  // The format attribute counts the implicit this as argument 1, so the format string is 5 and its
  // values start at 6. Both numbers have to move when a parameter is added before format.
  void Log(unsigned int level, const char* function, int line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // Writes the bit low, high, low, so the register sees a full pulse even when the bit was already
  // set. The && stops at the first write that fails and gives 0; if that is the last write, the
  // bit may stay high.
  int Strobe(unsigned int reg, unsigned int bit) {
    return WriteBit(reg, bit, false) && WriteBit(reg, bit, true) && WriteBit(reg, bit, false);
  }
};

class ZYN5_RecordSegmenter : public ZYN5_RecordPathModule {
public:
  ZYN5_RecordSegmenter(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int nof_channels, unsigned int parallel_samples);
  int ValidateChannel(unsigned int channel);
  int ValidateInit();
  int SelectChannel(unsigned int channel);
  int Reset();
  int ResetDebugCounters();
  int Enable(unsigned int channel, bool enable);
  int WriteTableEntry(unsigned int channel, unsigned int address, unsigned int segment, unsigned int gap);
  int WriteTableLastEntry(unsigned int channel, unsigned int address);
  int Setup(unsigned int channel, const unsigned int* segments, const unsigned int* gaps, unsigned int count);
  int LogDebugCounters(unsigned int channel);
  // This getter and the three below answer from members without touching the hardware, and give 0
  // until those members have been filled.
  unsigned int MaxGapLength() const { return m_max_gap; }
  unsigned int MaxSegmentLength() const { return m_max_segment; }
  unsigned int TableSize() const { return m_table_size; }
  unsigned int FirmwareChannels() const { return m_firmware_channels; }

private:
  unsigned int m_max_gap = 0, m_max_segment = 0, m_table_size = 0, m_firmware_channels = 0;
  unsigned int m_nof_channels = 0, m_parallel = 0;
};

class ZYN5_FrameGen : public ZYN5_RecordPathModule {
public:
  ZYN5_FrameGen(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  // The caller's array stays in use.
  int SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples);
  int Reset();
  int ResetDebugCounters();
  int Arm();
  int Disarm();
  int Setup(unsigned int mode, unsigned int length, unsigned int count, unsigned int parameter, unsigned int channel);
  void LogDebugCounters();

private:
  int ArmBits(bool on);
  unsigned int m_nof_channels = 0;
  // Borrowed from the SetParameters caller and null before that call. The array has to outlive its
  // use here, and later changes to its contents are seen by this driver.
  const unsigned int* m_parallel = nullptr;
  unsigned int m_arm_offset = 0;
};

class ZYN5_PDPadding : public ZYN5_RecordPathModule {
public:
  ZYN5_PDPadding(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Init(unsigned int base_address) override;
  int SetParameters(unsigned int nof_channels, const unsigned int* parallel_samples);
  int SetMinimumFrameLength(unsigned int channel, unsigned int length);

private:
  unsigned int m_nof_channels = 0;
  // A plain pointer like the frame generator's: the class declares no destructor that would free
  // it, so the array stays the caller's.
  const unsigned int* m_parallel = nullptr;
};

// Routes the outgoing stream to one of three host interfaces (0 USB 3,
// 1 PCIe, 2 Ethernet).
class DataSwitchModule : public ZYN5_RecordPathModule {
public:
  int Init(unsigned int base_address) override;
  int SetSource(unsigned int source);

protected:
  // Protected: a switch is created as one of the two derived classes, which share this Init and
  // SetSource and differ only in the device type they hold.
  DataSwitchModule(GenMod_Register* reg, ZYNTraceLogger* logger);
};

class ZYN5_DataSwitch : public DataSwitchModule {
public:
  ZYN5_DataSwitch(ZYN5_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
      : DataSwitchModule(reg, logger), m_device(device) {}

private:
  // Not owned: the pointer comes from the creator, and destroying the switch leaves the device
  // alone.
  [[maybe_unused]] ZYN5_DataPathDevice* m_device;
};

class ZYN6_DataSwitch : public DataSwitchModule {
public:
  ZYN6_DataSwitch(ZYN6_DataPathDevice* device, GenMod_Register* reg, ZYNTraceLogger* logger)
      : DataSwitchModule(reg, logger), m_device(device) {}

private:
  [[maybe_unused]] ZYN6_DataPathDevice* m_device;
};

// Declares no Init of its own, unlike the drivers above, so the inherited one runs.
// ZYN6::HasFeature takes this driver's initialized state as the answer for "SDCardBackup".
class ZYN6_MultiPortReader : public ZYN5_RecordPathModule {
public:
  ZYN6_MultiPortReader(GenMod_Register* reg, ZYNTraceLogger* logger);
  int Enable(bool on);
  int EnableAutomaticStart(bool on);
  int Reset();
  int ResetOverflowStatus();
  int ForceStart();
  int SetMultiPortAddrs(uint32_t first, uint32_t last);
  // Returns no status, so a caller cannot tell a range that was never set from one set to 0 and 0.
  void GetMultiPortAddrs(uint32_t* first, uint32_t* last) const;
  int GetStatus(uint32_t* status);
  int GetAvailWords(uint32_t* words);

private:
  uint32_t m_first = 0, m_last = 0;
};
