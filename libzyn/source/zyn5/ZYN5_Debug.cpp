// The ZYN5 service commands: one row per command number, each a low-level
// action on a firmware module, a board chip or the transport.
#include "GenericModules/GenMod_Result.h"
#include "ZYNClock.h"
#include "zyn5/ZYN5.h"

#include <cstring>
#include <string>

namespace {

// Failure value of commands 32, 33 and 1537, where most rows give 0. Command 1537 returns a
// register's content, for which 0 is a valid answer, so failure needs another value. Through
// DebugCmd's int return it reaches the caller as -1, and kCheckFailed as -2.
constexpr unsigned int kFailed = 0xFFFFFFFF;
constexpr unsigned int kCheckFailed = 0xFFFFFFFE;
constexpr unsigned int kCmdCurrentMonitor = 772;
constexpr unsigned int kCurrentSamples = 100;
constexpr size_t kMaxFolderLength = 4096;
constexpr unsigned int kDebugTransferBufferBytes = 1024;

// Folds a module's result to 1 or 0; every nonzero value counts as success. Transport results
// follow their own convention and go through zyn::HwifSucceeded instead.
unsigned int Ok(int result) { return result ? 1u : 0u; }

// A float handed back through an unsigned word.
unsigned int Bits(float value) {
  // The bit pattern is copied, not the value: 1.0f comes out as 0x3F800000, and the caller has to
  // copy the word back into a float to read it.
  unsigned int word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Element i of a caller's array of 64-bit words held in unsigned words.
uint64_t Word64(const unsigned int* words, unsigned int i) {
  // Element i occupies words 2i and 2i+1, so element 1 starts at words[2]. It is copied with
  // memcpy because an array of unsigned words need not be aligned for a 64-bit access, and reading
  // it through a cast pointer would break the aliasing rules.
  uint64_t value = 0;
  std::memcpy(&value, words + 2 * size_t(i), sizeof value);
  return value;
}

// Turns a reading into whole hundredths, cut toward zero: 1.239 gives 123. Negative readings come
// back as the unsigned form of a negative int, and a failed reading gives 0, so the caller needs
// the command's return value to tell it from a true zero.
unsigned int Hundredths(bool ok, float value) {
  if (!ok)
    return 0;
  const double scaled = double(value) * 100.0;
  // The limits are tested before the cast because converting an out-of-range double to int is
  // undefined. A value of 3e7 scales to 3e9 and is held at 0x7FFFFFFF. The work is done in double
  // because a float cannot represent 2147483647 exactly.
  return scaled >= 2147483647.0 ? 0x7FFFFFFFu : scaled <= -2147483648.0 ? 0x80000000u : unsigned(int(scaled));
}

} // namespace

// Looks the command up in a table and returns what its row returns. What a, b, c, f and the
// pointers mean, and how many words a pointer must cover, depends on the row. An unknown command
// returns 0, which looks the same as a failure in most rows.
int ZYN5::DebugCmd(unsigned int command, unsigned int a, unsigned int b, unsigned int c, float f, unsigned int* r1,
                   unsigned int* r2, unsigned int* r3) {
  using Run = unsigned int (*)(ZYN5&, const DebugArgs&);
  struct Row {
    unsigned int command;
    Run run;
  };
  // The lambdas capture nothing, so that they convert to the plain function pointer Run; the
  // device is passed in as d instead. The search stops at the first match, so a second row with
  // the same number would never run.
  static const Row kRows[] = {
      {0, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_data_trig->ResetTriggerIO(int(x.a))); }},
      {1, [](ZYN5& d, const DebugArgs& x) {
         return Ok(d.m_data_trig->WriteTriggerIdelayValue(int(x.a), int(x.b), x.f));
       }},
      {2, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_data_trig->ExttrigToDataMux(x.a == 1)); }},
      {3, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_barrel_shifter->EnableChannel(x.a, x.b == 1)); }},
      {4, [](ZYN5& d, const DebugArgs& x) {
         return x.r1 ? Ok(d.m_data_trig->ReadTriggerIdelayTap(int(x.a), int(x.b), x.r1)) : 0u;
       }},
      {5, [](ZYN5& d, const DebugArgs& x) {
         return Ok(d.m_data_trig->WriteTriggerIdelayTap(int(x.a), int(x.b), x.c));
       }},
      {6, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_data_trig->Enable50psMode(x.a == 1)); }},
      {7, [](ZYN5& d, const DebugArgs& x) {
         // The answer is in r1 only; the return value is 1 whether or not the mode is supported.
         if (x.r1)
           *x.r1 = d.m_data_trig->Supports50psMode() ? 1 : 0;
         return 1u;
       }},
      {8, [](ZYN5& d, const DebugArgs& x) { return d.DebugCurrentSamples(x.a, x.r1); }},
      {9, [](ZYN5& d, const DebugArgs&) { return Ok(d.SendProcessorCommand(kCmdCurrentMonitor, 0, 0, 1u)); }},
      {16, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_data_trig->StartCalMeasurement(x.a)); }},
      {17, [](ZYN5& d, const DebugArgs& x) {
         return x.r1 ? Ok(d.m_data_trig->IsCalMeasurementDone(x.r1)) : 0u;
       }},
      {18, [](ZYN5& d, const DebugArgs& x) {
         return x.r1 ? Ok(d.m_data_trig->ReadCalMeasurementResult(x.a, x.r1)) : 0u;
       }},
      {20, [](ZYN5& d, const DebugArgs& x) { return Ok(d.DisableMbTempMonitoring(int(x.a))); }},
      {21, [](ZYN5& d, const DebugArgs& x) { return d.DebugVcmVoltages(x.r1, x.r2); }},
      {32, [](ZYN5& d, const DebugArgs&) {
         // The reset is set and then released; the release is attempted only if setting it
         // succeeded.
         return d.m_mem_manager->ResetDram(true) && d.m_mem_manager->ResetDram(false) ? 1u : kFailed;
       }},
      {33, [](ZYN5& d, const DebugArgs& x) {
         // Three outcomes: 1 when the bank has finished, kFailed when it was asked and has not,
         // kCheckFailed when the question itself failed.
         unsigned int done = 0;
         if (!d.m_mem_manager->CheckDramInitDone(x.a, x.b != 0, &done))
           return kCheckFailed;
         return done != 0 ? 1u : kFailed;
       }},
      {48, [](ZYN5& d, const DebugArgs& x) { return d.DebugEyeScan(x.a, x.b, x.r1); }},
      {64, [](ZYN5& d, const DebugArgs& x) { return d.DebugClockDelays(x.a, x.b); }},
      {65, [](ZYN5& d, const DebugArgs& x) { return Ok(d.SetupTriggerIdelays(x.f)); }},
      {66, [](ZYN5& d, const DebugArgs& x) {
         if (d.m_eco4710_hardware)
           return 0u;
         // The MTCA board's relays are wired the other way round.
         const bool mtca = d.IsMTCADevice() != 0;
         // The two relays take opposite levels for the same argument. With a = 1 and b = 1, relay
         // 1 gets true and relay 2 false; on an MTCA device relay 1 gets false and relay 2 true.
         return Ok(d.m_general_io->SetFrontendRelay(1, mtca ? x.a == 0 : x.a != 0) &&
                   d.m_general_io->SetFrontendRelay(2, mtca ? x.b != 0 : x.b == 0));
       }},
      {256, [](ZYN5& d, const DebugArgs& x) { return d.DebugAdcClockDelay(x.a, x.b, false); }},
      {257, [](ZYN5& d, const DebugArgs& x) { return d.DebugAdcClockDelay(x.a, x.b, true); }},
      {261, [](ZYN5& d, const DebugArgs& x) {
         // Writes the same value to each ADC that has a driver and skips an empty slot. The write
         // results are not passed on, so 1 means only that the command ran.
         for (unsigned int i = 0; i < 2; ++i)
           if (HWMod_ADC* adc = d.Adc(i))
             adc->RegisterRW(0x1910, x.a, false, nullptr);
         return 1u;
       }},
      {262, [](ZYN5& d, const DebugArgs& x) {
         // The ADC index counts from 0 here, while command 64 counts its ADCs from 1.
         HWMod_ADC* adc = x.a <= 1 ? d.Adc(x.a) : nullptr;
         return adc ? Ok(adc->RegisterRW(x.b, x.c, false, nullptr)) : 0u;
       }},
      {263, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_hmc7044->PLLReg(x.a, x.b, false, nullptr)); }},
      {264, [](ZYN5& d, const DebugArgs& x) {
         // c chooses the direction: 0 writes b to register a as command 263 does, anything else
         // reads the register into r1. The pointer is required in both cases.
         return x.r1 ? Ok(d.m_hmc7044->PLLReg(x.a, x.b, x.c != 0, x.r1)) : 0u;
       }},
      {265, [](ZYN5& d, const DebugArgs& x) {
         return d.m_eco4710_hardware ? Ok(d.m_lmk0482x->AllowOSCinDoubler(x.a == 1)) : 0u;
       }},
      {266, [](ZYN5& d, const DebugArgs& x) {
         return d.m_eco4710_hardware ? Ok(d.m_lmk0482x->OverrideRegisterDefault(int(x.a), int(x.b))) : 0u;
       }},
      {267, [](ZYN5& d, const DebugArgs& x) {
         if (!d.m_eco4710_hardware || !x.r1)
           return 0u;
         int value = 0;
         // r1 is written even when the read fails, so the return value has to be checked before
         // the word is used.
         const int result = d.m_lmk0482x->Read(int(x.a), &value);
         *x.r1 = unsigned(value);
         return Ok(result);
       }},
      {268, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_gpio_expander->PowerUpAdc(x.a != 0)); }},
      {269, [](ZYN5& d, const DebugArgs& x) {
         if (!x.r1 || !d.m_xadc->MeasureADCTemperatureDiodeVoltage(true))
           return 0u;
         float volts = 0;
         // Any a other than 1 selects the second ADC. The voltage goes out as float bits, not as a
         // number.
         if (!d.m_xadc->MeasureSupplyVoltage(std::string(x.a == 1 ? "ADC1 temp" : "ADC2 temp"), &volts))
           return 0u;
         *x.r1 = Bits(volts);
         return Ok(d.m_xadc->MeasureADCTemperatureDiodeVoltage(false));
       }},
      {271, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_dacx0508->SetCode16b(5, x.a)); }},
      {272, [](ZYN5& d, const DebugArgs&) { return Ok(d.m_lmk0482x->RelaxVCORequirements()); }},
      {512, [](ZYN5& d, const DebugArgs& x) {
         if (!x.r1 || !x.r2)
           return 0u;
         d.m_ethernet10g->GetUDPIPStatus(x.r1, x.r2);
         return 1u;
       }},
      {513, [](ZYN5& d, const DebugArgs&) {
         d.m_ethernet10g->Reset();
         zyn::clock().SleepMs(100);
         // Cleared after the reset and the pause, so that the status logged next does not carry
         // over bits latched before this point.
         d.m_ethernet10g->ClearStickyStatusBits();
         d.m_ethernet10g->LogStatus();
         return 1u;
       }},
      {516, [](ZYN5& d, const DebugArgs&) {
         d.m_ethernet10g->ResetDebugCounters();
         return 1u;
       }},
      {768, [](ZYN5& d, const DebugArgs&) {
         d.m_record_segmenter->LogDebugCounters(1);
         d.m_mvr->LogDebugCounters();
         return 1u;
       }},
      {769, [](ZYN5& d, const DebugArgs&) {
         d.m_mvr->LogRegisters();
         return 1u;
       }},
      {1024, [](ZYN5& d, const DebugArgs&) {
         d.m_frame_gen->LogDebugCounters();
         return 1u;
       }},
      {1025, [](ZYN5& d, const DebugArgs&) {
         d.m_frame_gen->ResetDebugCounters();
         return 1u;
       }},
      {1026, [](ZYN5& d, const DebugArgs&) {
         d.m_level_trig->LogRegisters(0, 0xFFFFFFFF);
         d.m_data_trig->LogRegisters(0, 0xFFFFFFFF);
         d.m_frame_gen->LogRegisters(0, 0xFFFFFFFF);
         return 1u;
       }},
      {1027, [](ZYN5& d, const DebugArgs&) {
         d.m_acquisition->LogRegisters(0, 0xFFFFFFFF);
         return 1u;
       }},
      {1028, [](ZYN5& d, const DebugArgs&) {
         d.m_acquisition->Debug();
         return 1u;
       }},
      {1280, [](ZYN5& d, const DebugArgs& x) {
         // Keeps the subscript below to indices 0 and 1.
         if (x.a > 1)
           return 0u;
         unsigned short value = 0;
         d.m_jesd204_phy[x.a]->ReadDRP(x.b, x.c, &value);
         if (x.r1)
           *x.r1 = value;
         return 1u;
       }},
      {1536, [](ZYN5& d, const DebugArgs&) {
         // Returns 1 only if the query worked and the chip reports lock; 0 does not tell the two
         // failures apart.
         bool locked = false;
         return d.m_hmc7044->IsLocked(locked) && locked ? 1u : 0u;
       }},
      {1537, [](ZYN5& d, const DebugArgs& x) {
         unsigned int value = 0;
         return d.m_hmc7044->PLLReg(x.a, 0, true, &value) ? value : kFailed;
       }},
      {1792, [](ZYN5& d, const DebugArgs&) {
         // The flags are dropped, so the return value says nothing about the state of the links.
         for (auto& link : d.m_jesd204) {
           unsigned int flags = 0;
           link->CheckLinkStatus(&flags);
         }
         return 1u;
       }},
      {4096, [](ZYN5& d, const DebugArgs& x) {
         return x.r1 && x.r2 && x.r3 ? Ok(d.m_acquisition->GetEventCounters(x.r1, x.r2, x.r3)) : 0u;
       }},
      {4352, [](ZYN5& d, const DebugArgs& x) {
         return d.HasFeature("FWMVR") == 1 ? Ok(d.m_mvr->SetForcedPartitioning(x.a)) : 0u;
       }},
      {4660, [](ZYN5& d, const DebugArgs& x) {
         for (unsigned int i = 0; i < 2; ++i)
           if (HWMod_ADC* adc = d.Adc(i))
             adc->RegisterRW(0x110, x.a, false, nullptr);
         return 1u;
       }},
      {8192, [](ZYN5& d, const DebugArgs& x) {
         if (!x.r1 || !x.r2)
           return 0u;
         // a = 1 selects the first monitor, any other value the second; channel 0 stands for
         // channel 2.
         HWMod_PAC1720& monitor = *d.m_current_monitor[x.a == 1 ? 0 : 1];
         const unsigned int channel = x.b != 0 ? x.b : 2;
         float amperes = 0, volts = 0;
         // Both measurements are made before either result is judged, so one good reading still
         // reaches the caller when the other fails.
         const bool current = monitor.MeasureCurrent(channel, &amperes) != 0;
         const bool voltage = monitor.MeasureSourceVoltage(channel, &volts) != 0;
         *x.r1 = Hundredths(current, amperes);
         *x.r2 = Hundredths(voltage, volts);
         return current && voltage ? 1u : 0u;
       }},
      {16384, [](ZYN5& d, const DebugArgs& x) { return d.DebugDramStatus(x.r1, x.r2, x.r3); }},
      {16386, [](ZYN5& d, const DebugArgs& x) {
         // Any a other than 1 or 2 clears the control bits. A failure stops the loop, and the
         // channels before it keep their new bits.
         const unsigned int bits = x.a == 1 ? 5 : x.a == 2 ? 9 : 0;
         for (unsigned int i = 0; i < d.m_nof_processed; ++i)
           if (!d.m_long_pattern->SetControlBits(i, bits))
             return 0u;
         return 1u;
       }},
      {16387, [](ZYN5& d, const DebugArgs& x) { return d.DebugTransferBuffers(x.a, x.r1); }},
      {16388, [](ZYN5& d, const DebugArgs& x) {
         // The address is 64 bits wide and r1 receives its low 32 bits.
         uint64_t bar = 0;
         if (!x.r1 || !d.m_nvme_dma->GetBKUBAR(bar))
           return 0u;
         *x.r1 = uint32_t(bar);
         return 1u;
       }},
      {16389, [](ZYN5& d, const DebugArgs& x) { return Ok(d.m_dram_dma->SetMaxSucceedingWrites(x.a)); }},
      {16390, [](ZYN5& d, const DebugArgs&) {
         return d.m_hwif && zyn::HwifSucceeded(d.m_hwif->LogXdmaStatus(nullptr)) ? 1u : 0u;
       }},
      {16391, [](ZYN5& d, const DebugArgs& x) { return d.DebugFlush(x.a); }},
      {16392, [](ZYN5& d, const DebugArgs& x) {
         // The number of regions comes from the module, not from the caller. r1 and r2 must each
         // hold that many 64-bit limits, so three regions need six unsigned words in each array.
         uint32_t regions = 0;
         if (!x.r1 || !x.r2 || !d.m_dram_dma->GetNumRegions(regions))
           return 0u;
         for (uint32_t r = 0; r < regions; ++r)
           if (!d.m_dram_dma->SetRegionLimits(r, Word64(x.r1, r), Word64(x.r2, r)))
             return 0u;
         // Reached only when all regions took their limits; after an earlier failure the regions
         // already set keep the new ones.
         return Ok(d.m_dram_dma->Reset());
       }},
  };
  const DebugArgs args{a, b, c, f, r1, r2, r3};
  for (const Row& row : kRows)
    if (row.command == command)
      return int(row.run(*this, args));
  return 0;
}

