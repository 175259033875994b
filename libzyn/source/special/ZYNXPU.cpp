/*
 * Runs the ZYNXPU on the shared endpoint base; without a transport the send length limit is 0, so
 * only a length of 0 passes.
 */
#include "special/ZYNXPU.h"

#include "hwif/HWIF.h"

ZYNXPU::ZYNXPU(HWIF* hwif) : ZYNV6Endpoint(rb_zynxpu, hwif, 0xFF) {}

ZYNXPU::~ZYNXPU() { EndReads(); }

int ZYNXPU::SetSendLength(unsigned int words) {
  return StoreSendLength(words, m_hwif != nullptr ? m_hwif->GetMaxTransferSize() / 4 : 0);
}

int ZYNXPU::ConfigureDeviceDefault() {
  if (!WriteBankDefaults() || !CalibrateDRAM() || !CheckIGradeFPGA())
    return 0;
  return ReadOptionFromZYNXPUEeprom() != 0 ? 1 : 0;
}
