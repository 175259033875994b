// What the three RF units share: identity and versions from a calibration
// table, status and temperature from virtual registers, their bring-up.
// They acquire no data; every setting is one virtual-register write.
#pragma once

#include "gen56/ZYNExt.h"

#include <cstdint>

class RFUnit : public ZYNExt {
public:
  // A unit's row: what differs between the three.
  struct Row {
    char const* name;
    int type;
    unsigned int table; // calibration table of identity and versions
    unsigned int serial_base;
    unsigned char temperature; // virtual register of the temperature
    float initial_version;
    bool revision_at_open; // the revision record is filled at Open
  };

  RFUnit(HWIF* hwif, const Row& row);

  int GetZYNType() override { return m_row.type; }
  void* GetPtrData(unsigned int) override { return nullptr; }
  int SetDataFormat(unsigned int) override { return 0; }
  int GetNofChannels() override { return 0; }
  int GetNofFPGAs() override { return 0; }
  int ParseSampleData(unsigned int, unsigned int, unsigned int, unsigned int) override { return 0; }
  int GetDRAMPhysEndAddr(unsigned int* end) override;
  int ResetDevice(int mode) override;
  int IsAlive() override;
  int* GetRevision() override;
  char* GetBoardSerialNumber() override;
  int GetTemperatureFloat(unsigned int sensor, float* celsius) override;
  int GetDeviceStatus(unsigned int* word) override;
  int ConfigureDeviceDefault() override;
  int Open() override;

  // The four identity words and the two versions; 1 when all six were read.
  int ReadDeviceInfo();
  // Reads the status flags; 0 when the read failed.
  virtual int ReadDeviceStatus() = 0;

  const unsigned int* Identity() const { return m_identity; }
  const uint8_t* Flags() const { return m_flags; }

protected:
  static constexpr unsigned kMaxFlags = 19;

  // One virtual-register write; 1 when the transport did it.
  int Set(unsigned char reg, int length, unsigned long long value);
  // The frequency setting of the receiver and transmitter.
  int SetLimitedFrequency(unsigned long long hz);
  // The status word of the flags read last.
  virtual unsigned int StatusWord() const = 0;
  // Reads one status register into s; false when the read failed.
  bool ReadStatusRegister(unsigned char reg, int length, unsigned int* s);
  void FillRevision();

  const Row& m_row;
  unsigned int m_identity[4] = {};
  float m_versions[2] = {};
  uint8_t m_flags[kMaxFlags] = {};
  bool m_configured = false;
};

// The receiver and transmitter settings they share.
class RF540Unit : public RFUnit {
public:
  using RFUnit::RFUnit;

protected:
  // Flags 0 to count - 1 from status bits count - 1 down to 0 of register
  // 32; 0 when the read failed.
  int ReadReversedFlags(unsigned count);
  int Amplifier(unsigned char a, unsigned char b) { return Set(18, 1, (unsigned(a) << 1) | (b & 1u)); }
  int Attenuation(unsigned char a, unsigned char b) { return Set(19, 2, (unsigned(a) << 8) | b); }
  int RfPath(unsigned char a) { return Set(20, 1, a & 1u); }
  int RfFilter(unsigned char a) { return Set(21, 1, a); }
  int LoFilter(unsigned char a) { return Set(22, 1, a); }
  int LoOut(unsigned char a) { return Set(23, 1, a & 1u); }
  int ByteAndWord(unsigned char reg, unsigned char a, unsigned short b) { return Set(reg, 3, (unsigned(a) << 16) | b); }
};