// Fills out with 100 floats stored as bit patterns, so the caller must provide room for 100 words.
// If a sample fails, the entries before it have already been written.
unsigned int ZYN5::DebugCurrentSamples(unsigned int monitor, unsigned int* out) {
  if (monitor > 4 || out == nullptr)
    return 0;
  for (unsigned int i = 0; i < kCurrentSamples; ++i) {
    unsigned int w = 0;
    if (!SendProcessorCommand(kCmdCurrentMonitor, monitor, i, &w))
      return 0;
    // One word carries two 16-bit readings, which are scaled separately and multiplied. For
    // 0x800007FF the high half gives 32768 / 65536 * 40 = 20, the low half 2047 * 8 / 2047 = 8,
    // and the result is 160.
    const float value = float(w >> 16) / 65536.0f * 40.0f * (float(w & 0xFFFF) * 8.0f / 2047.0f);
    out[i] = Bits(value);
  }
  return 1;
}

unsigned int ZYN5::DebugVcmVoltages(unsigned int* first, unsigned int* second) {
  // The AD9689 drivers exist only on boards without m_wb_board, and only after the default
  // configuration has created them, hence the pointer checks.
  if (m_wb_board || !m_eco4710_hardware || first == nullptr || second == nullptr || !m_ad9689[0] || !m_ad9689[1])
    return 0;
  DisableMbTempMonitoring(3);
  for (auto& adc : m_ad9689)
    adc->EnableVcmExport(true);
  // Leaves time between switching the export on and the first measurement; the export is switched
  // off again once both voltages are read.
  zyn::clock().SleepMs(50);
  float volts[2] = {};
  m_xadc->MeasureSupplyVoltage(std::string("ADC1 VCM"), &volts[0]);
  m_xadc->MeasureSupplyVoltage(std::string("ADC2 VCM"), &volts[1]);
  *first = Bits(volts[0]);
  *second = Bits(volts[1]);
  for (auto& adc : m_ad9689)
    adc->EnableVcmExport(false);
  return 1;
}

