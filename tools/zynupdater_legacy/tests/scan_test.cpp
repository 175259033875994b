// The monitor's handling of client bytes and of peer owners, without sockets.
#include "MonitorScan.h"
#include "PeerOwner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zynmon;

namespace {

using Result = CommandMatcher::Result;

Result FeedAll(CommandMatcher& m, const std::string& text) {
  Result last = Result::None;
  for (char c : text) {
    const Result r = m.Feed(static_cast<uint8_t>(c));
    if (r != Result::None)
      last = r;
  }
  return last;
}

struct Seen {
  std::vector<std::string> pieces;
  std::vector<uint64_t> acks;
  int unknown = 0;
  bool stop = false;
};

void Take(ClientStream& st, const std::string& bytes, Seen& seen) {
  ASSERT_LE(bytes.size(), st.SpaceSize());
  std::memcpy(st.Space(), bytes.data(), bytes.size());
  st.Added(bytes.size());
  for (;;) {
    ClientStream::Event ev = st.Next();
    if (ev.kind == ClientStream::Event::Kind::None)
      return;
    if (ev.kind == ClientStream::Event::Kind::Stop) {
      seen.stop = true;
      return;
    }
    seen.unknown += ev.unknown_commands;
    if (!ev.suppressed)
      seen.pieces.push_back(ev.piece);
    if (ev.ended_by_nul)
      seen.acks.push_back(ev.delivery_size);
  }
}

} // namespace

TEST(MonitorCommands, OnlyADigitTokenOfZeroStops) {
  const struct {
    const char* text;
    Result expected;
  } cases[] = {
      {"RunCmd(0);", Result::Stop},           {"RunCmd(00);", Result::Stop},      {"RunCmd( 0 1);", Result::Stop},
      {"RunCmd(0,5);", Result::Stop},         {"RunCmd(1, 2);", Result::Unknown}, {"RunCmd(abc);", Result::Unknown},
      {"RunCmd(x);", Result::Unknown},        {"RunCmd();", Result::Unknown},     {"RunCmd(   );", Result::Unknown},
      {"RunCmd(0x);", Result::Unknown},       {"RunCmd(0)", Result::None},        {"RRunCmd(0);", Result::None},
      {"text RunCmd(0); more", Result::Stop},
  };
  for (const auto& c : cases) {
    CommandMatcher m;
    EXPECT_EQ(FeedAll(m, c.text), c.expected) << c.text;
  }
}

TEST(MonitorCommands, MatchCarriesOverReadsAndStartsOverAfterAnUnknownOne) {
  CommandMatcher m;
  EXPECT_EQ(FeedAll(m, "RunC"), Result::None);
  EXPECT_EQ(FeedAll(m, "md(0"), Result::None);
  EXPECT_EQ(FeedAll(m, ");"), Result::Stop);
  EXPECT_EQ(FeedAll(m, "RunCmd(7);"), Result::Unknown);
  EXPECT_EQ(FeedAll(m, "RunCmd(0);"), Result::Stop);
  // An argument list without end is given up, not grown.
  EXPECT_EQ(FeedAll(m, "RunCmd(" + std::string(1000, '1') + ");"), Result::None);
}

TEST(MonitorStream, AcknowledgesEachDeliveryWholeOverAnyNumberOfReads) {
  ClientStream st;
  Seen seen;
  Take(st, "[2024-03-05T14:07:09.042Z] INFO : ", seen);
  Take(st, std::string("\0", 1), seen);
  Take(st, std::string("hello\n\0two\0", 11), seen);
  EXPECT_EQ(seen.acks, (std::vector<uint64_t>{35, 7, 4}));
  EXPECT_EQ(seen.pieces, (std::vector<std::string>{"[2024-03-05T14:07:09.042Z] INFO : ", std::string("\0", 1),
                                                   "hello\n", std::string("\0", 1), std::string("two\0", 4)}));
  EXPECT_FALSE(st.MidDelivery());
}

TEST(MonitorStream, CommandSilencesTheRestOfItsDeliveryOnly) {
  ClientStream st;
  Seen seen;
  Take(st, std::string("a\nRunCmd(1, x, y);tail\n\0next\n\0", 30), seen);
  EXPECT_EQ(seen.unknown, 1);
  EXPECT_EQ(seen.pieces, (std::vector<std::string>{"a\n", "next\n", std::string("\0", 1)}));
  EXPECT_EQ(seen.acks, (std::vector<uint64_t>{24, 6}));

  Take(st, "RunCmd(0);", seen);
  EXPECT_TRUE(seen.stop);
}

