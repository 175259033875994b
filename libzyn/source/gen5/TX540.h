// The RF transmitter TX540, with its guarded EEPROM.
#pragma once

#include "gen5/RFUnit.h"

// Maps the transmitter's calls onto the register writes inherited from RF540Unit, and adds an
// EEPROM write that checks its address range.
class TX540 : public RF540Unit {
public:
  static constexpr unsigned int kProductId = 0x201A;
  explicit TX540(HWIF* hwif);
  ~TX540() override { EndReads(); }

  int ReadDeviceStatus() override;

  int TxSetFrequency(unsigned long long hz) override { return SetLimitedFrequency(hz); }
  int TxSetRfAmplifier(unsigned char a, unsigned char b) override { return Amplifier(a, b); }
  int TxSetRfAttenuation(unsigned char a, unsigned char b) override { return Attenuation(a, b); }
  int TxSetRfPath(unsigned char a) override { return RfPath(a); }
  int TxSetRfFilter(unsigned char a) override { return RfFilter(a); }
  int TxSetLoFilter(unsigned char a) override { return LoFilter(a); }
  int TxSetLoOut(unsigned char a) override { return LoOut(a); }
  int TxSetDcOffsetDac(unsigned char a, unsigned short b) override { return ByteAndWord(26, a, b); }
  // Takes a byte and a word, three bytes in all, where the receiver's register 27 takes two.
  int TxSetLinearityDac(unsigned char a, unsigned short b) override { return ByteAndWord(27, a, b); }
  using ZYNGen5_6::WriteEEPROM;
  // Addresses from 0x8000 are rebased before they are sent, so 0x8010 goes out as 0x0010; above
  // 0xFFFF nothing is written and the result is 0.
  int WriteEEPROM(unsigned int address, unsigned int value, unsigned int guard) override;

protected:
  unsigned int StatusWord() const override;
};