// Here the r1 pointer of DebugCmd is an input: it points to the characters of a folder name, not
// to a result word.
unsigned int ZYN5::DebugEyeScan(unsigned int phy, unsigned int prescale, unsigned int* folder) {
  if (folder == nullptr || phy > 1)
    return 0;
  // The folder is the caller's text: read no further than the bound. The
  // result files are named by the PHY and land inside the folder.
  const char* text = reinterpret_cast<const char*>(folder);
  // Looking one character past the bound separates a name of exactly 4096 characters, which is
  // accepted, from a longer one, which yields 4097 and is refused.
  const size_t length = strnlen(text, kMaxFolderLength + 1);
  if (length == 0 || length > kMaxFolderLength) {
    Error("Invalid eye scan result folder (empty or longer than %zu characters).\n", kMaxFolderLength);
    return 0;
  }
  ZYN5_JESD204PHY& p = *m_jesd204_phy[phy];
  const std::string path(text, length);
  // The scan starts only after the folder, the parameters and the scale factor have all been
  // accepted.
  return Ok(p.SetEyeScanResultFolder(path.c_str()) && p.SetScanParameters(4, 8, int(prescale), 1, 40) &&
            p.SetEyeScanScaleFactor(2800) && p.RunEyeScans());
}

unsigned int ZYN5::DebugClockDelays(unsigned int adc, unsigned int delay) {
  m_logger->LogMessage(ZYN_TRACE_LEVEL_INFO, "DBG cmd 0x40 %d %d.\n", int(adc), int(delay));
  if (adc != 1 && adc != 2) {
    Error("DBG cmd 0x40 invalid channel %d.\n", int(adc));
    return 0;
  }
  HWMod_ADC* chip = Adc(adc - 1);
  if (chip == nullptr)
    return 0;
  // The EEPROM numbers the inputs across both ADCs, while each chip counts its own clocks from 1.
  // For adc = 2 the loop reads the delays of inputs 3 and 4 and sets clocks 1 and 2 of the second
  // chip.
  const unsigned int first_input = adc == 1 ? 1 : 3;
  for (unsigned int k = 0; k < 2; ++k) {
    const unsigned int eeprom = m_ee_zyn5->GetClockDelay(first_input + k, m_nof_channels);
    // The argument is an offset on top of the stored delay: 10 with a stored 25 sets 35. Command
    // 256 sets its argument without adding the EEPROM value.
    if (!chip->SetClockFineDelay(k + 1, delay + eeprom))
      return 0;
  }
  return 1;
}

