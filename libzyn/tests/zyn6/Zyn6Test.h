// The ZYN6 found through the control unit on its simulated board, with a
// view of the device state the tests check.
#pragma once

#include "../gen7/Gen7DeviceTest.h"
#include "RampRecords.h"
#include "ZYNConstants.h"
#include "Zyn6Board.h"
#include "Zyn6SdCard.h"
#include "zyn6/ZYN6.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyntest {

// Opens a simulated ZYN6 through the control unit as a subclass that lets tests read and set the
// device's internal state. Zyn6Open installs a class hook in SetUp, so the find that follows
// builds a Zyn6Probe, which Device6 hands to the test. The board has to be placed and preset by
// FindZyn6 before a device can be asked for. Zyn6CardOpen does this in its own SetUp and then
// attaches the card model to that board.
class Zyn6Probe : public ZYN6 {
public:
  using ZYN6::ZYN6;
  int ClockSource() const { return m_clock_source; }
  double SampleRate() const { return m_sample_rate; }
  unsigned FirmwareKind() const { return m_firmware_kind; }
  unsigned TransferUnit() const { return m_transfer_unit_bytes; }
  unsigned Parallel() const { return m_parallel_samples; }
  unsigned Factor() const { return m_subchannel_factor; }
  bool SystemMonitorBound() const { return m_xadc->IsInitialized(); }
  bool DataTrigBound() const { return m_data_trig->IsInitialized(); }
  bool BackplaneBound(bool mtca) const { return mtca ? m_mtca_io->IsInitialized() : m_pxie_io->IsInitialized(); }
  const zyn56::GeneralParameters& General() const { return m_general_parameters; }
  HWIF* Transport() const { return m_hwif; }
  unsigned MemoryChunk() const {
    unsigned chunk = 0;
    m_mem_manager->GetChunkSize(&chunk);
    return chunk;
  }
  void SetMemoryChunk(unsigned bytes) { m_mem_manager->SetChunkSize(bytes); }
  void SetPretrigger(unsigned samples) { m_pretrigger[0] = samples; }
  bool CircularMode() const { return m_circular_mode != 0; }
  bool SetReaderRange(uint32_t first, uint32_t last) { return m_multi_port_reader->SetMultiPortAddrs(first, last); }
  // Channels count from 1 here and the arrays from 0, so c must be at least 1: 0 would wrap to a
  // huge index. SetPretrigger above writes element 0, which is channel 1.
  unsigned PretriggerSetting(unsigned c) const { return m_pretrigger[c - 1]; }
  unsigned DelaySetting(unsigned c) const { return m_trigger_delay[c - 1]; }
  unsigned SkipSetting(unsigned c) const { return m_skip_factor[c - 1]; }
  // The result of the call is not looked at; a delay of -1 means that nothing was written.
  long AcquisitionDelay(unsigned c) {
    long delay = -1;
    m_acquisition->GetTriggerDelay(c, delay);
    return delay;
  }
  size_t MainEepromCached() const { return m_mb_eeprom->CachedSize(); }
};

// Ramp records of `samples` samples of each channel in the mask, numbered
// in turn from `record`.
inline Zyn6RecordWriter Zyn6RampRecords(std::shared_ptr<std::atomic<unsigned>> record, unsigned samples) {
  // The counter is captured as a shared pointer, so it lives as long as the writer does. It
  // advances once a call, which gives the channels of one trigger the same record number.
  return [record, samples](uint32_t mask, Gen3StreamWriter& w) {
    const unsigned r = (*record)++;
    std::vector<int16_t> s(samples);
    // Here c counts from 0 with the mask's bits: a mask of 0x5 writes c = 0 and c = 2.
    for (unsigned c = 0; c < 8; ++c)
      if (mask >> c & 1)
        WriteRampRecord(w, c, r, s);
  };
}

class Zyn6Open : public Gen7ControlUnitTest {
protected:
  // The hook has to be in place before FindZyn6, as the device object is created during the find.
  // It returns null for another product or a missing transport.
  void SetUp() override {
    Gen7ControlUnitTest::SetUp();
    zyn::SetDeviceClassHook([](unsigned int product_id, HWIF* transport) -> ZYN* {
      return product_id == ZYN6::kProductId && transport ? new Zyn6Probe(transport) : nullptr;
    });
  }
  void TearDown() override {
    Gen7ControlUnitTest::TearDown();
    zyn::SetDeviceClassHook(nullptr);
  }
  // Place comes first because the preset writes into m_board. Returns the number of devices found,
  // so 1 is success.
  int FindZyn6(const Gen7BoardProfile& profile, const Zyn6Variant& variant) {
    Place(profile);
    PresetZyn6Board(*m_board, variant, m_parts);
    return ZYNControlUnit_FindDevices(m_cu);
  }
  int FindZyn6(const Zyn6Variant& variant = {}) { return FindZyn6(profiles::Zyn6Board(variant), variant); }
  // Null when the device is not a Zyn6Probe, for instance when the hook was not set at the find.
  Zyn6Probe* Device6() { return dynamic_cast<Zyn6Probe*>(static_cast<ZYN*>(ZYNControlUnit_GetZYN(m_cu, 1))); }
  Zyn6BoardParts m_parts;
};

// A ZYN6 with DRAM and an SD card, the card's model in its board.
class Zyn6CardOpen : public Zyn6Open {
protected:
  // A failed ASSERT leaves only this function, with m_card still null; a derived SetUp has to
  // check HasFatalFailure before it goes on.
  void SetUp() override {
    Zyn6Open::SetUp();
    Zyn6Variant v;
    v.dram = true;
    v.sd_card = true;
    ASSERT_EQ(FindZyn6(v), 1) << ErrorLines();
    m_card.reset(new Zyn6SdCard(*m_board));
  }
  void TearDown() override {
    // The card's processor service goes before the board it hooks into.
    if (m_cu)
      DeleteZYNControlUnit(m_cu);
    // Cleared so that the base TearDown does not see a handle to the deleted unit.
    m_cu = nullptr;
    m_card.reset();
    Zyn6Open::TearDown();
  }
  std::unique_ptr<Zyn6SdCard> m_card;
};

} // namespace zyntest
