// The RF synthesizer M7700: two output channels.
#pragma once

#include "gen5/RFUnit.h"

class M7700 : public RFUnit {
public:
  static constexpr unsigned int kProductId = 0x2019;
  explicit M7700(HWIF* hwif);
  ~M7700() override { EndReads(); }

  int ReadDeviceStatus() override;

  int SynthSetFrequency(unsigned char ch, unsigned long long hz) override;
  int SynthSetPowerLevel(unsigned char ch, float dbm) override;
  int SynthSetRfOutput(unsigned char ch, unsigned char on) override { return Set(18, 1, Channel(ch, 1) | (on & 1u)); }
  int SynthSetAlcMode(unsigned char ch, unsigned char mode) override {
    return Set(20, 1, Channel(ch, 1) | (mode & 1u));
  }
  int SynthSetDeviceStandby(unsigned char ch, unsigned char on) override {
    return Set(21, 1, Channel(ch, 1) | (on & 1u));
  }
  int SynthSetClockReference(unsigned char a, unsigned char b, unsigned char c) override {
    return Set(22, 1, (a & 1u) | (b & 1u) << 1 | (c & 1u) << 2);
  }
  int SynthSetReferenceDac(unsigned int v) override { return Set(29, 2, v & 0x3FFF); }
  int SynthSetAlcDac(unsigned char ch, unsigned int v) override { return Set(36, 3, Channel(ch, 16) | (v & 0x3FFF)); }
  int SynthGetAlcDac(unsigned char ch, unsigned int* v) override;
  int SynthDisableAutoLevel(unsigned char, unsigned char) override;

protected:
  unsigned int StatusWord() const override;

private:
  static unsigned long long Channel(unsigned char ch, unsigned shift) {
    return static_cast<unsigned long long>(ch & 1u) << shift;
  }
};
