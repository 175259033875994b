// The ZYN509's averaging set-up and readout, and the triggered and packet
// streaming built on its algorithm FPGA.
#include "ZYN509.h"

#include "gen56/Gen5Log.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr unsigned int kControl = 0x2C00;
constexpr unsigned int kControl2 = 0x2E00;
constexpr unsigned int kPacketControl = 0x2D00;
constexpr unsigned int kPacketRevision = 4889;
constexpr unsigned int kOneChannelFlags = 0x100 | 0x200 | 0x800;
} // namespace

int ZYN509::WaveformAveragingSetup(unsigned int nof_waveforms, unsigned int nof_samples,
                                   unsigned int nof_pretrig_samples, unsigned int nof_holdoff_samples,
                                   unsigned int flags) {
  bool ok = true;
  if (IsPCIeDevice()) {
    if (nof_samples % 16 != 0) {
      G56_LOG(kLogError, "Waveform length for should be in steps of 16 samples on p*ie!\n");
      ok = false;
    }
  } else if (nof_samples % 64 != 0) {
    G56_LOG(kLogError, "Waveform length should be in steps of 64 samples on usb!\n");
    ok = false;
  }
  WriteAlgoRegister(kControl, 0, 0);
  WriteAlgoRegister(kControl2, 0, 0);

  uint64_t pretrig = 0, holdoff = 0;
  const unsigned int channel = (flags >> 12) & 3;
  if (flags & 3) {
    pretrig = uint64_t(nof_pretrig_samples / 2) + 25;
    holdoff = uint64_t(nof_holdoff_samples / 2) + 1;
  } else if (channel == 1 || channel == 2) {
    pretrig = nof_pretrig_samples / 4;
    holdoff = nof_holdoff_samples / 4;
    if (ok)
      ok = WriteAlgoRegister(kControl, 0xFFFFCFFF, flags & 0x3000) != 0;
  } else {
    pretrig = nof_pretrig_samples / 2;
    holdoff = nof_holdoff_samples / 2;
  }

  const unsigned int cycles = nof_samples / 2;
  unsigned int count = 0, bytes = 0;
  if (nof_waveforms < 1 || nof_waveforms > 65535 || nof_samples < 2 || pretrig > 505 || holdoff > 65535 ||
      (flags & 0xA0) == 0xA0 || (flags & 0x300) == 0x300 ||
      !WfaSizes(cycles, (flags & kOneChannelFlags) != 0, count, bytes))
    return WfaBadSetup();

  if (flags & 0x800) {
    WfaBit(11, true);
    if (nof_waveforms != 1) {
      G56_LOG(kLogWarning, "Changing number of waveforms to 1 because Triggered Streaming is active\n");
      nof_waveforms = 1;
    }
  }
  const unsigned int wait = WfaReadoutWait(flags);
  ok = ok && WriteAlgoRegister(0x2C02, 0, nof_waveforms) && WriteAlgoRegister(0x2C01, 0, cycles) &&
       WriteAlgoRegister(0x2C04, 0, unsigned(holdoff)) && WriteAlgoRegister(0x2C03, 0, unsigned(pretrig)) &&
       WriteAlgoRegister(0x2C05, 0, wait) && WriteAlgoRegister(0x2E01, 0, wait);
  if (!(flags & 0x40))
    G56_LOG(kLogWarning,
            "Continuous streaming is used! User is responsible for setting up transfer buffers correctly.\n");
  if (ok && (flags & 0x40))
    ok = SetTransferBuffers(2, bytes) != 0;
  return WfaStore(ok, flags, count);
}

int ZYN509::Readout(void* sums) {
  const ReadTurn read(*this, "Readout");
  if (!read.entered())
    return 0;
  const bool ok = (m_wfa_flags & 0x40) && SetDataFormat(3) && TrigSetupBit(17, false) && SetStreamStatus(7) &&
                  StartStreaming() && WfaBit(3, true) && WfaBit(3, false) && CollectDataNextPage() && WfaCopy(sums);
  if (!ok) {
    WaveformAveragingDisarm();
    StopStreaming();
    SetDataFormat(0);
    return 0;
  }
  if (TrigSetupBit(0, false))
    return SetDataFormat(0) != 0 ? 1 : 0;
  SetDataFormat(0);
  return 0;
}

int ZYN509::WaveformAveragingGetWaveform(int* sums) {
  const ReadTurn read(*this, "WaveformAveragingGetWaveform");
  if (!read.entered())
    return 0;
  if (sums == nullptr)
    return 0;
  // An average not complete yet is refused with the run left going.
  if ((m_wfa_flags & 0x40) && !WfaComplete())
    return 0;
  return Readout(sums);
}

