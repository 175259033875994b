// The read-only constant parameters: what the firmware, the product and its
// calibration say the device is and can do.
#include "ZYNConstants.h"
#include "ZYNTraceLogger.h"
#include "gen4/ZYNGen4.h"
#include "hwif/HWIF.h"

#include <cstring>
#include <string>

namespace {

// Fills the constant set in two layers: device-wide values from the IPs and the product data, then
// one entry per channel from the IPs, the clock settings and the EEPROM records. The device-wide
// step has to come first, since it clears the whole set and delivers the channel count for the
// loop. Steps that fill a structure answer its size, and any other code ends the build. The
// exception is -8 from an optional feature, which is tolerated. The clock system parameters must
// already be valid, as they are copied and give each channel its base rate.
constexpr int kConstantSize = int(sizeof(ZYNConstantParameters));
constexpr int kChannelSize = int(sizeof(ZYNConstantParametersChannel));
constexpr int kRecordSize = 24; // the FIR, QLEV and MVR capability records
constexpr int kPortArraySize = int(sizeof(ZYNConstantParameters::port));

// Cuts text to the field, always leaving the terminator.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // A text of 40 characters for a field of 16 is cut to 15 plus the terminator.
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A count the firmware may not offer: -8 leaves it 0.
int OptionalCount(int rc, int& field) {
  if (rc == -8) {
    field = 0;
    return 0;
  }
  return rc;
}

} // namespace

int ZYNGen4::SetConstantParameters(ZYNConstantParameters const&) {
  Error("The static parameters cannot be modified.");
  return -8;
}

int ZYNGen4::InitializeIpConstants(ZYNConstantParameters& p) {
  std::memset(&p, 0, sizeof p);
  p.id = ZYN_PARAMETER_ID_CONSTANT;
  p.magic = zyn::kParameterMagic;
  p.clock_system = m_clock_system_parameters;
  if (int rc = m_ip_firmware_info.GetNofChannels(Gen4_FirmwareInfo::DBT1, p.nof_channels))
    return rc;
  // The count is passed both as the target of the read and as the field to reset. The read is
  // finished before OptionalCount runs, so a -8 reliably ends as 0.
  if (int rc = OptionalCount(m_ip_trigger_control.GetNofPatternGenerators(p.nof_pattern_generators),
                             p.nof_pattern_generators))
    return rc;
  // Without pattern generators the instruction limit is not asked for and stays 0 from the memset.
  if (p.nof_pattern_generators > 0)
    if (int rc = OptionalCount(
            m_ip_trigger_control.GetMaxNofPatternGeneratorInstructions(p.max_nof_pattern_generator_instructions),
            p.max_nof_pattern_generator_instructions))
      return rc;
  if (int rc =
          OptionalCount(m_ip_trigger_control.GetNofPulseGenerators(p.nof_pulse_generators), p.nof_pulse_generators))
    return rc;
  if (int rc = OptionalCount(m_ip_trigger_control.GetNofMatrixInputs(p.nof_matrix_inputs), p.nof_matrix_inputs))
    return rc;
  // The firmware offers no device DNA to the host: the field stays empty.

  std::string name, type, revision, part_number;
  if (int rc = m_ip_firmware_info.GetFirmwareName(name))
    return rc;
  if (int rc = m_ip_firmware_info.GetFirmwareType(type))
    return rc;
  if (int rc = m_ip_firmware_info.GetFirmwareRevision(revision))
    return rc;
  if (int rc = m_ip_firmware_info.GetFirmwarePartNumber(part_number))
    return rc;
  std::string product, options, serial;
  // All three getters run while the list is built, before the first code is checked. A -8 is
  // accepted for each of these product texts, whereas the firmware texts above are required.
  for (int rc : {GetProductName(product), GetProductOptions(options), GetProductSerialNumber(serial)})
    if (rc != 0 && rc != -8)
      return rc;
  CopyText(p.serial_number, serial);
  CopyText(p.product_name, product);
  CopyText(p.product_options, options);
  CopyText(p.firmware.name, name);
  CopyText(p.firmware.customization, type);
  CopyText(p.firmware.revision, revision);
  CopyText(p.firmware.part_number, part_number);
  const bool mvr = m_ip_mvr.IsEnumerated();
  p.firmware.type = mvr ? ZYN_FIRMWARE_TYPE_FWMVR : ZYN_FIRMWARE_TYPE_FWKLA;

  p.communication_interface.type = ZYNCommunicationInterface(0);
  if (m_hwif->IsPCIeDevice()) {
    p.communication_interface.type = ZYN_COMMUNICATION_INTERFACE_PCIE;
    // With an older firmware info IP the link generation and width are not read and stay 0.
    if (m_ip_firmware_info.IpVersionGreaterOrEqual(1, 2)) {
      if (int rc = m_ip_firmware_info.GetPcieLinkGeneration(p.communication_interface.link_generation))
        return rc;
      if (int rc = m_ip_firmware_info.GetPcieLinkWidth(p.communication_interface.link_width))
        return rc;
    }
  }
  // The MVR IP answers for the memory size when it is enumerated, and the flow controller
  // otherwise.
  if (mvr) {
    unsigned long bytes = 0;
    if (int rc = m_ip_mvr.GetDramSize(bytes))
      return rc;
    p.dram_size = bytes;
  } else {
    uint64_t bytes = 0;
    if (int rc = m_ip_dram_flow_controller.GetDramSize(bytes))
      return rc;
    p.dram_size = bytes;
  }
  return kConstantSize;
}

