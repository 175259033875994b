// A full acquisition through the exported functions on a simulated ZYN43
// (start, a software trigger per record pair, wait and return of each
// record) beside the bare data path (the transfer object's own wait and
// return over the same simulated firmware) in the same run, both in records
// per second with records of 512 bytes on two channels.
//
// Both sides are fed alike, so that the ratio is the exported path's own
// cost: the firmware fills a record of each channel only for a trigger,
// writes the same sample ramp and metadata, and reads the record length
// from a board register per record; the host triggers by the rising edge of
// a register written through the driver (clear, then strobe) once per
// record pair, and keeps as many pairs triggered ahead as each channel has
// transfer buffers, as an application does that does not wait for a record
// before its next trigger. The bare side writes the edge itself; the
// exported side writes it with ZYN_SWTrig (the device lock and the trigger
// control IP's driver) and the board's trigger logic grants the records.
#include "Gen4Board.h"
#include "Gen4Rig.h"
#include "ZYNApi.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int64_t kSamples = 256, kRecordBytes = 2 * kSamples;
constexpr int kBuffers = 3;
// Where the bare side's simulated board keeps its trigger strobe and the
// record length it reads per record: a page no IP of the rig uses.
constexpr uint32_t kBareTrigger = 0x130000 + 0x0C, kBareRecordLength = 0x130000 + 0x08;

void BM_BareDataPath(benchmark::State& state) {
  zyntest::FakePCIeDriver driver;
  zyn::SetPCIeSystem(&driver);
  ZYNTraceLogger logger{0, 0, 0, "bench", "none"};
  {
    zyntest::Gen4Rig rig(driver, logger, 2);
    ZYNDataTransferParameters p;
    rig.transfer->InitializeDataTransferParameters(p);
    rig.Layout(p, 2, kBuffers, kRecordBytes, kRecordBytes, 64);
    zyntest::SimBoard& b = rig.node->board;
    b.Poke(kBareRecordLength, kSamples);
    zyntest::Gen4Firmware* firmware = rig.firmware.get();
    firmware->record_bytes_of = [&b](int, uint64_t) { return uint64_t{b.Peek(kBareRecordLength)} * 2; };
    firmware->fill_data = [](int c, uint64_t record, uint64_t offset, uint8_t* data, uint64_t bytes) {
      for (uint64_t i = 0; i + 2 <= bytes; i += 2) {
        const int16_t v = zyntest::Gen4Board::RampSample(c, record, (offset + i) / 2);
        std::memcpy(data + i, &v, 2);
      }
    };
    firmware->SetGated(true);
    b.OnWrite(kBareTrigger, [firmware](uint32_t, uint32_t old, uint32_t& value) {
      if ((value & 1) && !(old & 1))
        for (int c = 0; c < 2; ++c)
          firmware->Trigger(c);
    });
    PCIe_linux& pcie = *rig.pcie;
    auto trigger = [&pcie] {
      pcie.WriteRegister(kBareTrigger, 0);
      pcie.WriteRegister(kBareTrigger, 1);
    };
    if (!rig.ok() || rig.transfer->SetDataTransferParameters(p) != 6840 ||
        rig.transfer->StartDataTransfer(zyntest::Gen4Rig::Configuration("SPD-12345")) != 0) {
      state.SkipWithError("setup failed");
    } else {
      rig.firmware->Start();
      for (int k = 1; k < kBuffers; ++k)
        trigger();
      for (auto _ : state) {
        trigger();
        for (int k = 0; k < 2; ++k) {
          int c = -1;
          void* r = nullptr;
          if (rig.transfer->WaitForRecordBuffer(&c, &r, 1000, nullptr) < 0) {
            state.SkipWithError("no record");
            break;
          }
          rig.transfer->ReturnRecordBuffer(c, r);
        }
      }
      state.SetItemsProcessed(2 * state.iterations());
      rig.firmware->Stop();
      rig.transfer->StopDataTransfer();
    }
  }
  zyn::SetPCIeSystem(nullptr);
}

void BM_ExportedAcquisition(benchmark::State& state) {
  zyntest::FakePCIeDriver driver;
  zyn::SetPCIeSystem(&driver);
  {
    zyntest::Gen4BoardProfile profile = zyntest::profiles::Zyn43Board();
    profile.ips.erase(std::remove_if(profile.ips.begin(), profile.ips.end(),
                                     [](const zyntest::Gen4IpRow& r) { return r.module_id == 42; }),
                      profile.ips.end());
    zyntest::Gen4Board board(driver, profile);
    void* cu = CreateZYNControlUnit();
    ZYNInfoListEntry* list = nullptr;
    unsigned count = 0;
    bool ok = ZYNControlUnit_ListDevices(cu, &list, &count) == 1 && ZYNControlUnit_OpenDeviceInterface(cu, 0) == 1 &&
              ZYNControlUnit_SetupDevice(cu, 0) == 1;
    ZYNDataAcquisitionParameters a;
    ZYNDataTransferParameters t;
    ZYNDataReadoutParameters r;
    ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_ACQUISITION, &a) == int(sizeof a);
    for (int c = 0; c < 2; ++c) {
      a.channel[c].record_length = kSamples;
      a.channel[c].nof_records = -1;
      a.channel[c].trigger_source = ZYN_EVENT_SOURCE_SOFTWARE;
    }
    ok = ok && ZYN_SetParameters(cu, 1, &a) == int(sizeof a);
    ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_TRANSFER, &t) == int(sizeof t);
    for (int c = 0; c < 2; ++c) {
      t.channel[c].nof_buffers = kBuffers;
      t.channel[c].record_size = kRecordBytes;
      t.channel[c].record_buffer_size = kRecordBytes;
      t.channel[c].metadata_buffer_size = 64;
      t.channel[c].metadata_enabled = 1;
    }
    ok = ok && ZYN_SetParameters(cu, 1, &t) == int(sizeof t);
    ok = ok && ZYN_InitializeParameters(cu, 1, ZYN_PARAMETER_ID_DATA_READOUT, &r) == int(sizeof r);
    ok = ok && ZYN_SetParameters(cu, 1, &r) == int(sizeof r);
    board.RunTriggeredRecords();
    ok = ok && ZYN_StartDataAcquisition(cu, 1) == 0;
    if (!ok) {
      state.SkipWithError("setup failed");
    } else {
      for (int k = 1; k < kBuffers; ++k)
        ZYN_SWTrig(cu, 1);
      for (auto _ : state) {
        ZYN_SWTrig(cu, 1);
        for (int k = 0; k < 2; ++k) {
          int c = -1;
          void* b = nullptr;
          if (ZYN_WaitForRecordBuffer(cu, 1, &c, &b, 1000, nullptr) < 0) {
            state.SkipWithError("no record");
            break;
          }
          ZYN_ReturnRecordBuffer(cu, 1, c, b);
        }
      }
      state.SetItemsProcessed(2 * state.iterations());
      ZYN_StopDataAcquisition(cu, 1);
    }
    DeleteZYNControlUnit(cu);
  }
  zyn::SetPCIeSystem(nullptr);
}

BENCHMARK(BM_BareDataPath)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ExportedAcquisition)->UseRealTime()->MinTime(1.0);

} // namespace