int ZYN509::TriggeredStreamingGetWaveformV5(short* data) {
  const ReadTurn read(*this, "TriggeredStreamingGetWaveformV5");
  if (!read.entered())
    return 0;
  if (data == nullptr || !Readout(data))
    return 0;
  // One-channel streaming: the second and third word of each group of four
  // arrive swapped.
  if (m_wfa_flags & 0x3000) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
    for (unsigned int g = 0; g + 4 <= m_wfa_count; g += 4) {
      uint32_t w1 = 0, w2 = 0;
      std::memcpy(&w1, bytes + 4 * (g + 1), 4);
      std::memcpy(&w2, bytes + 4 * (g + 2), 4);
      std::memcpy(bytes + 4 * (g + 1), &w2, 4);
      std::memcpy(bytes + 4 * (g + 2), &w1, 4);
    }
  }
  return 1;
}

int ZYN509::TriggeredStreamingSetupV5(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                                      unsigned int nof_holdoff_samples, unsigned int flags) {
  if (IsPCIeDevice()) {
    if (nof_samples % 32 != 0) {
      G56_LOG(kLogError,
              "Waveform length for two channel triggered streaming should be in steps of 32 samples on p*ie!\n");
      return 0;
    }
  } else if (nof_samples % 128 != 0) {
    G56_LOG(kLogError,
            "Waveform length for two channels triggered streaming should be in steps of 128 samples on usb!\n");
    return 0;
  }
  return WaveformAveragingSetup(1, nof_samples, nof_pretrig_samples, nof_holdoff_samples, flags | 0x800) != 0 ? 1 : 0;
}

int ZYN509::TriggeredStreamingOneChannelSetup(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                                              unsigned int nof_holdoff_samples, unsigned int mode,
                                              unsigned int wait_mode, unsigned int channel) {
  bool ok = true;
  if (IsPCIeDevice()) {
    if (nof_samples % 64 != 0) {
      G56_LOG(kLogError,
              "Waveform length for one channel triggered streaming should be in steps of 64 samples on p*ie!\n");
      ok = false;
    }
  } else if (nof_samples % 256 != 0) {
    G56_LOG(kLogError,
            "Waveform length for one channel triggered streaming should be in steps of 256 samples on usb!\n");
    ok = false;
  }
  if (channel != 1 && channel != 2) {
    G56_LOG(kLogWarning, "Channel must be either 1 or 2. For multi channels triggered streaming, use "
                         "TriggeredStreamingSetupV5 instead!\n");
    ok = false;
  }
  const int trigger_mode = GetTriggerMode();
  unsigned int flags = trigger_mode == 2 ? 0x01 : trigger_mode == 3 ? 0x22 : 0;
  flags |= wait_mode == 1 ? 0x08 : wait_mode == 2 ? 0x04 : 0x10;
  if (mode != 0) {
    SetDataFormat(3);
    flags |= 0x80;
  } else {
    flags |= 0x40;
  }
  if (!ok)
    return 0;
  flags |= (channel << 12) | 0x800;
  return WaveformAveragingSetup(1, nof_samples / 2, nof_pretrig_samples, nof_holdoff_samples, flags) != 0 ? 1 : 0;
}

bool ZYN509::PacketStreamingRevision(char const* function) {
  if (m_alg_fpga_revision >= kPacketRevision)
    return true;
  m_logger->UpdateErrorCode(ERROR_CODE_FUNCTION_NOT_SUPPORTED_BY_DEVICE_REVISION, __FILE__, function, __LINE__);
  return false;
}

int ZYN509::PacketStreamingSetup(unsigned int nof_samples, unsigned int nof_pretrig_samples,
                                 unsigned int nof_holdoff_samples) {
  if (!PacketStreamingRevision("PacketStreamingSetup"))
    return 0;
  if (nof_holdoff_samples >= 0x1FFFD || nof_pretrig_samples >= 505 || nof_samples > 131070) {
    m_logger->UpdateErrorCode(ERROR_CODE_PACKETSTREAMING_SETUP_BAD, __FILE__, "PacketStreamingSetup", __LINE__);
    return 0;
  }
  return WriteAlgoRegister(0x2D01, 0, nof_samples / 2) && WriteAlgoRegister(0x2D02, 0, nof_holdoff_samples / 2) &&
                 WriteAlgoRegister(0x2D03, 0, nof_pretrig_samples / 2 + 1) && WriteAlgoRegister(kPacketControl, 0, 2)
             ? 1
             : 0;
}

int ZYN509::PacketStreamingArm() {
  if (!PacketStreamingRevision("PacketStreamingArm"))
    return 0;
  return WriteAlgoRegister(kPacketControl, ~1u, 1) != 0 ? 1 : 0;
}

int ZYN509::PacketStreamingDisarm() {
  if (!PacketStreamingRevision("PacketStreamingDisarm"))
    return 0;
  return WriteAlgoRegister(kPacketControl, 0, 0);
}