int ZYNGen4::InitializeIpConstants(int channel, ZYNConstantParametersChannel& p) {
  if (int rc = m_ip_firmware_info.GetNofAdcCoresPerChannel(p.nof_adc_cores))
    return rc;
  // The size of the record means it was filled and -8 is accepted as well, so a missing filter
  // does not fail the channel. The QLEV and MVR records below follow the same rule.
  int rc = m_ip_fir_filter.InitializeParameters(channel, p.fir_filter);
  if (rc != kRecordSize && rc != -8)
    return rc;
  if (m_ip_qlev_combine.IsPresent() && m_ip_qlev_combine.IsOutputChannel(channel)) {
    p.qlev.is_present = 1;
    // The high gain partner is the channel just before the output channel: output channel 1 gives
    // 0.
    p.qlev.high_gain_channel = channel - 1;
    rc = m_ip_qlev_filter.InitializeParameters(p.qlev);
    if (rc != kRecordSize && rc != -8)
      return rc;
  }
  rc = m_ip_mvr.InitializeParameters(p.mvr);
  if (rc != kRecordSize && rc != -8)
    return rc;
  // The default is 2 to the power of 16. With the MVR IP the exponent is read from the device, so
  // 20 bits give 1048576.
  p.code_normalization = 65536;
  if (m_ip_mvr.IsEnumerated()) {
    int bits = 0;
    if (int brc = m_ip_mvr.GetNofCodeNormalizationBits(bits))
      return brc;
    // 62 is the largest shift whose result still fits a positive int64_t; a negative shift would
    // be undefined.
    if (bits < 0 || bits > 62) {
      Error("Unsupported number of code normalization bits %d (internal error).", bits);
      return -9;
    }
    p.code_normalization = int64_t(1) << bits;
  }
  return kChannelSize;
}

int ZYNGen4::InitializeConstantParameters(ZYNConstantParameters& p) {
  int rc = InitializeIpConstants(p);
  if (rc != kConstantSize)
    return rc;
  // Has to stand before the loop, which uses the count to index the channel entries.
  if (p.nof_channels < 0 || p.nof_channels > 8) {
    Error("Invalid number of channels '%d' (internal error).", p.nof_channels);
    return -9;
  }
  for (int c = 0; c < p.nof_channels; ++c) {
    rc = InitializeConstantParameters(c, p.channel[c]);
    if (rc != kChannelSize)
      return rc;
  }
  rc = m_board.constant_ports(p.port);
  if (rc != kPortArraySize)
    return rc;
  p.eeprom_user_area_size = 16384;
  return kConstantSize;
}

int ZYNGen4::InitializeConstantParameters(int channel, ZYNConstantParametersChannel& p) {
  int rc = InitializeIpConstants(channel, p);
  if (rc != kChannelSize)
    return rc;
  p.base_sampling_rate = m_clock_system_parameters.sampling_frequency;
  std::memset(p.label, 0, sizeof p.label);
  // The label is the letter of the analog front end channel: index 2 gives C. Without the EEPROM
  // record it stays empty and the channel still succeeds.
  if (m_ee_channels.IsPresent()) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOP";
    int afe = -1;
    // The EEPROM records count channels from 1, hence the +1 here and for the input ranges. The
    // upper limit leaves out the terminator of kLetters, so the valid indices are 0 to 15.
    if (!m_ee_channels.GetAfeChannel(channel + 1, afe) || afe < 0 || afe >= int(sizeof kLetters - 1))
      return -9;
    p.label[0] = kLetters[afe];
  }
  p.has_variable_dc_offset = m_ee_features_mb.HasFeature(m_board.dc_offset_feature) ? 1 : 0;
  p.has_variable_input_range = m_ee_features_mb.HasFeature(128) ? 1 : 0;
  if (m_ee_inprang2.IsPresent()) {
    p.nof_input_ranges = m_ee_inprang2.GetNofInputRanges();
    if (p.nof_input_ranges > 8)
      m_logger->LogMessage(ZYN_TRACE_LEVEL_WARNING,
                           "The digitizer reports '%d' input range(s) but the constant parameters can only hold the "
                           "first '%d'.\n",
                           p.nof_input_ranges, 8);
    // Fills at most 8 ranges, and none for a count of zero or less. One range that cannot be read
    // fails the whole channel.
    for (int i = 0; i < 8 && i < p.nof_input_ranges; ++i) {
      float range = 0;
      if (!m_ee_inprang2.GetNominalInputRange(channel + 1, 0, i, range))
        return -9;
      p.input_range[i] = double(range);
    }
  }
  return kChannelSize;
}
