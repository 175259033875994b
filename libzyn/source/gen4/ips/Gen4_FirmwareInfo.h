// The firmware's identity texts and the channel layout of its two data
// buses.
#pragma once

#include "gen4/ips/Gen4_IpPaged.h"

#include <string>

class Gen4_FirmwareInfo : public Gen4_IpPaged {
public:
  enum DataBus { DBT1 = 0, DBT2 = 1 };
  static constexpr int kMaxChannels = 8;

  Gen4_FirmwareInfo(HWIF& hwif, ZYNTraceLogger& logger) : Gen4_IpPaged(hwif, logger) {}

  int Enumerate(unsigned base_address) override;
  const std::string& GetModuleName() const override;

  int GetNofChannels(DataBus bus, int& count);
  int ValidateNofChannels();
  int GetNofParallelSamples(DataBus bus, int (&samples)[8]);
  int GetNofBitsPerSample(DataBus bus, int (&bits)[8]);

  int GetFirmwareName(std::string& text);
  int GetFirmwareType(std::string& text);
  int GetFirmwarePartNumber(std::string& text);
  int GetFirmwareTag(std::string& text);
  int GetFirmwareShortHash(std::string& text);
  int GetFirmwareShortHash(unsigned& hash);
  int GetFirmwareRevision(std::string& text);

  int GetNofAdcCoresPerChannel(int& cores);
  int GetPcieLinkWidth(int& width);
  int GetPcieLinkGeneration(int& generation);

  // Appends the non-zero bytes of one register, bits 31..24 first; returns
  // how many it appended.
  static int DecodeRegisterString(unsigned value, char* text);

private:
  int ValidateBus(DataBus bus);
  int ReadBytes(unsigned first_offset, int (&values)[8], int count);
  // Reads registers last..first (highest offset first) into a text cut to
  // max_length characters.
  int ReadText(unsigned first_offset, unsigned last_offset, size_t max_length, std::string& text);
  // ReadText on an IP of at least the given version; before it, the text is fixed.
  int ReadTextSince(int major, int minor, const char* before, unsigned first_offset, unsigned last_offset,
                    size_t max_length, std::string& text);
  // The register holding the PCIe link, which an IP before 1.2 lacks.
  int ReadLinkRegister(unsigned& value);
};
