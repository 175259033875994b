// One conversion of the board's microcontroller: the system-monitor drivers
// of the ZYN5, ZYN6 and Gen7 families ask it for the channels the FPGA
// cannot measure itself.
#pragma once

class ZYN;

namespace zyn {

constexpr unsigned int kMcuReadingCommand = 60;
constexpr unsigned int kMcuReadingSettleMs = 10;
// The processor answers within a few milliseconds; a processor that never
// answers would otherwise hold the caller for good.
constexpr unsigned int kMcuReadingTimeoutMs = 500;

// Sends command 60 (0, 0, channel), waits for the answer in the transport's
// output FIFO on the library clock and reads that one word. 0 when the
// command, a FIFO access or the wait fails; *word is then left alone.
int ReadMicrocontrollerWord(ZYN& device, unsigned int channel, unsigned int* word);

} // namespace zyn
