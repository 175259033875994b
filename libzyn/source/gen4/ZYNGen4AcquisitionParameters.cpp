// What the device records (the acquisition set) and how records reach the
// host (the transfer and readout sets of the record transfer).
#include "LogHelpers.h"
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYNGen4.h"
#include "json/ParameterSetChecks.h"

#include <cinttypes>
#include <cstring>
#include <limits>

namespace {

// Validates, writes and reads back the acquisition set, and passes the transfer and readout sets
// on to the record transfer. The acquisition and transfer setters first refuse while recording
// runs, then validate the whole set, and only then touch the hardware, so a set that fails
// validation changes nothing. Reading back rebuilds the acquisition set from the IPs in a form
// that can be set again. Success is the size of the structure handled, a channel entry or a whole
// set, so callers compare with that size and not with 0.
constexpr int kAcquisitionSize = int(sizeof(ZYNDataAcquisitionParameters));
constexpr int kAcquisitionChannelSize = int(sizeof(ZYNDataAcquisitionParametersChannel));
constexpr int kTransferSize = int(sizeof(ZYNDataTransferParameters));
constexpr int kMaxChannels = 8;

} // namespace

// Answers 0 when the change may go ahead and -4 after logging otherwise. The flag it reads is kept
// by StartDataAcquisition and StopDataAcquisition.
int ZYNGen4::RefuseWhileAcquiring(const char* what) {
  if (!m_acquisition_running)
    return 0;
  Error("%s parameters can not be changed while data acquisition is running.", what);
  return -4;
}

int ZYNGen4::CheckSetMagic(uint64_t magic, const char* name) { return zyn::CheckSetMagic(*m_logger, magic, name); }

int ZYNGen4::CheckSetId(int32_t id, int32_t expected, const char* used_as) {
  return zyn::CheckSetId(*m_logger, id, expected, used_as);
}

// Limits the bus channel count to 0 to 8, so loops over it stay inside the channel arrays of the
// sets: -1 becomes 0 and 12 becomes 8.
int ZYNGen4::AcquisitionChannelCount() const {
  const int n = m_bus_channels[1];
  return n < 0 ? 0 : n > kMaxChannels ? kMaxChannels : n;
}

// --- acquisition -------------------------------------------------------------------

int ZYNGen4::InitializeDataAcquisitionParameters(ZYNDataAcquisitionParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_DATA_ACQUISITION;
  p.magic = zyn::kParameterMagic;
  // Must agree with ValidateBytesPerSample, which accepts only this size, or the defaults would be
  // refused once a channel records.
  const int64_t bytes = m_ip_mvr.IsEnumerated() ? 4 : 2;
  // All entries get defaults, also those past the device's channel count. The record count stays 0
  // from the memset, so every channel starts out disabled.
  for (auto& c : p.channel) {
    c.bytes_per_sample = bytes;
    c.trigger_source = ZYN_EVENT_SOURCE_SOFTWARE;
    c.trigger_edge = ZYN_EDGE_RISING;
    c.trigger_blocking_source = ZYN_FUNCTION_INVALID;
  }
  return kAcquisitionSize;
}

// Just one size is valid for a device, so the range in the message has equal ends. The size does
// not depend on the channel.
int ZYNGen4::ValidateBytesPerSample(int, int64_t bytes) {
  const size_t supported = m_ip_mvr.IsEnumerated() ? 4 : 2;
  if (bytes == int64_t(supported))
    return 0;
  Error("Unsupported bytes per sample %" PRId64 ". Supported range [%zu, %zu]", bytes, supported, supported);
  return -1;
}

// The sign picks the IP that has to carry the offset: -64 is checked as a pretrigger of 64, and 64
// as a trigger delay of 64. Zero needs neither IP and is accepted on every device.
int ZYNGen4::ValidateHorizontalOffset(int channel, int64_t offset) {
  if (offset < 0) {
    if (!m_ip_pretrigger.IsEnumerated()) {
      Error("The device does not support a negative horizontal offset.");
      return -1;
    }
    // The most negative offset has no positive counterpart.
    if (offset == std::numeric_limits<int64_t>::min()) {
      Error("Invalid horizontal offset %" PRId64 ", it cannot be negated into a pretrigger.", offset);
      return -1;
    }
    return m_ip_pretrigger.ValidatePretrigger(channel, static_cast<unsigned long>(-offset));
  }
  if (offset == 0)
    return 0;
  if (!m_ip_trigger_delay.IsEnumerated()) {
    Error("The device does not support a nonzero positive horizontal offset.");
    return -1;
  }
  return m_ip_trigger_delay.ValidateTriggerDelay(channel, static_cast<unsigned long>(offset));
}

