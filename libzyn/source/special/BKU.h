// The BKU data storage unit: one or two recorder IPs, each driving its
// disks. The host drives a recorder through a small command handshake over
// its registers, records a stream or its own data to disk, plays a range
// back through the data endpoint in 4 KiB blocks and runs a disk self-test.
#pragma once

#include "special/ZYNV6Endpoint.h"

extern const regdef rb_BKU[];

class BKU : public ZYNV6Endpoint {
public:
  static constexpr unsigned int kProductId = 31;
  // More recording entries than a recorder keeps; bounds the query.
  static constexpr unsigned int kMaxRecordingEntries = 4096;
  static constexpr unsigned int kBlockBytes = 4096;
  // The thirteen registers of each recorder by name: command, argument 1
  // and 2, interrupt, SATA test, status, disk 1-2 and 3-4 status, command
  // answer, write, read, internal write and internal read counts.
  static char const* const kRecorderRegisters[2][13];

  explicit BKU(HWIF* hwif);
  ~BKU() override;

  int GetZYNType() override { return 31; }
  int GetProductID() override { return int(kProductId); }
  int SetSendLength(unsigned int words) override;
  int ResetRecorder(unsigned int ip) override;
  int ResetFIFOPaths(unsigned int ip) override;
  int RunRecorderSelfTest(unsigned int ip, unsigned int* report) override;
  int GetRecorderStatus(unsigned int ip, unsigned int* out) override;
  int GetRecorderDiskStatus(unsigned int ip, unsigned int disk, unsigned int* out) override;
  int BreakRecorderCommand(unsigned int ip) override;
  int SendRecorderCommand(unsigned int ip, unsigned char command, unsigned int argument1, unsigned int argument2,
                          unsigned int* answer) override;
  int WriteDataToBKU(unsigned int ip, unsigned int start, unsigned int bytes, unsigned char* data) override;
  int ReadDataFromBKU(unsigned int ip, unsigned int start, unsigned int bytes, unsigned char* buffer) override;
  int SetupBKUAcquisition(unsigned int ip, unsigned int start, unsigned int end) override;
  int StartBKUAcquisition(unsigned int ip) override;
  int GetNextBKURecordingAddress(unsigned int ip, unsigned int* out) override;
  int GetRecorderBytesPerAddress() override { return int(m_bytes_per_addr); }
  int WriteToDataEP(unsigned int* words, unsigned int count) override;
  int GetNofRecorderIP(unsigned int* out) override;
  int Open() override { return OpenAs("BKU", false); }
  int ConfigureDeviceDefault() override;

#define ZYN_SB_REFUSE_kBoth ZYN_SB_REFUSE
#define ZYN_SB_REFUSE_kZynxpuOnly ZYN_SB_SKIP
#define ZYN_SB_REFUSAL(result, name, params, boards) ZYN_SB_REFUSE_##boards(result, name, params)
#include "special/SpecialBoardRefusals.def"
#undef ZYN_SB_REFUSE_kBoth
#undef ZYN_SB_REFUSE_kZynxpuOnly

  int SetCurrentRecoderIp(unsigned int ip);
  unsigned int CurrentRecorder() const { return m_current_ip; }
  unsigned int DataEndpointAddress() const { return m_data_ep_address; }

private:
  enum Reg {
    kCmd,
    kArg1,
    kArg2,
    kInterrupt,
    kSataTest,
    kStatus,
    kDisk12,
    kDisk34,
    kAnswer,
    kWrCnt,
    kRdCnt,
    kIntWrCnt,
    kIntRdCnt,
    kRegs
  };
  unsigned int Status();
  bool Put(Reg reg, unsigned int keep_mask, unsigned int value);
  bool Command(unsigned int ip, unsigned char command, unsigned int a1, unsigned int a2,
               unsigned int* answer = nullptr) {
    return SendRecorderCommand(ip, command, a1, a2, answer) != 0;
  }
  // Waits while `bit` of the status is set (50 ms polls, 2000 at most); a
  // status with any of bits 28-31 ends it. False when still set at the end.
  bool WaitTransferEnd(unsigned int ip, unsigned int bit);
  bool StatusOf(unsigned int ip, unsigned int& status) { return GetRecorderStatus(ip, &status) != 0; }
  // Never 0: the configuration replaces a 0 answer, and before it runs
  // the fallback stands in.
  unsigned int BytesPerAddr() const { return m_bytes_per_addr != 0 ? m_bytes_per_addr : 1024; }
  unsigned int EndAddress(unsigned int start, unsigned int bytes) const { return start + bytes / BytesPerAddr() - 1; }

  unsigned int m_bytes_per_addr = 0;
  unsigned int m_current_ip = 99;
  unsigned int m_regs[kRegs] = {};
  unsigned int m_data_ep_address = 0;
  unsigned int m_ul_part[3] = {};
  unsigned int m_nof_recorders = 1;
};
