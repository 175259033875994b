// The algorithm-FPGA registers of the Gen5 models and the firmware
// revisions (of that FPGA) that bring their features.
#pragma once

namespace zyn {
namespace gen5 {

enum AlgRegister : unsigned int {
  kAlgSkip = 0x2AA0,
  kAlgAfe = 0x2AA2,
  kAlgDecimation = 0x2AA3,
  kAlgFormat = 0x2AAC,
  kAlgStatus = 0x2AAD, // algorithm on: interleaving IP not bypassed
  kAlgNyquist = 0x2AAE,
  kAlgEstimation = 0x2AAF,
  kAlgGain = 0x2AB0,   // + channel - 1
  kAlgOffset = 0x2AC0, // + channel - 1
  kAlgSkipSync = 0x2AD4,
  kIpControl = 0x2B00, // command, start (bit 8), reset (bit 9)
  kIpValue1 = 0x2B01,  // value1 low, high; value2 low, high
  kIpAnswer = 0x2B05,  // low, high
  kIpDone = 0x2B07,
  kIpFrequencyCalibration = 0x2B10,
  kAlgDebugCounter = 0x2D04,
};

constexpr unsigned int kSkipRevision = 2202;
constexpr unsigned int kDecimationRevision = 3098;
constexpr unsigned int kGainRevision = 3384;
constexpr unsigned int kIpCommandRevision = 7569; // above it the IP modes are commands

// The interleaving IP's calibration table and its size query.
constexpr unsigned int kIpTableEntries = 546;
constexpr unsigned int kIpSizeQuery = 0x40000000;
constexpr unsigned int kIpOldRefused = 69;

} // namespace gen5
} // namespace zyn