unsigned int ZYN5::DebugAdcClockDelay(unsigned int channel, unsigned int delay, bool super_fine) {
  HWMod_ADC* chip = Adc(channel <= 2 ? 0 : 1);
  if (chip == nullptr)
    return 0;
  // Channels 1 and 2 belong to the first ADC; channel 3 becomes local channel 1 of the second,
  // channel 4 local channel 2.
  const unsigned int local = channel <= 2 ? channel : channel - 2;
  return Ok(super_fine ? chip->SetClockSuperFineDelay(local, delay) : chip->SetClockFineDelay(local, delay));
}

// Returns seven status words: one each through r1 and r2, and five through r3, which must
// therefore point to an array of at least five.
unsigned int ZYN5::DebugDramStatus(unsigned int* r1, unsigned int* r2, unsigned int* r3) {
  if (r1 == nullptr || r2 == nullptr || r3 == nullptr)
    return 0;
  uint32_t s[7] = {};
  // The status is read under the transfer object's lock and into a local array, so the caller's
  // words stay untouched if the read fails.
  const int result = gen3::UnderTransferLock(m_data_transfer.get(), [&] {
    return zyn::ModuleSucceeded(m_dram_dma->GetStatus(s[0], s[1], s[2], s[3], s[4], s[5], s[6])) ? 1 : 0;
  });
  if (!result)
    return 0;
  *r1 = s[0];
  *r2 = s[1];
  for (unsigned int i = 0; i < 5; ++i)
    r3[i] = s[2 + i];
  return 1;
}

