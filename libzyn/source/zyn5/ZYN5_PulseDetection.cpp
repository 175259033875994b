// The ZYN5 pulse-detection operations (frame generator, padding, level
// trigger and user-logic area 2 of the FWQN firmware), its streaming set-up,
// and the White Rabbit node's command line and memories.
#include "GenericModules/GenMod_Result.h"
#include "ZYNTraceLogger.h"
#include "zyn5/ZYN5.h"
#include "zyn5/ZYN5_TransferLock.h"

#include <cstring>

namespace {

// Sets up pulse detection by combining the level trigger, padding, frame generator and acquisition
// modules, and passes commands and files to the White Rabbit node. The timing, characterization
// and status calls first require the FWQN firmware and a channel in range, so a refused request
// reaches no module. Characterization control and status live in user-logic area 2, with one
// register block per channel. Most set-ups stop at the first failing module call and answer 0,
// keeping what was already written.
constexpr unsigned int kCharacterizationControl = 0x20005;
constexpr unsigned int kCharacterizationStatus = 0x20006;
constexpr unsigned int kDiscardBit = 1u << 1;
constexpr unsigned int kClearHistogramBit = 1u << 3;
constexpr unsigned int kAllPulses = 0xFFFFFFFF;
constexpr int kUserLogicArea = 2;
constexpr char kCarriageReturn = 13;

// Channel blocks are 0x20000 apart. The addition must not become a bitwise OR: the offsets used
// here have bit 17 set themselves, so channel 1 with offset 0x20005 gives 0x40005, while an OR
// would give 0x20005, the address of channel 0.
unsigned int ChannelRegister(unsigned int channel, unsigned int offset) { return (channel << 17) + offset; }

} // namespace

bool ZYN5::RequiresFwqn(const char* operation) {
  if (m_fwqn_firmware)
    return true;
  Error("%s requires FWQN\n", operation);
  return false;
}

int ZYN5::PDSetupStreaming(unsigned char mask) {
  const unsigned int inputs = m_nof_channels < kRecordChannels ? m_nof_channels : kRecordChannels;
  // Mask bits above the input channels are folded down onto the inputs they belong to. With 4
  // inputs, mask 0x30 becomes 0x33: channels 5 and 6 bring in inputs 1 and 2. The packet
  // generator's mux further down gets the caller's mask, not this widened one.
  const unsigned char widened = static_cast<unsigned char>(mask | (mask >> inputs));
  m_channel_mask = m_readout_mask = widened;
  bool ok = true;
  for (unsigned int k = 1; k <= inputs && ok; ++k)
    ok = m_barrel_shifter->EnableChannel(k, false) != 0;
  ZYN5_PacketGen& pg = *m_packet_gen;
  // Continuous writing is disarmed and switched off before the packet settings change, and the
  // stream is configured last, once the reset, the data gate and the channel mux have succeeded.
  ok = ok && pg.ContinuousWriteArm(false) && m_mem_manager->WritePortCircularBufferMode(false) &&
       pg.EnableContinuousWrite(false) && pg.SetPacketHeaderEnabled(true) && pg.SetMuxChannelsStrictOrder(false) &&
       pg.SetTimeout(0.0f) && pg.ResetNondestructive() && m_acquisition->GateDataValidGlobal(true) &&
       pg.SetMuxChannelsEnabled(mask) && SetStreamConfig(1, 0);
  m_raw_streaming = 0;
  return ok ? 1 : 0;
}

int ZYN5::PDSetupLevelTrig(unsigned int channel, int level, int reset_hysteresis, int trigger_arm_hysteresis,
                           int reset_arm_hysteresis, unsigned int trigger_polarity, unsigned int reset_polarity) {
  // Only zero against nonzero counts, so exactly one of the two must be 0. The pair 0 and 1
  // passes; 0 and 0 is refused, and so is 1 and 2.
  if ((trigger_polarity == 0) == (reset_polarity == 0)) {
    Error("The trigger and reset polarities cannot be the same, i.e. rising/rising or falling/falling. The values "
          "should be each other's inverse, i.e. rising/falling or falling/rising.\n");
    return 0;
  }
  return m_level_trig->SetupLevelTrig(channel, level, reset_hysteresis, trigger_arm_hysteresis, reset_arm_hysteresis,
                                      trigger_polarity, reset_polarity)
             ? 1
             : 0;
}

