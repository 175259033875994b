// A full acquisition through the exported functions on a simulated ZYN43
// (start, a software trigger per record pair, wait and return of each
// record) beside the bare data path's delivery (the transfer object over the
// same simulated firmware, free-running) in the same run, both in records
// per second with records of 512 bytes on two channels.
#include "Gen4Board.h"
#include "Gen4Rig.h"
#include "ZYNApi.h"
#include "hwif/PCIe_linux.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int64_t kSamples = 256, kRecordBytes = 2 * kSamples;

void BM_BareDataPath(benchmark::State& state) {
  zyntest::FakePCIeDriver driver;
  zyn::SetPCIeSystem(&driver);
  ZYNTraceLogger logger{0, 0, 0, "bench", "none"};
  {
    zyntest::Gen4Rig rig(driver, logger, 2);
    ZYNDataTransferParameters p;
    rig.transfer->InitializeDataTransferParameters(p);
    rig.Layout(p, 2, 3, kRecordBytes, kRecordBytes, 64);
    if (!rig.ok() || rig.transfer->SetDataTransferParameters(p) != 6840 ||
        rig.transfer->StartDataTransfer(zyntest::Gen4Rig::Configuration("SPD-12345")) != 0) {
      state.SkipWithError("setup failed");
    } else {
      rig.firmware->Start();
      for (auto _ : state) {
        int c = -1;
        void* b = nullptr;
        if (rig.transfer->WaitForRecordBuffer(&c, &b, 1000, nullptr) < 0) {
          state.SkipWithError("no record");
          break;
        }
        rig.transfer->ReturnRecordBuffer(c, b);
      }
      state.SetItemsProcessed(state.iterations());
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
      t.channel[c].nof_buffers = 3;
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
