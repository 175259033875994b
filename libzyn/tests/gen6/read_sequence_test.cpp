// Fixed sequences of reads and of what disturbs them, on each Gen5/6 board
// and transport of the sequence rig (the ZYN318, ZYN326 and the two-channel
// ZYN517 and ZYN509 on USB 2.0 and PCIe, the ZYN721 on USB 3, USB 2.0 and
// PCIe): every answer checked by its own bytes
// (see ReadSequence.h). The fuzz target gen56_read_sequence runs the same
// steps taken from bytes; what it finds is kept as a row here and as a
// regression input.
#include "ReadSequence.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace zyntest {
namespace {

struct Row {
  const char* name;
  std::vector<Step> steps;
};

const Row kRows[] = {
    // The refused dump leaves the board nothing to send into the next one.
    {"RefusedDumpThenAnotherRegion", {{Op::kDumpPastEnd, 0, 0}, {Op::kDump, 1, 2, 20}, {Op::kGetData, 0x21, 1, 0x12}}},
    {"RefusedDumpAtTheVeryEndThenRecords", {{Op::kDumpPastEnd, 63, 255}, {Op::kRecords, 2, 1}, {Op::kDump, 0, 0, 255}}},
    {"RefusedWholeRangeThenDump", {{Op::kDumpPastEnd, 255}, {Op::kDump, 3, 0, 9}}},
    {"GetDataPastTheEndThenReads",
     {{Op::kGetDataPastEnd, 0, 1}, {Op::kGetData, 0x31, 1, 0x09}, {Op::kGetDataPastEnd, 1}, {Op::kDump, 4, 1, 3},
      {Op::kGetData, 0x07, 3, 0x02}}},
    // A single record read page by page between reads of the records, its
    // trigger on pages of its own.
    {"PagesBetweenRecordReads", {{Op::kGetData, 0x10, 1, 0x11}, {Op::kPages, 3}, {Op::kGetData, 0x23, 2, 0x20},
                                 {Op::kSlowBoard}, {Op::kPages, 1, 9}, {Op::kLateSend}, {Op::kPages, 2, 5},
                                 {Op::kDump, 2, 1, 7}}},
    // An application's recovery after a read timed out.
    {"TimedOutReadThenDisarmArmTriggerRead",
     {{Op::kSlowBoard},
      {Op::kDump, 4, 0, 100},
      {Op::kBoardWell},
      {Op::kDisarm},
      {Op::kArmAndTrigger},
      {Op::kGetData, 0x10, 1, 0x08},
      {Op::kDump, 5, 0, 100}}},
    {"TimedOutGetDataThenStreamingStopThenRead",
     {{Op::kSlowBoard}, {Op::kGetData, 0, 1, 0}, {Op::kBoardWell}, {Op::kStopStreaming}, {Op::kDump, 6, 1, 40}}},
    // The board sends what it kept once the next read is refused, or
    // within it.
    {"TimedOutReadThenLateSendThenReads",
     {{Op::kSlowBoard}, {Op::kDump, 7, 0, 30}, {Op::kDump, 8, 0, 30}, {Op::kLateSend}, {Op::kDump, 9, 0, 30},
      {Op::kGetData, 0x32, 1, 0x19}}},
    // A part sent, the rest held while the next read comes.
    {"PartSentRestHeldWhileTheNextReadComes",
     {{Op::kPartSent, 0}, {Op::kDump, 10, 0, 200}, {Op::kDump, 11, 0, 20}, {Op::kLateSend}, {Op::kDump, 12, 0, 20},
      {Op::kRecords, 0, 0}}},
    {"FailedTransferThenReads", {{Op::kFailedTransfer}, {Op::kDump, 13, 0, 50}, {Op::kDump, 14, 0, 50},
                                 {Op::kGetData, 0x05, 1, 0x30}}},
    // Each close kind, a new find, and reads of the new device.
    {"CloseKindsThenNewFindThenReads",
     {{Op::kDump, 15, 0, 10}, {Op::kClose, 0}, {Op::kGetData, 0x40, 3, 0x21}, {Op::kClose, 1}, {Op::kDump, 16, 0, 10},
      {Op::kClose, 2}, {Op::kRecords, 5, 3}, {Op::kDump, 17, 0, 10}}},
    {"TimedOutReadThenCloseThenLateSendThenReads",
     {{Op::kSlowBoard}, {Op::kDump, 18, 0, 60}, {Op::kClose, 0}, {Op::kLateSend}, {Op::kDump, 19, 0, 60},
      {Op::kGetData, 0x11, 2, 0x11}}},
    // What the board sent stops past its data path (USB 3, PCIe), where the
    // restart's pulses do not reach: a disarm, a streaming stop and a close
    // each leave nothing of it for the next read.
    {"HeldPastThePathThenDisarmArmTriggerRead",
     {{Op::kHeldPastPath, 1}, {Op::kDump, 24, 0, 100}, {Op::kHeldPastPath, 0}, {Op::kDisarm}, {Op::kArmAndTrigger},
      {Op::kDump, 25, 0, 100}, {Op::kGetData, 0x10, 1, 0x08}}},
    {"HeldPastThePathThenStreamingStopThenRead",
     {{Op::kHeldPastPath, 1}, {Op::kGetData, 0, 1, 0}, {Op::kHeldPastPath, 0}, {Op::kStopStreaming},
      {Op::kDump, 26, 1, 40}}},
    {"HeldPastThePathThenCloseThenReads",
     {{Op::kHeldPastPath, 1}, {Op::kDump, 27, 0, 60}, {Op::kHeldPastPath, 0}, {Op::kClose, 0}, {Op::kDump, 28, 0, 60},
      {Op::kGetData, 0x11, 2, 0x11}}},
    // A transfer that ends short while the board sends the rest late.
    {"ShortTransferThenReads",
     {{Op::kShortTransfer, 1}, {Op::kDump, 29, 0, 200}, {Op::kGetData, 0x12, 1, 0x10}, {Op::kLateSend},
      {Op::kDump, 30, 0, 20}, {Op::kRecords, 1, 2}}},
    // A close, a disarm or a streaming stop on another thread while a read
    // waits inside its transfer: the read leaves right or refused, the next
    // read is right.
    {"CloseInsideARead",
     {{Op::kCloseInsideRead, 0, 0, 50}, {Op::kCloseInsideRead, 1, 1, 0x21}, {Op::kCloseInsideRead, 2, 0, 9}}},
    {"HeldPastThePathThenCloseInsideARead",
     {{Op::kHeldPastPath, 1}, {Op::kDump, 24, 0, 2}, {Op::kCloseInsideRead, 1, 0, 9}, {Op::kGetData, 0x11, 2, 0x11}}},
    {"DisarmOrStopInsideARead",
     {{Op::kDisarmInsideRead, 0, 1, 0x12}, {Op::kDisarmInsideRead, 3, 0, 80}, {Op::kStopInsideRead, 0, 1, 0x09},
      {Op::kStopInsideRead, 5, 0, 30}}},
    // The path still stalled when the device closes: the close ends the
    // stall, and the new find and its reads are right.
    {"HeldPastThePathUntilTheCloseThenReads",
     {{Op::kHeldPastPath, 1}, {Op::kDump, 29, 0, 60}, {Op::kClose, 1}, {Op::kDump, 30, 0, 60},
      {Op::kRecords, 3, 2}}},
    // A read ended by a failed or short transfer, or with part sent, then a
    // close: the new find and its reads are right, the rest sent late too.
    {"FailedTransferThenCloseThenReads",
     {{Op::kFailedTransfer}, {Op::kDump, 31, 0, 50}, {Op::kClose, 0}, {Op::kDump, 32, 0, 50},
      {Op::kGetData, 0x05, 1, 0x30}}},
    {"PartSentThenCloseThenLateSendThenReads",
     {{Op::kPartSent, 1}, {Op::kDump, 33, 0, 200}, {Op::kClose, 1}, {Op::kLateSend}, {Op::kDump, 34, 0, 20},
      {Op::kRecords, 2, 2}}},
    {"ShortTransferThenCloseThenLateSendThenReads",
     {{Op::kShortTransfer, 0}, {Op::kGetData, 0x12, 1, 0x10}, {Op::kClose, 2}, {Op::kLateSend},
      {Op::kDump, 35, 0, 30}, {Op::kGetData, 0x21, 1, 0x09}}},
    // Two threads' reads at once: each refused at once or right.
    {"TwoThreadsReading",
     {{Op::kTwoReads, 0, 20, 30}, {Op::kTwoReads, 1, 21, 31}, {Op::kTwoReads, 2, 22, 32}, {Op::kDump, 23, 0, 10}}},
    // The same while the board keeps what it is asked for: the read inside
    // logs its time-out, the one refused beside it a line of its own.
    {"TwoThreadsReadingASlowBoard",
     {{Op::kSlowBoard}, {Op::kTwoReads, 1, 24, 33}, {Op::kTwoReads, 0, 25, 34}, {Op::kLateSend}, {Op::kDump, 26, 0, 10},
      {Op::kGetData, 0x21, 1, 0x10}}},
};

using Case = std::tuple<size_t, Gen56Board>;

class ReadSequences : public ReadSequence, public ::testing::WithParamInterface<Case> {};

TEST_P(ReadSequences, EveryReadHoldsItsOwnBytesOrIsRefusedWithItsReason) {
  const Row& row = kRows[std::get<0>(GetParam())];
  const Gen56Board board = std::get<1>(GetParam());
  Run(board, row.steps, [](const std::string& fault) { ADD_FAILURE() << fault; });
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (size_t r = 0; r < sizeof kRows / sizeof kRows[0]; ++r)
    for (Gen56Board b : kSeqBoards)
      cases.emplace_back(r, b);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadSequences, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(kRows[std::get<0>(i.param)].name) + "_" + NameOf(std::get<1>(i.param));
                         });

} // namespace
} // namespace zyntest