int ZYN5::PDEnableLevelTrig(unsigned int enable) {
  return zyn::ModuleSucceeded(m_level_trig->Enable(enable != 0)) ? 1 : 0;
}

int ZYN5::PDSetMinimumFrameLength(unsigned int channel, unsigned int length) {
  return zyn::ModuleSucceeded(m_pd_padding->SetMinimumFrameLength(channel, length)) ? 1 : 0;
}

int ZYN5::PDSetupTiming(unsigned int channel, unsigned int pretrigger, unsigned int, unsigned int, unsigned int length,
                        unsigned int records, unsigned int window) {
  if (!RequiresFwqn("PDSetupTiming"))
    return 0;
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  // The range test protects the pre-trigger table below, which is indexed with channel - 1; a
  // channel of 0 would otherwise wrap.
  if (channel < 1 || channel > n) {
    Error("Invalid channel %u, valid range is [1,%u].", channel, n);
    return 0;
  }
  bool ok = m_pretrig->SetPreTrigger(channel, pretrigger) != 0;
  // The host copy is updated as soon as the hardware took the value, so the two agree even if a
  // later step fails.
  if (ok)
    m_pretrigger[channel - 1] = pretrigger;
  // A nonzero window turns on both variable record length and trigger combining; a window of 0
  // turns both off, giving fixed-length records. The trailing-edge window is given the same length
  // as the record.
  ok = ok && m_pretrig->ResetGlobal() && m_acquisition->SetRecordLength(channel, length) &&
       m_acquisition->SetNumberOfRecords(channel, records) &&
       m_level_trig->SetTrailingEdgeWindow(channel, length, window) &&
       m_acquisition->SetVariableLength(channel, window != 0) && m_acquisition->SetTriggerCombining(channel, window != 0);
  return ok ? 1 : 0;
}

int ZYN5::PDSetupCharacterization(unsigned int channel, unsigned int mode, unsigned int a, unsigned int b,
                                  unsigned int, unsigned int c, unsigned int frame_length, unsigned int keep,
                                  unsigned int trigger_mode, unsigned int aux_mode) {
  if (!RequiresFwqn("PDSetupCharacterization"))
    return 0;
  const unsigned int n = m_nof_processed < kRecordChannels ? m_nof_processed : kRecordChannels;
  if (channel < 1 || channel > n) {
    Error("Unsupported channel %u\n", channel);
    return 0;
  }
  // This leaves modes 0, 2, 3 and 4. Two of them have further conditions below, checked before the
  // first write.
  if (mode == 1 || mode > 4) {
    Error("Unsupported collection mode %u\n", mode);
    return 0;
  }
  if (mode == 2 && !m_frame_gen->VersionGreaterOrEqual(0, 2)) {
    Error("Collection mode 2 requires FrameGen v0.2 or later\n");
    return 0;
  }
  // Channels above the input count are the metadata channels. They get padding and trigger
  // settings, but no frame generator set-up.
  const bool input_channel = channel <= m_nof_channels;
  if (mode == 4 && !input_channel) {
    Error("Data collection mode 4 is not supported for the metadata channels\n");
    return 0;
  }
  // Modes 0 and 2 use no minimum frame length, so 0 is written to clear an earlier one; modes 3
  // and 4 use the caller's.
  const int padded = m_pd_padding->SetMinimumFrameLength(channel, (mode == 0 || mode == 2) ? 0 : frame_length);
  // Channels beyond the full-rate ones need only the padding, so the set-up ends here with its
  // result.
  if (channel > m_nof_full_rate)
    return padded ? 1 : 0;
  bool ok = padded && m_frame_gen->Reset();
  // Mode 4 takes its second frame generator argument from c, the others from b. The pulse count is
  // kAllPulses in each mode.
  if (ok && input_channel)
    ok = m_frame_gen->Setup(mode, mode == 4 ? c : b, kAllPulses, a, channel) != 0;
  if (ok && (mode == 3 || mode == 4))
    ok = SetAuxTriggerMode(int(aux_mode)) != 0;
  ok = ok && SetTriggerMode(int(trigger_mode));
  // The mask is the complement of the one bit being written. A keep of 0 sets the discard bit;
  // other values clear it.
  ok = ok && WriteUserRegister(kUserLogicArea, ChannelRegister(channel, kCharacterizationControl), ~kDiscardBit,
                               keep == 0 ? kDiscardBit : 0, nullptr);
  return ok ? 1 : 0;
}

