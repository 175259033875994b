// The client stream: segments, pieces, time stamps and commands, over reads
// cut where a socket may cut them. Also replays the fuzz target's seeds.
#include <monitor/MonitorStream.h>

#include <QtTest>

#include <string>
#include <vector>

// Defined by the fuzz target; C linkage is needed for the name to match at link time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Writes every callback into one string, so a comparison checks the order between text, commands
// and hidden segments as well as their contents.
class Recorder : public zynmon::StreamSink {
public:
  // The flags come first in angle brackets, s for short, e for a line end and @ before a stamp, so
  // an empty line is logged as "<se>" and the line break. The text is copied by size, as it need
  // not end in a NUL.
  void Text(const char* text, size_t size, bool shortSegment, bool endsLine, const char* stamp) override {
    m_Log += "<";
    if (shortSegment)
      m_Log += "s";
    if (endsLine)
      m_Log += "e";
    if (stamp)
      m_Log += std::string("@") + stamp;
    m_Log += ">" + std::string(text, size);
  }
  void Hidden() override { m_Log += "<h>"; }
  void Command(const std::string& text) override { m_Log += "<cmd:" + text + ">"; }
  void CommandTooLong() override { m_Log += "<too long>"; }
  std::string m_Log;
};

// Feeds each read in turn as the server does: scan until the read is used.
std::string Feed(const std::vector<std::string>& reads, bool cutStamps) {
  zynmon::MonitorStream stream;
  stream.SetCutStamps(cutStamps);
  Recorder r;
  for (const std::string& read : reads) {
    size_t offset = 0;
    // Scan may use less than it is given, for instance when a piece ends in the middle of a read,
    // so it is called again on the rest. It must use at least one byte each time or this loop
    // would not end.
    while (offset < read.size()) {
      uint64_t piece = 0;
      offset += stream.Scan(read.data() + offset, read.size() - offset, r, &piece);
      if (piece)
        r.m_Log += "<piece:" + std::to_string(piece) + ">";
    }
  }
  return r.m_Log;
}

// Adds the NUL that ends a piece, so "hello" with its line break becomes 7 bytes. The argument is
// a C string and therefore cannot contain a NUL itself.
std::string Z(const char* s) { return std::string(s) + std::string(1, '\0'); }

const char kStamp[] = "[2026-12-28T15:24:29.123Z] ";

} // namespace

class StreamTest : public QObject {
  Q_OBJECT
private slots:
  void Segments_data() {
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("expected");
    // The reads travel as hexadecimal text, because they contain NUL bytes and the column holds
    // strings.
    const auto row = [](const char* name, std::vector<std::string> reads, bool cut, const char* expected) {
      QStringList list;
      for (const auto& r : reads)
        list << QString::fromLatin1(QByteArray(r.data(), int(r.size())).toHex());
      QTest::newRow(name) << list << cut << QString::fromLatin1(expected);
    };
    row("line then lone NUL", {Z("hello\n")}, false, "<e>hello\n<h><piece:7>");
    row("empty line: short prompt", {Z("\n")}, false, "<se>\n<h><piece:2>");
    row("header without line end", {Z("INFO : ")}, false, "<>INFO : <piece:8>");
    // The piece size counts the bytes received, not those shown: 27 for the stamp, 7 for the text
    // and 1 for the NUL make 35, although the stamp is cut from the text.
    row("stamp cut when the flag is on", {Z((std::string(kStamp) + "INFO : ").c_str())}, true,
        "<@[2026-12-28T15:24:29.123Z] >INFO : <piece:35>");
    row("stamp kept as text when off", {Z((std::string(kStamp) + "x").c_str())}, false,
        "<>[2026-12-28T15:24:29.123Z] x<piece:29>");
    // The first read gives text but no piece size; the second reports 3 + 5 = 8 for both reads
    // together.
    row("piece over two reads, acknowledged once", {"abc", Z("def\n")}, false, "<>abc<e>def\n<h><piece:8>");
    row("two pieces in one read", {Z("a") + Z("b\n")}, false, "<>a<piece:2><e>b\n<h><piece:3>");
    row("stop command", {Z("RunCmd(0);")}, false, "<cmd:0><piece:11>");
    row("any byte that cannot start the prefix may stand before it", {Z("xRunCmd(0);")}, false,
        "<cmd:0><piece:12>");
    // The second R breaks the match begun by the first and is not tried as a new start, so the
    // whole piece is plain text.
    row("a partial prefix hides the prefix behind it", {Z("RRunCmd(0);")}, false, "<>RRunCmd(0);<piece:12>");
    // The size still covers the bytes that were not shown: 2 before the command, 14 for the
    // command, 6 after it and the NUL make 23.
    row("nothing more of the piece after a command", {Z("a\nRunCmd( 1, x);after\n")}, false,
        "<e>a\n<cmd: 1, x><h><piece:23>");
    // Text is handed on at the end of a read even if it may begin a command, but the match
    // continues, so the command is still recognised.
    row("prefix split over reads: what came first was shown", {"RunC", Z("md(0);")}, false, "<>RunC<cmd:0><piece:11>");
    row("terminator split over reads", {"RunCmd(1,2)", Z(";")}, false, "<cmd:1,2><piece:13>");
    // The next piece starts afresh: its "x);" is plain text and does not complete the command from
    // before the NUL.
    row("a NUL cancels an open command", {Z("RunCmd(0"), Z("x);")}, false, "<piece:9><>x);<piece:4>");
    row("empty command", {Z("RunCmd();")}, false, "<cmd:><piece:10>");
  }
  void Segments() {
    QFETCH(QStringList, reads);
    QFETCH(bool, cut);
    QFETCH(QString, expected);
    std::vector<std::string> bytes;
    for (const QString& r : reads) {
      const QByteArray b = QByteArray::fromHex(r.toLatin1());
      bytes.emplace_back(b.constData(), size_t(b.size()));
    }
    QCOMPARE(QString::fromLatin1(Feed(bytes, cut).c_str()), expected);
  }

