// What the averaging run of the ZYN5 MVR driver asks of its device: the
// streaming calls of its thread, the stream-overflow state and the
// transport. The ZYN5 device class implements it; tests pass a stand-in.
// Where a name is also an operation of ZYN, the signature is the same, so
// that one override serves both.
#pragma once

class HWIF;

class ZYN5_MVRDevice {
public:
  virtual ~ZYN5_MVRDevice() = default;

  virtual int StopStreaming() = 0;
  virtual int StartStreaming() = 0;
  virtual int SetStreamConfig(unsigned int option, unsigned int value) = 0;
  // records 0xFFFFFFFF: no limit. The device keeps the channel mask.
  virtual int TriggeredStreamingSetup(unsigned int records, unsigned int samples, unsigned int pretrigger,
                                      unsigned int trigger_delay, unsigned char channel_mask) = 0;
  virtual unsigned char StreamingChannelMask() = 0;
  virtual int WaitForTransferBuffer(unsigned int* filled, unsigned int timeout_ms) = 0;
  // Per channel c (index c - 1): data added in 16-bit units, 40-byte
  // headers added, and a header status of 0 when the last header's record
  // continues in the next transfer.
  virtual int GetDataStreaming(void** data, void** headers, unsigned char channel_mask, unsigned int* samples_added,
                               unsigned int* headers_added, unsigned int* header_status) = 0;
  virtual int FlushDMA() = 0;
  virtual int HasDataToFlush(bool* has_data) = 0;
  // Bit 0 of status: the transport's interface thread has stopped.
  virtual int GetInterfaceStatus(unsigned int* status, int* exit_code) = 0;
  // Null when the code has no text.
  virtual const char* GetInterfaceErrorCodeString(int exit_code) = 0;

  // A device that keeps the family's own GetStreamOverflow is asked for
  // the internal flag under its record-transfer lock instead.
  virtual bool HasOwnStreamOverflow() { return false; }
  virtual int GetStreamOverflow() = 0;
  virtual int GetStreamOverflowInternal(unsigned int* overflow) = 0;
  virtual void RecordTransferLock() = 0;
  virtual void RecordTransferUnlock() = 0;

  // SetTransferTimeout and GetMaxTransferSize; null without one.
  virtual HWIF* MVRTransport() = 0;
};
