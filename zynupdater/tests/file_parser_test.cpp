// Bitstream and Intel HEX readers: the stream against python3-intelhex's
// image of the same file, the whole-file checks, and the choice by name.
#include "FileParser.h"
#include "Fixtures.h"
#include "HexFiles.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace zynupdater;
using namespace zynupdater_test;

namespace {

// Only one stdout capture can be open at a time in googletest, so f must not call Capture itself.
// An ASSERT that fails inside f returns from f alone, so the capture is still closed and the test
// goes on.
std::string Capture(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The whole stream in chunks of block bytes; checks that only the last
// chunk is short and carries done.
std::string Stream(FileParser& p, uint32_t block) {
  // Clear takes the reader back to the first byte, so one reader can be streamed again with
  // another block size, also after ReadData.
  p.SetBlockSize(block);
  EXPECT_EQ(p.Clear(), 0);
  std::string bytes;
  // The guard ends the loop after a million chunks, so a reader that never reports done cannot
  // hang the test.
  for (int done = 0, guard = 0; !done && guard < 1000000; ++guard) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (p.ParseRecord(&data, &length, &done) != 0) {
      ADD_FAILURE() << "stream failed";
      break;
    }
    // The last chunk's length is left unchecked because it may be short, or zero for an empty
    // image: 2500 bytes in blocks of 1024 come as 1024, 1024 and 452.
    if (!done) {
      EXPECT_EQ(length, block);
    }
    bytes.append(reinterpret_cast<const char*>(data), length);
  }
  return bytes;
}

// The result of streaming to the end: 0 done, 1 a chunk failed.
int StreamResult(FileParser& p, uint32_t block) {
  // Unlike Stream this does not call Clear, so it goes on from where the reader stands; the
  // callers prepare the reader themselves.
  p.SetBlockSize(block);
  for (int done = 0; !done;) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (p.ParseRecord(&data, &length, &done) != 0)
      return 1;
  }
  return 0;
}

class ReaderTest : public zyntest::TempDirTest {
protected:
  // An .mcs reader over the text, parsed; its output in *out.
  std::unique_ptr<FileParser> Hex(const std::string& text, int* parse, std::string* out = nullptr) {
    // Each call writes the same file name, so a second call in one test replaces the image of the
    // first.
    const std::string path = PathOf("image.mcs");
    WriteBytes(path, text);
    std::unique_ptr<FileParser> p;
    // Creation and parsing share one capture, so *out holds the messages of both. Without a reader
    // *parse becomes -1, which matches neither the 0 nor the 1 the tests expect.
    const std::string o = Capture([&] {
      EXPECT_EQ(CreateFileParser(path, &p), 0);
      *parse = p ? p->Parse() : -1;
    });
    if (out)
      *out = o;
    return p;
  }
};

TEST_F(ReaderTest, StreamsEqualIntelhexImages) {
  // Holes, a start at 0x1000, both address records, data ending at 0x100
  // followed by data at 0x10000, an identification sequence.
  for (const char* name : {"holes", "start1000", "linear", "segment", "fpgaid"}) {
    SCOPED_TRACE(name);
    const std::string expected = zyntest::ReadFile(Fixture(std::string(name) + ".bin"));
    // An empty expected image would let a reader that delivers nothing pass.
    ASSERT_FALSE(expected.empty());
    std::unique_ptr<FileParser> p;
    std::string md5;
    const std::string out = Capture([&] {
      ASSERT_EQ(CreateFileParser(Fixture(std::string(name) + ".mcs"), &p), 0);
      ASSERT_EQ(p->Parse(), 0);
      ASSERT_EQ(p->ReadData(&md5), 0);
    });
    // ReadData ran inside the same capture, so this exact match also shows that it prints nothing
    // on success.
    EXPECT_EQ(out, "INFO: Parsing .mcs file ... success.\n");
    EXPECT_EQ(p->DataLength(), expected.size());
    // 528 is no multiple of the other sizes, so its chunk borders cut the image at other places
    // than theirs do.
    for (uint32_t block : {128u, 256u, 528u, 1024u})
      EXPECT_EQ(Stream(*p, block), expected) << block;
    EXPECT_EQ(md5, Md5Text(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()));
  }
  std::unique_ptr<FileParser> p;
  Capture([&] {
    CreateFileParser(Fixture("start1000.mcs"), &p);
    p->Parse();
  });
  const std::string s = Stream(*p, 1024);
  // The gap below the first record is delivered as 0xFF, so the first data byte stands at offset
  // 4096 of the stream. DataBytes counts the 100 bytes from the records and leaves that fill out.
  EXPECT_EQ(s.find_first_not_of('\xFF'), 0x1000u);
  EXPECT_EQ(p->DataBytes(), 100u);
}