int ZYNGen4::ValidateDataAcquisitionParameters(int c, ZYNDataAcquisitionParametersChannel const& p) {
  // No records means a disabled channel, and its other fields are not checked at all.
  if (p.nof_records == 0)
    return kAcquisitionChannelSize;
  // All checks run before any result is looked at, so one call can report several problems with
  // the channel.
  const int records = m_ip_acquisition.ValidateNumberOfRecords(c, long(p.nof_records));
  const int length = m_ip_acquisition.ValidateRecordLength(c, long(p.record_length));
  const int offset = ValidateHorizontalOffset(c, p.horizontal_offset);
  const int trigger = ValidateTriggerParameters(c, p.trigger_source, p.trigger_edge);
  const int blocking = m_ip_trigger_control.ValidateChannelTriggerInhibit(c, p.trigger_blocking_source);
  const int bytes = ValidateBytesPerSample(c, p.bytes_per_sample);
  if (p.trigger_source == ZYN_EVENT_SOURCE_REFERENCE_CLOCK &&
      m_clock_system_parameters.clock_generator == ZYN_CLOCK_GENERATOR_EXTERNAL_CLOCK) {
    Error("Trigger source '%s' is not supported when external clock is used.",
          LogHelpers::Stringify(p.trigger_source).c_str());
    return -1;
  }
  // The order of this list decides which code is returned when several checks fail: bytes per
  // sample comes first, the number of records last.
  for (int rc : {bytes, blocking, trigger, offset, length, records})
    if (rc != 0)
      return rc;
  return kAcquisitionChannelSize;
}

// Goes on after a bad channel so that the others are checked too; the last failing channel decides
// the code. A refusal by the MVR check replaces that code. Entries past the channel count are
// ignored.
int ZYNGen4::ValidateDataAcquisitionParameters(ZYNDataAcquisitionParameters const& p) {
  if (int rc = CheckSetMagic(p.magic, "data acquisition"))
    return rc;
  int result = kAcquisitionSize;
  for (int c = 0; c < AcquisitionChannelCount(); ++c) {
    const int rc = ValidateDataAcquisitionParameters(c, p.channel[c]);
    if (rc != kAcquisitionChannelSize)
      result = rc;
  }
  if (m_ip_mvr.IsEnumerated()) {
    const int rc = m_ip_mvr.ValidateDataAcquisitionParameters(p);
    if (rc != kAcquisitionSize)
      return rc;
  }
  return result;
}

// Writes a channel that validation has accepted and enables it last, when its settings are in
// place. With no records only the enable is written, as off, and the other settings stay in the
// IPs.
int ZYNGen4::SetDataAcquisitionParameters(int c, ZYNDataAcquisitionParametersChannel const& p) {
  if (p.nof_records != 0) {
    if (int rc = m_ip_barrel_shifter.Enable(c, true))
      return rc;
    if (int rc = m_ip_acquisition.SetRecordLength(c, long(p.record_length)))
      return rc;
    if (int rc = m_ip_acquisition.SetNumberOfRecords(c, long(p.nof_records)))
      return rc;
    if (int rc = m_ip_trigger_control.SetChannelTriggerInhibit(c, p.trigger_blocking_source))
      return rc;
    // No enumeration check is needed in this branch, since validation refuses a positive offset
    // without the delay IP. For zero or negative offsets the delay is written as 0, so that one
    // from an earlier set does not linger.
    if (p.horizontal_offset >= 1) {
      if (int rc = m_ip_trigger_delay.SetTriggerDelay(c, static_cast<unsigned long>(p.horizontal_offset)))
        return rc;
    } else if (m_ip_trigger_delay.IsEnumerated()) {
      if (int rc = m_ip_trigger_delay.SetTriggerDelay(c, 0))
        return rc;
    }
    // The counterpart for the pretrigger, which is written as 0 for offsets from zero up. An
    // offset of -100 thus ends as delay 0 and pretrigger 100.
    if (p.horizontal_offset < 0 || m_ip_pretrigger.IsEnumerated()) {
      // Validation refused the offset that cannot be negated.
      const unsigned long pretrigger = p.horizontal_offset < 0 ? static_cast<unsigned long>(-p.horizontal_offset) : 0ul;
      if (int rc = m_ip_pretrigger.SetPretrigger(c, pretrigger))
        return rc;
      if (int rc = m_ip_pretrigger.SoftReset())
        return rc;
    }
    if (int rc = SetTriggerParameters(c, p.trigger_source, p.trigger_edge))
      return rc;
  }
  if (int rc = m_ip_acquisition.EnableChannel(c, p.nof_records != 0))
    return rc;
  return kAcquisitionChannelSize;
}

int ZYNGen4::SetDataAcquisitionParameters(ZYNDataAcquisitionParameters const& p) {
  if (int rc = RefuseWhileAcquiring("Data acquisition"))
    return rc;
  // The whole set is validated before the first write, so a bad last channel does not leave the
  // earlier ones changed.
  const int rc = ValidateDataAcquisitionParameters(p);
  if (rc != kAcquisitionSize)
    return rc;
  for (int c = 0; c < AcquisitionChannelCount(); ++c) {
    const int crc = SetDataAcquisitionParameters(c, p.channel[c]);
    if (crc != kAcquisitionChannelSize)
      return crc;
  }
  return kAcquisitionSize;
}