unsigned int ZYN5::DebugTransferBuffers(unsigned int count, unsigned int* addresses) {
  if (addresses == nullptr) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "pointer error\n");
    return 0;
  }
  // Replacing the buffers under a running transfer would pull them away from it, so the command is
  // refused then.
  if (RefuseWhileTransferRuns("DebugCmd") || m_hwif == nullptr)
    return 0;
  // Goes straight to the transport, not through the device's own SetTransferBuffers, and the
  // 1024-byte buffers stay in place after the command.
  if (!zyn::HwifSucceeded(m_hwif->SetTransferBuffers(count, kDebugTransferBufferBytes))) {
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "DebugCmd", __LINE__, "SetTransferBuffers failed\n");
    return 0;
  }
  for (unsigned int i = 0; i < count; ++i) {
    unsigned long address = 0;
    if (!zyn::HwifSucceeded(m_hwif->GetDMABufferBusAddr(i, &address)))
      return 0;
    // unsigned long has 32 bits on Windows and 64 on 64-bit Linux. Widening it first gives the
    // caller the same layout on both: two words per buffer, 2 * count in all.
    const uint64_t word = address;
    std::memcpy(addresses + 2 * size_t(i), &word, sizeof word);
  }
  return 1;
}

// A channel below the full-rate count flushes that channel; 256 and 257 are special codes for the
// packet region; anything else returns 0.
unsigned int ZYN5::DebugFlush(unsigned int channel) {
  if (channel < m_nof_full_rate) {
    uint32_t bytes = 0;
    // The buffer index passed to m_nvme_dma is twice the channel, so channel 3 asks for index 6.
    // The byte count it reports is what the flush needs.
    return m_nvme_dma->GetBufferBytesPerDBIncr(2 * channel, bytes) && m_dram_dma->FlushBKUChannel(channel, bytes) ? 1u
                                                                                                                  : 0u;
  }
  if (channel == 256) {
    float timeout = 0;
    // The current timeout is read first so that it can be put back after about a millisecond at
    // the very short value.
    bool ok = m_packet_gen->GetTimeout(&timeout) && m_packet_gen->SetTimeout(0.00001f);
    zyn::clock().SleepMs(1);
    ok = ok && m_packet_gen->SetTimeout(timeout);
    // Without a transport the size is 0, the same argument that code 257 passes to FlushPkt.
    const unsigned int size = m_hwif ? m_hwif->GetMaxTransferSize() : 0;
    zyn::clock().SleepMs(1);
    const unsigned int flushed = ok && m_dram_dma->FlushPkt(size) ? 1u : 0u;
    // Logged whatever the outcome; only the return value tells whether the flush succeeded.
    m_logger->LogMessageAtLine(ZYN_TRACE_LEVEL_INFO, "DebugCmd", __LINE__, "BKU, flushing pkt region with %u bytes\n",
                               size);
    return flushed;
  }
  if (channel == 257)
    return Ok(m_dram_dma->FlushPkt(0) && m_packet_gen->ResetNondestructive());
  return 0;
}