TEST_F(ReaderTest, Md5TextsEqualMd5sum) {
  for (const char* name : {"holes.bin", "linear.bin"}) {
    std::FILE* pipe = popen(("md5sum " + Fixture(name)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {0};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    const std::string bytes = zyntest::ReadFile(Fixture(name));
    const std::string ours = Md5Text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // md5sum prints 32 lower-case digits and then the file name, while Md5Text gives upper case.
    // The comparison must therefore ignore case, and only the first 32 characters are passed.
    EXPECT_TRUE(Md5TextsEqual(ours, std::string(line, 32))) << ours << " " << line;
    EXPECT_EQ(ours.find_first_of("abcdef"), std::string::npos);
  }
  // A null pointer is accepted with length 0 and gives the digest of empty input.
  EXPECT_EQ(Md5Text(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST_F(ReaderTest, FpgaIdentifier) {
  int parse = 0;
  // Split across records: found.
  auto p = Hex(HexText().Data(0, {0, 0x30, 0x01}).Data(3, {0x80, 0x01, 0x04, 0x25}).Data(7, {0x00, 0x93}).End().Text(),
               &parse);
  EXPECT_EQ(parse, 0);
  // The identifier is the four bytes after 30 01 80 01, high byte first: here 04 25 from the
  // second record and 00 93 from the third.
  EXPECT_EQ(p->FpgaId(), 0x04250093u);
  // Only the first match counts.
  p = Hex(HexText()
              .Data(0, {0x30, 0x01, 0x80, 0x01, 0x02, 0xE9, 0xA0, 0x93, 0x30, 0x01, 0x80, 0x01, 1, 2, 3, 4})
              .End()
              .Text(),
          &parse);
  EXPECT_EQ(p->FpgaId(), 0x02E9A093u);
  p = Hex(HexText().Data(0, Pattern(64, 3)).End().Text(), &parse);
  EXPECT_EQ(parse, 0);
  // Data without that sequence is no parse error; the identifier just stays 0.
  EXPECT_EQ(p->FpgaId(), 0u);
}

TEST_F(ReaderTest, WholeFileChecks) {
  const std::vector<uint8_t> d16 = Pattern(16, 1);
  struct Case {
    const char* what;
    std::string text;
    // An empty string is found in any output, so such a row checks only the result and the closing
    // "failed." line.
    const char* message; // in the output, or empty
  };
  // Each builder call adds one line, which gives the line numbers in the messages. In the checksum
  // row the bytes 01 00 10 00 00 add up to 0x11, so EF would be right and EE is one off. In
  // "backwards" the first record ends at 0x1F and the next starts at 0x18, below the expected
  // 0x20. In "segment below" segment 1 means base 0x10, again below 0x20. The last row's data ends
  // exactly at 4 GiB.
  const Case cases[] = {
      {"no end record", HexText().Data(0, d16).Text(), ""},
      {"checksum", HexText().Data(0, d16).Raw(":0100100000EE\n").End().Text(),
       "\nERROR: Checksum error in MCS file at line 2.\n"},
      {"unknown type", HexText().Data(0, d16).Raw(":0000000300FD\n").End().Text(), ""},
      {"cut short", HexText().Data(0, d16).Raw(":1000100001020304\n").Text(), "Invalid record in MCS file at line 2"},
      {"not a digit", HexText().Data(0, d16).Raw(":01001000G0EF\n").End().Text(), "Invalid record in MCS file at line 2"},
      {"backwards", HexText().Data(0x10, d16).Data(0x18, d16).End().Text(), "Error in input file at line 2!"},
      // Below the expected address only in full linear addresses: the low
      // 16 bits (0x0020 against 0x0010) would let it through.
      {"later segment below",
       HexText().Linear(1).Data(0, d16).Linear(0).Data(0x20, d16).End().Text(), "Error in input file at line 4!"},
      {"segment below", HexText().Data(0, Pattern(0x20, 2)).Segment(1).Data(0, d16).End().Text(),
       "Error in input file at line 3!"},
      {"beyond the largest image", HexText().Linear(0xFFFF).Data(0xFFF0, d16).End().Text(),
       "Data beyond the largest image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int parse = 0;
    std::string out;
    Hex(c.text, &parse, &out);
    EXPECT_EQ(parse, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // "failed.\n" is eight characters long and must come last, after any error message.
    EXPECT_EQ(out.substr(out.size() - 8), "failed.\n");
  }
}

TEST_F(ReaderTest, StreamRefusesWhatParseRefuses) {
  // The stream keeps its own checks: a reader streamed without Parse.
  MCSParser p;
  // SetText hands the records over without a file, so nothing has checked them before the stream
  // does.
  p.SetText(HexText().Linear(1).Data(0, Pattern(16, 1)).Linear(0).Data(0x20, Pattern(16, 1)).End().Text());
  std::string out = Capture([&] { EXPECT_EQ(StreamResult(p, 1024), 1); });
  EXPECT_NE(out.find("\nERROR: Error in input file at line 4!\n"), std::string::npos);
  // A 4 GiB hole is refused, not collected.
  p.SetText(HexText().Data(0, Pattern(4, 1)).Linear(0xFFFF).Data(0, Pattern(4, 1)).End().Text());
  std::string md5;
  out = Capture([&] { EXPECT_EQ(p.ReadData(&md5), 1); });
}

TEST_F(ReaderTest, EmptyStreamAndSeparators) {
  int parse = 0;
  auto p = Hex(HexText().End().Text(), &parse);
  EXPECT_EQ(parse, 0);
  EXPECT_EQ(p->DataLength(), 0u);
  // With only an end record, the first chunk must already carry done and have length 0.
  EXPECT_EQ(Stream(*p, 256), "");
  // Lower-case digits, CR LF and blank lines between records.
  p = Hex(":0400000001020304f2\r\n\r\n   :00000001FF", &parse);
  EXPECT_EQ(parse, 0);
  // The record's bytes add up to 0x0E, which the lower-case f2 completes to 0x100. The end record
  // has leading spaces and no line end, and is still read.
  EXPECT_EQ(Stream(*p, 256), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(ReaderTest, ChoiceByName) {
  WriteBytes(PathOf("image.MCS"), HexText().End().Text());
  std::unique_ptr<FileParser> p;
  // The file exists and holds a valid end record, so only the upper-case extension can be the
  // reason for the refusal.
  std::string out = Capture([&] { EXPECT_EQ(CreateFileParser(PathOf("image.MCS"), &p), 1); });
  EXPECT_EQ(out, "ERROR: Unknown file format. (" + PathOf("image.MCS") + ")\n");
  struct Row {
    const char* name;
    bool bit, bundle;
  };
  // None of these files is written here and the returned status is ignored: the kind of reader
  // follows from the name, even where there is nothing to open.
  for (const Row& r : {Row{"a.mcs", false, false}, Row{"a.bit", true, false}, Row{"a.zip", false, true},
                       Row{"a.krv", false, true}, Row{"a.mmcs", false, true}}) {
    Capture([&] { CreateFileParser(PathOf(r.name), &p); });
    ASSERT_TRUE(p) << r.name;
    EXPECT_EQ(p->IsBitFile(), r.bit) << r.name;
    EXPECT_EQ(p->IsBundle(), r.bundle) << r.name;
  }
  out = Capture([&] { EXPECT_EQ(CreateFileParser(PathOf("missing.mcs"), &p), 1); });
  EXPECT_EQ(out, "ERROR: Failed to open input file: " + PathOf("missing.mcs") + ".\n");
  // An empty .mcs file is refused on creation, whereas an empty .bit file gets a reader and fails
  // only in Parse.
  WriteBytes(PathOf("empty.mcs"), "");
  out = Capture([&] { EXPECT_EQ(CreateFileParser(PathOf("empty.mcs"), &p), 1); });
  EXPECT_EQ(out, "ERROR: Empty file.\n");
}

TEST_F(ReaderTest, Bitstreams) {
  const std::vector<uint8_t> bytes = Pattern(2500, 9);
  WriteBytes(PathOf("image.bit"), std::string(bytes.begin(), bytes.end()));
  std::unique_ptr<FileParser> p;
  std::string out = Capture([&] {
    ASSERT_EQ(CreateFileParser(PathOf("image.bit"), &p), 0);
    EXPECT_EQ(p->Parse(), 0);
  });
  EXPECT_EQ(out, "INFO: Parsing .bit file ... success.\n");
  EXPECT_EQ(p->DataLength(), 2500u);
  EXPECT_EQ(p->FpgaId(), 0u);
  EXPECT_EQ(Stream(*p, 1024), std::string(bytes.begin(), bytes.end()));

  // The file shrinks after it was measured (beyond what stdio holds): the
  // read that finds nothing fails instead of ending the image early.
  const std::vector<uint8_t> big = Pattern(100000, 3);
  WriteBytes(PathOf("big.bit"), std::string(big.begin(), big.end()));
  Capture([&] { CreateFileParser(PathOf("big.bit"), &p); });
  // The order matters: the reader has the file open and stands at its start before the file is
  // emptied. Stream would not do here, since it calls Clear again and reports a failed chunk as a
  // test failure.
  p->Clear();
  WriteBytes(PathOf("big.bit"), "");
  out = Capture([&] { EXPECT_EQ(StreamResult(*p, 1024), 1); });
  EXPECT_EQ(out, "ERROR: Failed to read input file.\n");

  WriteBytes(PathOf("image.bit"), "");
  out = Capture([&] {
    ASSERT_EQ(CreateFileParser(PathOf("image.bit"), &p), 0);
    EXPECT_EQ(p->Parse(), 1);
  });
  // Here the error follows the "failed." line, while the Intel HEX reader puts its errors before
  // it.
  EXPECT_EQ(out, "INFO: Parsing .bit file ... failed.\nERROR: Empty file.\n");
  out = Capture([&] { EXPECT_EQ(CreateFileParser(PathOf("none.bit"), &p), 1); });
  // The message for a .bit file does not name the path, unlike the one for .mcs.
  EXPECT_EQ(out, "ERROR: Failed to open input file.\n");
}

} // namespace
