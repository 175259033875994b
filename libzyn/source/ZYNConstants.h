// Constants the library chooses itself. Each is defined once, here; client
// and server code of the suite that must agree on a value includes this.
#pragma once

#include <cstdint>

namespace zyn {

// Library revision reported by ZYNAPI_GetRevision.
constexpr int kLibraryRevision = 897673233;
constexpr int kInterfaceMajor = 7;
constexpr int kInterfaceMinor = 0;
constexpr const char* kApiRevisionText = "2023.1";

// Identity word answered by every device's ValidateDll; tools built against
// this library compare it.
constexpr unsigned int kDllIdentityWord = 0x5A594E07;

// Device command block: limits of the waits that have none of their own on
// the board (the 8051 mailbox and the configuration-manager SPI busy bit),
// and the pacing of every busy poll: this many checks spin, then each check
// sleeps, so a command that completes at once costs no sleep.
constexpr double kCommandBlockMailboxLimitS = 2.0;
constexpr double kCommandBlockConManLimitS = 2.0;
constexpr unsigned int kCommandBlockSpinChecks = 200;
constexpr unsigned int kCommandBlockPollSleepUs = 10;

// Gen4 SPI master: the settle time after an endpoint transfer, a busy wait
// on the library clock. The spin covers it on a real clock (a clock read
// costs well under 10 ns); a clock that only moves when slept on (the tests'
// fake) is then slept on in steps of the command block's poll sleep.
constexpr unsigned int kGen4SpiEndpointSettleUs = 20;
constexpr unsigned int kGen4SpiSettleSpinChecks = 4000;

// System manager: how long a transaction waits for a busy microcontroller
// after its command was sent (it may stay busy for minutes after an aborted
// erase); beyond this the transaction reports it busy. The status polls use
// the command block's spin-then-pause pacing.
constexpr unsigned int kSystemManagerBusyLimitMs = 300000;

// Gen4 JESD204 links and PHY: the reset waits run for this long on the
// library clock; the DRP busy wait and the eye-scan wait for the idle state
// have no bound on the IP and get these. All use the command block's
// spin-then-pause pacing.
constexpr unsigned int kGen4JesdResetLimitUs = 2000000;
constexpr unsigned int kGen4JesdDrpBusyLimitMs = 100;
constexpr unsigned int kGen4EyeScanIdleLimitMs = 1000;

// Gen4 baseline stabilisation: the mailbox acknowledge is read this many
// times, with a pause after each read; the wait for an instance to leave its
// busy state has no bound on the IP and gets this one (each of its checks is
// a whole mailbox transaction).
constexpr unsigned int kGen4DbsAckPolls = 100000;
constexpr unsigned int kGen4DbsAckPollMs = 1;
constexpr unsigned int kGen4DbsIdleLimitMs = 1000;

// Gen7 baseline stabilisation: each mailbox command polls its done flag
// with this pause for at most this long on the library clock; a set-up
// waits at most this long for the core to leave its busy state (each check
// is a whole mailbox command).
constexpr unsigned int kGen7DbsPollMs = 1;
constexpr unsigned int kGen7DbsCommandLimitMs = 100000;
constexpr unsigned int kGen7DbsBusyLimitMs = 1000;

// Gen7 interleaving-correction IP: the acknowledge of a command is read
// this many times, with this pause after each read.
constexpr unsigned int kGen7KqpAckPolls = 500;
constexpr unsigned int kGen7KqpAckPollMs = 1;

// Trace monitor link.
constexpr uint16_t kMonitorPort = 55555;
constexpr const char* kMonitorAddress = "127.0.0.1";
// Four ASCII characters at offset 32 of the hello record; no terminator.
constexpr char kMonitorValidationTag[4] = {'Z', 'Y', 'N', 'T'};
// Client side of the link: a monitor that stalls must not stall the threads
// that log. Each exchange (handshake, one message) has one deadline; a failed
// or timed-out exchange drops the connection and the next attempt waits the
// back-off, so a silent monitor costs about one time-out per back-off period.
constexpr unsigned int kMonitorConnectTimeoutMs = 100;
constexpr unsigned int kMonitorExchangeTimeoutMs = 200;
constexpr unsigned int kMonitorReconnectBackoffMs = 1000;

// Parameter interface: the last member of every parameter set.
constexpr uint64_t kParameterMagic = 0xAA559977AA559977ULL;

// USB vendor number of the boards; the USB scans and the system-manager
// link look only at devices of this vendor.
constexpr uint16_t kUsbVendorId = 0x2F1A;
// PCI vendor number of the boards; the QuickPCIe scan lists only its boards.
constexpr uint32_t kQPCIeVendorId = 0x1B1E;
// Guard word that every raw EEPROM write must carry (device classes, the
// programs that write EEPROMs).
constexpr unsigned int kEepromWriteGuard = 0xEE5AA5EE;
// Scrambler of the EEPROM image and patch files: a 16-bit shift register
// restarted at the seed for every payload; the tap mask names the four bits
// of the state whose XOR enters as bit 15. Every program that reads or
// writes those files must use these.
constexpr uint16_t kEepromScramblerSeed = 0xACE1;
constexpr uint16_t kEepromScramblerTaps = 0x002D; // bits 0, 2, 3, 5
// The legacy updater's EEPROM dump files use the same register and taps
// from a start of their own; dumps written before must stay readable.
constexpr uint16_t kEepromDumpScramblerSeed = 0x9C3B;
// Raw copy of an EEPROM from address 0 that the virtual device loads from
// its working directory (not the tools' EEPROM image file).
constexpr const char* kTestEepromFile = "testeeprom.hex";

// Clock-chip lock wait: attempts, lock polls per attempt, poll spacing; the
// whole wait is bounded by their product on the library clock.
constexpr unsigned int kLmkLockAttempts = 10;
constexpr unsigned int kLmkLockPolls = 20;
constexpr unsigned int kLmkLockPollMs = 50;
// Settling time after the PLL2 feedback path changes.
constexpr unsigned int kLmkFeedbackSettleMs = 10;

// ADC foreground calibration: polls of the done bit and their spacing (about
// 3 s in all); settling time after a soft reset of an ADC.
constexpr unsigned int kAdcCalibrationPolls = 301;
constexpr unsigned int kAdcCalibrationPollMs = 10;
constexpr unsigned int kAdcResetSettleMs = 10;

// Link-clock generator: status polls (VCO calibration, lock) and their
// spacing; the wait that lets a VCO calibration run.
constexpr unsigned int kAd9517StatusPolls = 20;
constexpr unsigned int kAd9517StatusPollMs = 50;
constexpr unsigned int kAd9517CalibrationMs = 20;

// Gen7 module maps: the most words the processor may report for one map
// (the non-KRV map of pairs and the KRV map of bases alike).
constexpr unsigned int kModuleMapMaxWords = 4096;
// The ZYN5 board EEPROMs: the main board's on SPI device 256, the daughter
// board's at I2C address 80 on bus 0.
constexpr unsigned int kZyn5MainEepromDevice = 256;
constexpr unsigned int kZyn5DaughterEepromAddress = 80;
constexpr unsigned int kZyn5EepromCacheBytes = 0x8000;
constexpr unsigned int kZyn5EepromDeviceBytes = 0x10000;
constexpr unsigned int kZyn5EepromThreeByteDeviceBytes = 0x20000;
// What the ZYN5 processor answers to its status query (command 768) once it
// has the board's power monitors and EEPROMs in hand.
constexpr unsigned int kZyn5CmdProcessorStatus = 768;
constexpr unsigned int kZyn5ProcessorReady = 0x52454459;
// A Gen7 block transfer or its completion wait that moves nothing for this
// long has stalled.
constexpr unsigned int kGen7BlockStallLimitMs = 2000;
// Gen7 and ZYN6 per-channel module registers (trigger sources, pretrigger,
// sample skip, level-trigger counters) exist for this many channels.
constexpr unsigned int kGen7ModuleChannels = 4;

// Acquisition modules keep their per-channel settings for at most this many
// channels; a larger count from the caller is refused.
constexpr unsigned int kAcquisitionMaxChannels = 8;

// Memory-manager DMA flush: status polls before it gives up, the wait for a
// partly filled packet to leave the packet generator, and the packet
// generator's flush timeout meanwhile.
constexpr unsigned int kMemManagerFlushPolls = 100;
constexpr unsigned int kMemManagerFlushSettleMs = 1;
constexpr float kMemManagerFlushTimeoutMs = 0.001f;

// ZYN5 and ZYN6 module drivers. The trigger input's IDELAY moves at most 8
// taps per load, so 64 loads reach any of its 512 taps; a tap that has not
// arrived by then is stuck. The IDELAY controller gets this many polls, this
// far apart, to report ready.
constexpr unsigned int kZyn5IdelayMaxLoads = 64;
constexpr unsigned int kZyn5IdelayCtrlReadyPolls = 10;
constexpr unsigned int kZyn5IdelayCtrlReadyPollMs = 10;
// A DBS mailbox command polls its status this often, this far apart (about
// 100 s); the set-ups' busy waits on a core get the same budget.
constexpr unsigned int kDbsCommandPolls = 100001;
constexpr unsigned int kDbsPollMs = 1;

// White Rabbit node: its configuration memory holds this many bytes (one per
// word); program loads stay below the processor's reset register.
constexpr unsigned int kWrConfigMemoryBytes = 2048;
constexpr unsigned int kWrProcessorMemoryBytes = 0x20000;

// ZYN6 one-wire bus: a byte read that has not signalled done after this
// long has failed. The reference-frequency counter counts this long.
constexpr unsigned int kZyn6OnewireDoneLimitMs = 100;
constexpr unsigned int kZyn6OnewirePollMs = 1;
constexpr unsigned int kZyn6RefFrequencyGateMs = 200;

// ZYN5 JESD204 PHY: the receive reset gets this long to finish; a DRP access
// and the wait for an idle eye-scan engine get this many status polls.
constexpr unsigned int kZyn5PhyResetLimitMs = 2000;
constexpr unsigned int kZyn5PhyResetPollMs = 1;
constexpr unsigned int kZyn5DrpBusyPolls = 1000;
constexpr unsigned int kZyn5EyeScanIdlePolls = 1000;
constexpr unsigned int kZyn5EyeScanDonePolls = 1000;
constexpr unsigned int kZyn5PllLockReads = 30;
constexpr unsigned int kZyn5PllLockPollMs = 10;

// ZYN5 averaging run: one wait for filled transfer buffers, and after the
// quiet interval at most this many waits for a flush to bring data. A
// transfer buffer larger than the bound is refused before the thread sizes
// its buffers. A caller without buffers is asked again this often and
// warned at most this often.
constexpr unsigned int kZyn5MvrTransferWaitMs = 100;
constexpr unsigned int kZyn5MvrFlushWaits = 11;
constexpr unsigned int kZyn5MvrMaxTransferBytes = 64u << 20;
constexpr unsigned int kZyn5MvrStarvingPollMs = 1;
constexpr unsigned int kZyn5MvrStarvingMessageMs = 3000;
// While the data path stays busy the run still checks for its end this
// often, and a halted run drains at most this long beyond its quiet
// interval before it ends as failed.
constexpr unsigned int kZyn5MvrEndCheckMs = 100;
constexpr unsigned int kZyn5MvrHaltDrainMs = 10000;

} // namespace zyn
