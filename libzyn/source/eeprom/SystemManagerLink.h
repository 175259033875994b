// What an EEPROM sector of the system-manager microcontroller needs of the
// microcontroller's client: its numbered transactions. The family that owns
// the client hands it in.
#pragma once

class SystemManagerLink {
public:
  // A reply holds at most this many bytes.
  static constexpr unsigned long kMaxReply = 256;

  virtual ~SystemManagerLink() = default;
  // Both forms: 0 on success, -1 for a link or argument failure, else the
  // system manager's own negative status.
  virtual int Transaction(unsigned short command, void const* request, unsigned long request_size, void* reply,
                          unsigned long reply_size) = 0;
  virtual int TransactionImmediate(unsigned short command, void const* request, unsigned long request_size, void* reply,
                                   unsigned long reply_size) = 0;
};
