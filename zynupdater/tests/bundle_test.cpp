// Bundles written by python's zipfile: meta.cfg, the image chosen by its
// identity, the MD5 integrity check and the member reads.
#include "FileParser.h"
#include "Fixtures.h"
#include "HexFiles.h"
#include "TempDirFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zynupdater;
using namespace zynupdater_test;

namespace {

// Runs f with standard output captured by GoogleTest and returns what it printed. GoogleTest
// allows one stdout capture at a time, so f must not call Capture or OpenBundle itself.
std::string Capture(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The status of Open goes to *result and its text, if wanted, to *out. The parser comes back even
// after a failed Open, so a caller looks at *result before using it.
std::unique_ptr<ZipParser> OpenBundle(const std::string& name, int* result, std::string* out = nullptr) {
  auto p = std::make_unique<ZipParser>();
  const std::string o = Capture([&] { *result = p->Open(Fixture(name)); });
  if (out)
    *out = o;
  return p;
}

TEST(Bundle, SelectsParsesAndStreamsTheImage) {
  int open = 1;
  auto p = OpenBundle("v09.mmcs", &open);
  ASSERT_EQ(open, 0);
  EXPECT_EQ(p->Metadata().version, "0.9");
  EXPECT_EQ(p->Metadata().created, "2026-12-01");
  ASSERT_EQ(p->Metadata().images.size(), 2u);
  // Below 1.0 the pcb value names the image; an empty or erased identity never matches.
  for (const char* none : {"", "image_a", "pcb-a", "\xFF\xFF\xFF\xFF", "FFFFFFFF-FFFF"})
    EXPECT_EQ(p->SelectImage(none), 1) << none;
  // The refused identities above must leave no selection behind: both the entry and the parse
  // still fail, with the same message.
  BundleImageEntry entry;
  std::string out = Capture([&] { EXPECT_EQ(p->GetSelectedImage(&entry), 1); });
  EXPECT_EQ(out, "ERROR: Firmware image not selected (Internal error).\n");
  out = Capture([&] { EXPECT_EQ(p->Parse(), 1); });
  EXPECT_EQ(out, "ERROR: Firmware image not selected (Internal error).\n");

  ASSERT_EQ(p->SelectImage("PCB-A"), 0);
  ASSERT_EQ(p->GetSelectedImage(&entry), 0);
  EXPECT_EQ(entry.file, "a.mcs");
  EXPECT_EQ(entry.revision, "7");
  EXPECT_EQ(entry.description, "First");
  out = Capture([&] { EXPECT_EQ(p->Parse(), 0); });
  EXPECT_EQ(out, "INFO: Image integrity check ... success.\nINFO: Parsing mmcs file ... success.\n");
  EXPECT_EQ(p->DataLength(), 300u);
  std::string md5;
  ASSERT_EQ(p->ReadData(&md5), 0);
  // The image is rebuilt from its pattern and hashed here, so the sum from ReadData is compared
  // with the expected 300 bytes themselves, not with a checksum text from the bundle.
  const std::vector<uint8_t> a = Pattern(300, 9);
  EXPECT_EQ(md5, Md5Text(a.data(), a.size()));

  // The second entry has no description of its own.
  EXPECT_EQ(p->SelectImage("PCB-B"), 0);
  // The entry object is reused while it still holds image A's "First", so the empty strings below
  // show that GetSelectedImage overwrites the fields this image leaves out.
  ASSERT_EQ(p->GetSelectedImage(&entry), 0);
  EXPECT_EQ(entry.description, "");
  EXPECT_EQ(entry.interface, "");
}

TEST(Bundle, Listing) {
  int open = 1;
  auto p = OpenBundle("v09.mmcs", &open);
  ASSERT_EQ(open, 0);
  const std::string md5s = zyntest::ReadFile(Fixture("md5.txt"));
  // md5.txt holds two sums of 32 digits with one separating character: characters 0 to 31, then 33
  // to 64.
  const std::string md5_a = md5s.substr(0, 32), md5_b = md5s.substr(33, 32);
  const std::string out = Capture([&] { p->PrintArchiveInfo(); });
  // The whole text is compared. Image B has no interface, revision or description, yet each label
  // is still printed. Its sum is expected in upper case, so the text from md5.txt is raised first.
  EXPECT_EQ(out, "\n\tCreated date:    2026-12-01\n\tArchive version: v0.9\n"
                 "\n\tName:                 Image A\n\tInterface:            pcie\n\tRevision:             7\n"
                 "\tDescription:          First\n\tUUID:                 PCB-A\n"
                 "\tMCS checksum (MD5):   " + md5_a + " \n"
                 "\n\tName:                 Image B\n\tInterface:            \n\tRevision:             \n"
                 "\tDescription:          \n\tUUID:                 PCB-B\n"
                 "\tMCS checksum (MD5):   " + [&] { std::string u; for (char c : md5_b) u += char(toupper(c)); return u; }() + " \n");

  // A lower-case checksum type checks nothing; a wrong checksum shows.
  p = OpenBundle("md5lower.mmcs", &open);
  std::string listing = Capture([&] { p->ShowBundle(); });
  EXPECT_NE(listing.find("\tMCS checksum (md5):   " + md5_a + " UNVERIFIED\n"), std::string::npos) << listing;
  // With the check skipped, the integrity line seen for v09.mmcs is missing and the parse still
  // succeeds.
  std::string parse = Capture([&] {
    p->SelectImage("PCB-A");
    EXPECT_EQ(p->Parse(), 0);
  });
  EXPECT_EQ(parse, "INFO: Parsing mmcs file ... success.\n");
  p = OpenBundle("mismatch.mmcs", &open);
  listing = Capture([&] { p->ShowBundle(); });
  EXPECT_NE(listing.find(std::string(32, '0') + " (MISMATCH)\n"), std::string::npos) << listing;
}

TEST(Bundle, IntegrityMismatchAsksTheUser) {
  for (bool yes : {true, false}) {
    int open = 1;
    auto p = OpenBundle("mismatch.mmcs", &open);
    ASSERT_EQ(open, 0);
    // Counts the questions: the user is asked exactly once per parse, whatever the answer.
    int asked = 0;
    p->SetConfirm([&] {
      ++asked;
      return yes;
    });
    ASSERT_EQ(p->SelectImage("PCB-A"), 0);
    int result = -1;
    const std::string out = Capture([&] { result = p->Parse(); });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(result, yes ? 0 : 1);
    // A yes lets the parse go on, so its success line follows the warning; after a no the warning
    // is all that is printed.
    const std::string warning = "\nWARNING: Firmware Image integrity check failed.\n         Image file may be corrupted.\n";
    EXPECT_EQ(out, yes ? warning + "INFO: Parsing mmcs file ... success.\n" : warning);
  }
  // Without an answer it is no.
  int open = 1;
  // SetConfirm is not called here, so the parser has nobody to ask and must refuse the mismatching
  // image.
  auto p = OpenBundle("mismatch.mmcs", &open);
  p->SelectImage("PCB-A");
  Capture([&] { EXPECT_EQ(p->Parse(), 1); });
}

TEST(Bundle, VersionsAndLineEnds) {
  int open = 1;
  std::string out;
  auto p = OpenBundle("v09_nopcb.mmcs", &open, &out);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(out, "ERROR: Missing required key pcb in meta.cfg (Internal error)\n");
  // From 1.0 on the section names are the identities.
  p = OpenBundle("v10.mmcs", &open);
  ASSERT_EQ(open, 0);
  // The pcb value no longer counts: "PCB-A" is refused and the section name "image_b" accepted,
  // the reverse of the 0.9 bundle, where "image_a" was refused.
  EXPECT_EQ(p->SelectImage("PCB-A"), 1);
  EXPECT_EQ(p->SelectImage("image_b"), 0);
  Capture([&] { EXPECT_EQ(p->Parse(), 0); });
  EXPECT_EQ(p->DataLength(), 120u);
  // Carriage returns stay in the values: only spaces are trimmed.
  p = OpenBundle("crlf.mmcs", &open);
  ASSERT_EQ(open, 0);
  EXPECT_EQ(p->Metadata().version, "0.9\r");
  EXPECT_EQ(p->SelectImage("PCB-A"), 1);
  // Selection needs the carriage return too. The image then selected cannot be parsed, so a
  // successful Open and SelectImage do not promise a readable image.
  ASSERT_EQ(p->SelectImage("PCB-A\r"), 0);
  out = Capture([&] { EXPECT_EQ(p->Parse(), 1); });
  EXPECT_EQ(out, "ERROR: Failed to parse firmware image metadata.\n");
}

TEST(Bundle, DamagedMembersFail) {
  struct Row {
    const char* name;
    const char* message;
  };
  for (const Row& r : {Row{"badcrc.mmcs", "ERROR: Failed to parse firmware image metadata.\n"},
                       Row{"oversized.mmcs", "ERROR: Failed to parse firmware image metadata.\n"},
                       Row{"longer.mmcs", "ERROR: Failed to parse firmware image metadata.\n"}}) {
    SCOPED_TRACE(r.name);
    int open = 1;
    // Open does not notice damage in an image member: it succeeds, and the error first appears in
    // Parse.
    auto p = OpenBundle(r.name, &open);
    ASSERT_EQ(open, 0);
    ASSERT_EQ(p->SelectImage("PCB-A"), 0);
    EXPECT_EQ(Capture([&] { EXPECT_EQ(p->Parse(), 1); }), r.message);
    // The untouched member still reads.
    ASSERT_EQ(p->SelectImage("PCB-B"), 0);
    // Runs on the same parser right after the failure, so a failed Parse must leave it able to
    // select and read another member.
    Capture([&] { EXPECT_EQ(p->Parse(), 0); });
  }
  int open = 0;
  std::string out;
  OpenBundle("nometa.zip", &open, &out);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(out, "ERROR: Unrecognized firmware bundle format. Missing required meta.cfg file\n");
  OpenBundle("bigmeta.mmcs", &open, &out);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(out, "ERROR: Unable to read firmware bundle metadata size.\n");
  OpenBundle("holes.mcs", &open, &out);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(out, "ERROR: Failed to open input file.\n");
}

TEST(BundleMetadata, Lines) {
  struct Case {
    const char* what;
    const char* text;
    int result;
    // Compared as a prefix: an empty text accepts any output, and a row may give just the start of
    // a long message.
    const char* message;
  };
  // The version rows mark the limits: 2.0 and 0.0 are refused, while 1.3 shares major version 1
  // and gets only a warning. A section without a file key, such as x in the third row, is no
  // error.
  const Case cases[] = {
      {"header without close", "[meta\nversion = 1.0\n", 1, "ERROR: meta.cfg file format error\n"},
      {"empty value", "[meta]\nversion = 1.0\n[x]\nfile = \n", 1,
       "ERROR: Failed to parse key: file for line: file =  (Internal error)\n"},
      {"no file key", "[meta]\nversion = 1.0\n[x]\npcb = 1\n[y]\nfile = y.mcs\n", 0, ""},
      {"unsupported 2.0", "[meta]\nversion = 2.0\n", 1,
       "ERROR: The mmcs file version (v2.0) is not supported by this version of ZYNUpdater.\n"
       "       The supported range is v[0.1, 1.0].\n       Please update the SDK.\n"},
      {"unsupported 0.0", "[meta]\nversion = 0.0\n", 1, "ERROR: The mmcs file version (v0.0)"},
      {"newer minor", "[meta]\nversion = 1.3\n", 0,
       "WARNING: This ZYNUpdater only supports mmcs file version v1.0 or lower but the file\n"
       "         version is backwards compatible.\n         However, updating the SDK is recommended.\n"},
      {"unreadable version", "[meta]\nversion = one\n", 1,
       "ERROR: Failed to parse bundle metadata version (Internal error).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BundleMetadata meta;
    int result = -1;
    const std::string out = Capture([&] { result = ParseBundleMetadata(c.text, &meta); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.compare(0, std::string(c.message).size(), c.message), 0) << out;
  }
  // An indented key line is ignored, "filename" is a file key, comments and
  // blank lines are skipped, the value is what follows the last "=".
  BundleMetadata meta;
  // Traced: "filename = a=b.mcs " is cut after its last "=" and trimmed to "b.mcs"; " name = x"
  // starts with a space and is dropped, so name stays empty; "  two words  " loses its outer
  // spaces only.
  ASSERT_EQ(ParseBundleMetadata("[meta]\nversion=1.0\n  # note\n\t \n[u1]\nfilename = a=b.mcs \n name = x\n"
                                "description =  two words  \n",
                                &meta),
            0);
  ASSERT_EQ(meta.images.size(), 1u);
  EXPECT_EQ(meta.images[0].key, "u1");
  EXPECT_EQ(meta.images[0].file, "b.mcs");
  EXPECT_EQ(meta.images[0].name, "");
  EXPECT_EQ(meta.images[0].description, "two words");
  // An empty section name never matches an identity.
  ZipParser none;
  EXPECT_EQ(none.SelectImage(""), 1);
}

} // namespace