TEST(MonitorStream, FullBufferWithoutTerminatorIsOnePieceOfAnOpenDelivery) {
  ClientStream st;
  Seen seen;
  Take(st, std::string(ClientStream::kBufferSize, 'x'), seen);
  EXPECT_EQ(seen.pieces.size(), 1u);
  EXPECT_TRUE(seen.acks.empty());
  EXPECT_TRUE(st.MidDelivery());
  Take(st, std::string("y\0", 2), seen);
  EXPECT_EQ(seen.acks, (std::vector<uint64_t>{ClientStream::kBufferSize + 2}));
}

TEST(MonitorText, ControlBytesShowEscaped) {
  EXPECT_EQ(Escape("\x1B[2J\tok\r\n\x7F\x01", 11), "\\x1B[2J\tok\r\n\\x7F\\x01");
  // 0x9B is a terminal's one-byte CSI; the rest shows no raw byte either.
  EXPECT_EQ(Escape("\x80\x9B"
                   "2J\xC3\xA9\xFF",
                   7),
            "\\x80\\x9B"
            "2J\\xC3\\xA9\\xFF");
  const char field[4] = {'a', 'b', 'c', 'd'}; // no NUL: ends at its length
  EXPECT_EQ(EscapeField(field, sizeof field), "abcd");
}

TEST(MonitorText, HelloIsValidOnlyWholeAndTagged) {
  uint8_t record[zyn::monitor::kHelloSize];
  zyn::monitor::Hello h;
  h.pid = 42;
  std::memcpy(h.tag, zyn::kMonitorValidationTag, 4);
  std::strcpy(h.type, "ZYN43");
  zyn::monitor::EncodeHello(h, record);
  EXPECT_TRUE(CheckHello(record, sizeof record).valid);
  EXPECT_FALSE(CheckHello(record, sizeof record - 1).valid);
  record[33] = '?';
  const HelloCheck wrong = CheckHello(record, sizeof record);
  EXPECT_FALSE(wrong.valid);
  EXPECT_EQ(wrong.tag,
            std::string(1, zyn::kMonitorValidationTag[0]) + "?" + std::string(zyn::kMonitorValidationTag + 2, 2));
}

namespace {

sockaddr_in End(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

class TableOwners : public PeerOwnerLookup {
public:
  explicit TableOwners(std::string table) : m_table(std::move(table)) {}
  bool OwnerOf(const sockaddr_in& peer, const sockaddr_in& local, uid_t* uid) override {
    return FindOwnerInTable(m_table, peer, local, uid);
  }

private:
  std::string m_table;
};

} // namespace

TEST(MonitorPeers, OnlyTheOwnUserAndRootAreServed) {
  // Port 55555 is D903; 127.0.0.1 is 0100007F. The monitor's own end of
  // each connection (uid 1000 here) must not be taken for the peer's.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:D903 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 0100007F:9C40 0100007F:D903 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0100007F:D903 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n"
      "   3: 0100007F:9C41 0100007F:D903 01 00000000:00000000 00:00000000 00000000     0        0 4 1\n"
      "   4: 0100007F:D903 0100007F:9C41 01 00000000:00000000 00:00000000 00000000  1000        0 5 1\n"
      "   5: 0100007F:9C42 0100007F:D903 01 00000000:00000000 00:00000000 00000000  1001        0 6 1\n"
      "   6: 0100007F:D903 0100007F:9C42 01 00000000:00000000 00:00000000 00000000  1000        0 7 1\n";
  TableOwners owners(table);
  const sockaddr_in monitor = End("127.0.0.1", 55555);
  const struct {
    uint16_t peerPort;
    PeerVerdict expected;
  } cases[] = {
      {40000, PeerVerdict::Served},    // own user
      {40001, PeerVerdict::Served},    // root
      {40002, PeerVerdict::OtherUser}, // another user
      {40003, PeerVerdict::NotFound},  // gone before it was looked up
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgePeer(owners, End("127.0.0.1", c.peerPort), monitor, 1000), c.expected) << c.peerPort;
}