int ZYNGen4::GetDataAcquisitionParameters(ZYNDataAcquisitionParameters& p) {
  // Gives every field a start value. The bytes per sample are not read back below, and the entries
  // past the channel count keep these defaults.
  InitializeDataAcquisitionParameters(p);
  for (int c = 0; c < AcquisitionChannelCount(); ++c) {
    auto& ch = p.channel[c];
    long records = 0, length = 0;
    if (int rc = m_ip_acquisition.GetNumberOfRecords(c, records))
      return rc;
    if (int rc = m_ip_acquisition.GetRecordLength(c, length))
      return rc;
    // A disabled channel keeps its last count in the IP: it reads as 0, so
    // that what Get gives sets the channel as it is.
    bool enabled = false;
    if (int rc = m_ip_acquisition.GetChannelEnable(c, enabled))
      return rc;
    ch.nof_records = enabled ? records : 0;
    ch.record_length = length;
    // Both stay 0 where their IP is not there. The set function leaves at most one of them
    // nonzero, so the difference gives back the signed offset: delay 0 and pretrigger 100 read as
    // -100.
    unsigned long delay = 0, pretrigger = 0;
    if (m_ip_trigger_delay.IsEnumerated())
      if (int rc = m_ip_trigger_delay.GetTriggerDelay(c, delay))
        return rc;
    if (m_ip_pretrigger.IsEnumerated())
      if (int rc = m_ip_pretrigger.GetPretrigger(c, pretrigger))
        return rc;
    // Both come from registers of at most 32 bits.
    ch.horizontal_offset = int64_t(delay) - int64_t(pretrigger);
    if (int rc = GetTriggerParameters(c, ch.trigger_source, ch.trigger_edge)) {
      Error("Failed to read the trigger parameters for channel '%d'.", c);
      return rc;
    }
    // The IP's own code is replaced by -9 here, unlike in the reads above, which pass theirs on.
    if (!zyn::Gen4IpSucceeded(m_ip_trigger_control.GetChannelTriggerInhibit(c, ch.trigger_blocking_source))) {
      Error("Failed to read the trigger blocking source (internal error).");
      return -9;
    }
  }
  return kAcquisitionSize;
}

// --- transfer and readout ------------------------------------------------------------

int ZYNGen4::InitializeDataTransferParameters(ZYNDataTransferParameters& p) {
  return m_data_transfer.InitializeDataTransferParameters(p);
}

// A channel the device does not have must come with zero buffers. Such channels are all reported,
// and the transfer's own validation still runs; if that fails too, its code is the one returned.
int ZYNGen4::ValidateDataTransferParameters(ZYNDataTransferParameters const& p) {
  int refused = 0;
  for (int c = AcquisitionChannelCount(); c < kMaxChannels; ++c)
    if (p.channel[c].nof_buffers > 0) {
      Error("Expected zero buffers for channel %d, got %" PRId64 ".", c, p.channel[c].nof_buffers);
      refused = -1;
    }
  const int rc = m_data_transfer.ValidateDataTransferParameters(p);
  if (rc != kTransferSize)
    return rc;
  return refused != 0 ? refused : kTransferSize;
}

int ZYNGen4::SetDataTransferParameters(ZYNDataTransferParameters const& p) {
  if (int rc = RefuseWhileAcquiring("Data transfer"))
    return rc;
  const int rc = ValidateDataTransferParameters(p);
  if (rc != kTransferSize)
    return rc;
  // The interrupt generator is switched off before the transfer takes the new set, and a failure
  // to do so leaves the transfer's set as it was.
  if (int irc = m_ip_xdma_control.EnableIrqGenerator(false))
    return irc;
  // The transfer works on a copy, so the caller's set stays as it was passed in.
  ZYNDataTransferParameters copy = p;
  return m_data_transfer.SetDataTransferParameters(copy);
}

int ZYNGen4::GetDataTransferParameters(ZYNDataTransferParameters& p) {
  return m_data_transfer.GetDataTransferParameters(p);
}

int ZYNGen4::InitializeDataReadoutParameters(ZYNDataReadoutParameters& p) {
  return m_data_transfer.InitializeDataReadoutParameters(p);
}
int ZYNGen4::ValidateDataReadoutParameters(ZYNDataReadoutParameters const& p) {
  return m_data_transfer.ValidateDataReadoutParameters(p);
}
// There is no running check here, in contrast to the acquisition and transfer setters; the set
// goes straight to the transfer.
int ZYNGen4::SetDataReadoutParameters(ZYNDataReadoutParameters const& p) {
  return m_data_transfer.SetDataReadoutParameters(p);
}
int ZYNGen4::GetDataReadoutParameters(ZYNDataReadoutParameters& p) {
  return m_data_transfer.GetDataReadoutParameters(p);
}