  void CommandLongerThanItsBoundIsDropped() {
    const std::string body = "RunCmd(1," + std::string(5000, 'x') + ");";
    // The body is dropped but its bytes still count, so the piece is reported in full: 5011
    // characters and the NUL give 5012.
    QCOMPARE(QString::fromStdString(Feed({Z(body.c_str())}, false)),
             QStringLiteral("<too long><piece:%1>").arg(body.size() + 1));
    // A command text of exactly the maximum size is still accepted. The rfind from position 0
    // tests only how the log begins.
    const std::string fits = "RunCmd(" + std::string(zynmon::kMaxCommandSize, 'y') + ");";
    QVERIFY(Feed({Z(fits.c_str())}, false).rfind("<cmd:yyy", 0) == 0);
  }

  void ClientStampNeedsEveryMark() {
    std::string s = kStamp;
    QVERIFY(zynmon::MonitorStream::IsClientStamp(s.data(), s.size()));
    // One byte short leaves out just the closing space, which is part of the stamp.
    QVERIFY(!zynmon::MonitorStream::IsClientStamp(s.data(), s.size() - 1));
    // These are the positions of all the fixed marks, from the opening bracket at 0 to the space
    // at 26. A digit is put in each, so the check must look at the marks and not only at the
    // length.
    for (size_t at : {0, 5, 8, 11, 14, 17, 20, 24, 25, 26}) {
      std::string broken = s;
      broken[at] = '0';
      QVERIFY2(!zynmon::MonitorStream::IsClientStamp(broken.data(), broken.size()), qPrintable(QString::number(at)));
    }
  }

  void FuzzSeedsRunClean() {
    // The second seed is built with an explicit length, since a string made from a plain literal
    // would end at its first NUL.
    const std::vector<std::string> seeds = {
        std::string("\x05\x01") + Z(kStamp) + Z("INFO : ") + Z("text\n"),
        std::string("\x00\x00", 2) + Z("RunCmd( 1, a, 0x10, 8, int16, 1);\n") + Z(""),
        std::string("\x3F\x00") + "RunCmd(" + std::string(6000, ',') + ");" + std::string(1, '\0'),
        std::string("\x01\x01") + std::string(300, '\0'),
        std::string("\x07\x00") + "no terminator at all",
    };
    // The target returns 0 by convention, so a bad seed shows mainly as a crash or a failed check
    // inside the target.
    for (const std::string& s : seeds)
      QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
  }
};

QTEST_GUILESS_MAIN(StreamTest)
#include "stream_test.moc"
