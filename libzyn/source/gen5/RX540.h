// The RF receiver RX540.
#pragma once

#include "gen5/RFUnit.h"

// Maps the receiver's calls onto the register writes inherited from RF540Unit, and adds the DAC
// settings that go to registers 24 to 27.
class RX540 : public RF540Unit {
public:
  static constexpr unsigned int kProductId = 0x201C;
  explicit RX540(HWIF* hwif);
  // Runs EndReads while the RX540 overrides are still in effect; in a base destructor, virtual
  // calls would no longer reach them.
  ~RX540() override { EndReads(); }

  int ReadDeviceStatus() override;

  int RxSetFrequency(unsigned long long hz) override { return SetLimitedFrequency(hz); }
  int RxSetRfAmplifier(unsigned char a, unsigned char b) override { return Amplifier(a, b); }
  int RxSetRfAttenuation(unsigned char a, unsigned char b) override { return Attenuation(a, b); }
  int RxSetRfPath(unsigned char a) override { return RfPath(a); }
  int RxSetRfFilter(unsigned char a) override { return RfFilter(a); }
  int RxSetLoFilter(unsigned char a) override { return LoFilter(a); }
  int RxSetLoOut(unsigned char a) override { return LoOut(a); }
  // The first argument is the high byte: 1 and 2 are written as 0x0102.
  int RxSetIfGainDac(unsigned char a, unsigned char b) override { return Set(24, 2, (unsigned(a) << 8) | b); }
  int RxSetVcomDac(unsigned char a, unsigned short b) override { return ByteAndWord(25, a, b); }
  int RxSetDcOffsetDac(unsigned char a, unsigned short b) override { return ByteAndWord(26, a, b); }
  int RxSetLinearityDac(unsigned short a) override { return Set(27, 2, a); }

protected:
  unsigned int StatusWord() const override;
};
