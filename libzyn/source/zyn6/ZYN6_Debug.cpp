// The ZYN6 service commands, one row per command number, and the DRAM dump.
#include "zyn56/ZYN56_MemoryDump.h"
#include "zyn6/ZYN6.h"

namespace {

constexpr unsigned int kZyn6DramHighAddress = 0x07FFFFFF;

unsigned int Ok(int result) { return result ? 1u : 0u; }

} // namespace

HWMod_EV10AQ190* ZYN6::DebugAdc(unsigned int number) {
  return number == 1 || number == 2 ? m_adc[number - 1].get() : nullptr;
}

int ZYN6::DebugCmd(unsigned int command, unsigned int a, unsigned int b, unsigned int c, float f, unsigned int* r1,
                   unsigned int* r2, unsigned int* r3) {
  using Run = unsigned int (*)(ZYN6&, const DebugArgs&);
  struct Row {
    unsigned int command;
    Run run;
  };
  // Rows without a result of their own answer 1.
  static const Row kRows[] = {
      {2, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_data_trig->ExttrigToDataMux(x.a == 1)); }},
      {3, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_barrel_shifter->EnableChannel(x.a, x.b == 1)); }},
      {16, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_data_trig->StartCalMeasurement(x.a)); }},
      {17, [](ZYN6& d, const DebugArgs& x) { return x.r1 ? Ok(d.m_data_trig->IsCalMeasurementDone(x.r1)) : 0u; }},
      {18,
       [](ZYN6& d, const DebugArgs& x) { return x.r1 ? Ok(d.m_data_trig->ReadCalMeasurementResult(x.a, x.r1)) : 0u; }},
      {20,
       [](ZYN6& d, const DebugArgs&) {
         return Ok(d.m_data_trig->DisableOutputBuffer(2, false) && d.m_data_trig->Enable10MRefSYNCOut(true));
       }},
      {23, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_adc_interface->Set10MRefPeriod(x.a, x.b)); }},
      {512, [](ZYN6& d, const DebugArgs&) { return Ok(d.m_multi_port_reader->ForceStart()); }},
      {513, [](ZYN6& d, const DebugArgs&) { return Ok(d.m_multi_port_reader->Reset()); }},
      {514, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_multi_port_reader->SetMultiPortAddrs(x.a, x.b)); }},
      {515, [](ZYN6& d, const DebugArgs&) { return Ok(d.SDCardBackupStartBGProcess()); }},
      {768, [](ZYN6& d, const DebugArgs& x) { return Ok(d.SDCardBackupWriteSettings(x.r1, x.a, x.b)); }},
      {769,
       [](ZYN6& d, const DebugArgs&) {
         // The read-back's log shows what the card now holds.
         SDCardConfiguration scratch{};
         if (d.SDCardBackupWriteConfiguration())
           d.SDCardBackupGetConfiguration(&scratch);
         return 1u;
       }},
      {770,
       [](ZYN6& d, const DebugArgs&) {
         bool inserted = false;
         int result = 0;
         for (unsigned int i = 0; i < 3; ++i)
           result = d.m_general_io->GetSDCardInserted(&inserted);
         return Ok(result);
       }},
      {1024, [](ZYN6& d, const DebugArgs& x) { return Ok(d.m_general_io->WriteOnewire(x.a)); }},
      {1025,
       [](ZYN6& d, const DebugArgs& x) {
         unsigned int value = 0;
         d.m_general_io->ReadOnewire(value);
         if (x.r1)
           *x.r1 = value;
         return 1u;
       }},
      {1026, [](ZYN6& d, const DebugArgs&) { return Ok(d.m_general_io->ResetOnewire()); }},
      {4096,
       [](ZYN6& d, const DebugArgs& x) {
         HWMod_EV10AQ190* adc = d.DebugAdc(x.a);
         return adc ? Ok(adc->WriteADCGain(x.b, x.c)) : 0u;
       }},
      {4097,
       [](ZYN6& d, const DebugArgs& x) {
         HWMod_EV10AQ190* adc = d.DebugAdc(x.a);
         return adc ? Ok(adc->WriteADCOffset(x.b, x.c)) : 0u;
       }},
      {4098,
       [](ZYN6& d, const DebugArgs& x) {
         HWMod_EV10AQ190* adc = d.DebugAdc(x.a);
         return adc ? Ok(adc->WriteADCPhase(x.b, x.c)) : 0u;
       }},
      {4099,
       [](ZYN6& d, const DebugArgs& x) {
         HWMod_EV10AQ190* adc = d.DebugAdc(x.a);
         return adc ? Ok(adc->SetImpedanceTrimRegister(x.b)) : 0u;
       }},
      {4100,
       [](ZYN6& d, const DebugArgs& x) {
         return x.r1 && x.r2 ? Ok(d.m_xadc->MeasureADCResistors(x.a, reinterpret_cast<float*>(x.r1),
                                                                reinterpret_cast<float*>(x.r2)))
                             : 0u;
       }},
      {4101, [](ZYN6& d, const DebugArgs&) { return Ok(d.UploadADCCalibration()); }},
      {4102,
       [](ZYN6& d, const DebugArgs& x) {
         HWMod_EV10AQ190* adc = d.DebugAdc(x.a);
         return adc ? Ok(adc->EnableFullBandwidth(x.b != 0)) : 0u;
       }},
      {4660,
       [](ZYN6& d, const DebugArgs& x) {
         for (auto& adc : d.m_adc)
           adc->RegisterRW(0x110, x.a, false, nullptr);
         return 1u;
       }},
      {6144,
       [](ZYN6& d, const DebugArgs&) {
         for (auto& adc : d.m_adc)
           adc->EnableTestPattern(true, 1);
         d.m_adc_interface->InitCal();
         d.m_general_io->PLLSync();
         return 1u;
       }},
      {6145,
       [](ZYN6& d, const DebugArgs& x) {
         if (!x.r1)
           return 0u;
         d.m_adc_interface->DoSnapshot(x.a);
         d.m_adc_interface->ReadSnapshotEstimateDelays(x.r1, false);
         return 1u;
       }},
      {6146,
       [](ZYN6& d, const DebugArgs& x) {
         d.m_adc_interface->SetAllDelays(x.a, x.b);
         return 1u;
       }},
      {6147,
       [](ZYN6& d, const DebugArgs& x) {
         if (!x.r1)
           return 0u;
         d.m_adc_interface->DoSnapshot(x.a);
         d.m_adc_interface->ReadSnapshot(x.r1, false);
         return 1u;
       }},
      {6148,
       [](ZYN6& d, const DebugArgs& x) {
         d.m_lmk->SetSDCLKDelay(x.a == 1 ? 9 : x.a == 2 ? 11 : 7, x.b);
         return 1u;
       }},
      {6149,
       [](ZYN6& d, const DebugArgs& x) {
         if (x.r1)
           *x.r1 = d.m_adc_interface->ReadCalibratedLVDSDelay(x.a, x.b);
         return 1u;
       }},
      {6160,
       [](ZYN6& d, const DebugArgs& x) {
         // A write needs no result word; a read does.
         const bool read = x.f > 0;
         if (read && !x.r1)
           return 0u;
         return Ok(d.m_adc[x.a == 0 ? 0 : 1]->RegisterRW(x.b, x.c, read, x.r1));
       }},
      {6161,
       [](ZYN6& d, const DebugArgs& x) {
         if (x.a == 0)
           return Ok(d.m_adc[0]->SetChannelConfiguration(1) && d.m_adc[1]->SetChannelConfiguration(2));
         if (x.a == 1)
           return Ok(d.m_adc[0]->SetChannelConfiguration(6) && d.m_adc[1]->SetChannelConfiguration(5));
         return 0u;
       }},
      {8192,
       [](ZYN6& d, const DebugArgs& x) {
         // The cache takes bytes within what it holds, or the one right after.
         HWMod_EEPROM* eeprom = x.c != 0 ? static_cast<HWMod_EEPROM*>(d.m_db_eeprom.get()) : d.m_mb_eeprom.get();
         return Ok(eeprom->WriteByteCache(x.a, static_cast<unsigned char>(x.b & 0xFF)));
       }},
      {8193, [](ZYN6& d, const DebugArgs&) { return Ok(d.ParseEEPROM(false)); }},
  };
  const DebugArgs args{a, b, c, f, r1, r2, r3};
  for (const Row& row : kRows)
    if (row.command == command)
      return int(row.run(*this, args));
  return 0;
}

int ZYN6::MemoryDump(unsigned int first_address, unsigned int last_address, unsigned char* data,
                     unsigned int* bytes_written, unsigned int) {
  // A refusal reports no bytes read, whatever the count held before.
  if (bytes_written != nullptr)
    *bytes_written = 0;
  read_gate_scope inside(m_read_gate);
  if (!inside.entered())
    return 0;
  // An armed acquisition writes the memory and owns the read port.
  return zyn56::MemoryDump(*m_mem_manager, m_hwif, *m_logger, kZyn6DramHighAddress, TransferRunning() || m_armed != 0,
                           first_address, last_address, data, bytes_written, &m_read_gate);
}
