// What the BKU and the ZYNXPU share on top of the Gen6 base: a board
// without an acquisition front end that the host reaches through its data
// endpoint (writes) and the transport's receive path (fixed-length blocks),
// its open sequence and its product-name check. Adds no virtual operation,
// so the slot order stays the base's.
#pragma once

#include "gen56/ZYNV6.h"

class ZYNV6Endpoint : public ZYNV6 {
public:
  ZYNV6Endpoint(regdef const* bank, HWIF* hwif, unsigned int db_eeprom);

  void* GetPtrData(unsigned int) override { return m_data_pointer; }
  int GetDSPData() override { return TransferData(1); }
  int GetDSPDataNowait() override { return TransferData(0); }
  int InitTransfer() override;
  int GetSendLength() override { return int(m_send_length); }
  int WaitForPCIeDMAFinish(unsigned int words) override;
  int GetPhysicalAddress() override;
  int TrigOutEn(unsigned int on) override;

  int ReceiveFromDataEP(unsigned int length, unsigned int* out, int wait);
  int TransferData(int wait);
  int ParseSampleData() { return 1; }
  // 1 when the mother-board EEPROM names this product; the name it holds
  // becomes the board's product name either way.
  int CheckProductName(char const* name);

protected:
  // Open's sequence for the product `name` ("BKU", "ZYNXPU"): the default
  // configuration runs only when the base opened and the DMA is set up.
  // `fresh_error` clears the last error again once the board has booted, and
  // after a failed base open or boot.
  int OpenAs(char const* name, bool fresh_error);
  // A send length of `words` when it is at most `limit` words.
  int StoreSendLength(unsigned int words, uint64_t limit);
  // The refusal of an operation the board lacks.
  void RefuseOperation(char const* operation, int line);

  unsigned int m_send_length = 0;
};

// The one-line refusals, expanded into each class from the shared list.
#define ZYN_SB_REFUSE(result, name, params) \
  result name params override {             \
    RefuseOperation(#name, __LINE__);       \
    return {};                              \
  }
#define ZYN_SB_SKIP(result, name, params)