int ZYN5::PDClearHistogram(unsigned int, unsigned int channel) {
  const unsigned int address = ChannelRegister(channel, kCharacterizationControl);
  // The clear bit is raised and then lowered by the next write, so that it does not stay set after
  // the call.
  WriteUserRegister(kUserLogicArea, address, ~kClearHistogramBit, kClearHistogramBit, nullptr);
  return WriteUserRegister(kUserLogicArea, address, ~kClearHistogramBit, 0, nullptr) ? 1 : 0;
}

int ZYN5::PDGetCharacterizationStatus(unsigned int channel, unsigned int* status) {
  if (!RequiresFwqn("PDGetCharacterizationStatus"))
    return 0;
  if (channel < 1 || channel > m_nof_low_rate) {
    Error("Unsupported channel %u\n", channel);
    return 0;
  }
  // The lock is held until the function returns and so covers the register read. It comes after
  // the argument checks, which need no device access.
  zyn5::ScopedTransferLock lock(m_data_transfer.get());
  unsigned int value = 0;
  const int read = ReadUserRegister(kUserLogicArea, ChannelRegister(channel, kCharacterizationStatus), &value);
  // A failed read stores 0 rather than leaving the caller's variable unset. A null status is
  // allowed, and the return value still tells whether the read worked.
  if (status != nullptr)
    *status = read ? value : 0;
  return read;
}

// ---- White Rabbit ----

int ZYN5::SendWrCommand(char* command) {
  // A command is text; no text, nothing to send.
  if (command == nullptr) {
    Error("SendWrCommand: Passing NULL pointer as argument\n");
    return 0;
  }
  // The carriage return goes out ahead of the text, and the text follows only if that byte was
  // accepted. The string's terminating zero is not sent.
  const bool sent = m_uart->SendByte(kCarriageReturn) != 0;
  return sent && zyn::ModuleSucceeded(m_uart->SendString(command, unsigned(std::strlen(command)))) ? 1 : 0;
}

int ZYN5::ReadWrCommandRxBuffer(char* buffer, unsigned int size) {
  unsigned int count = 0;
  const int result = int(m_uart->ReadLine(buffer, size, &count));
  // Unlike its neighbours this does not answer 1 or 0: a negative value is the error code from the
  // UART module, and zero or more is the number of characters read.
  return result < 0 ? result : int(count);
}

int ZYN5::ClearWrCommandRxBuffer() { return zyn::ModuleSucceeded(m_uart->ClearRxFifo()) ? 1 : 0; }

int ZYN5::WrReadSpiFlash(unsigned int start, unsigned int n, char* data) {
  if (data == nullptr) {
    Error("ReadWrSpiFlash: Passing NULL pointer as argument\n");
    return 0;
  }
  // Despite the flash in its name, this reads the module's BRAM, and the matching write call below
  // puts a file into BRAM.
  return m_white_rabbit->ReadBRAM(start, n, data);
}

int ZYN5::WrWriteSpiFlash(unsigned int index, char* path) {
  if (path == nullptr) {
    Error("WriteWrSpiFlash: Passing NULL file name pointer as argument\n");
    return 0;
  }
  return m_white_rabbit->WriteFileToBram(index, path);
}

int ZYN5::WrWriteFileToLM32Mem(unsigned int offset, char* path) {
  if (path == nullptr) {
    Error("WriteWrLM32Mem: Passing NULL file name pointer as argument\n");
    return 0;
  }
  return m_white_rabbit->WriteFileToLM32Mem(offset, path);
}
