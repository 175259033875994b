// Runs the text-input fuzz target over its seeds in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Defined in the fuzz target; C linkage on both sides lets the linker match the two.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken property aborts the process and prints its line to stderr, so it ends the whole test
// run instead of showing as a failed expectation.
TEST(TextInputSeeds, RunClean) {
  // The first byte is the selector, the rest the typed text. Literals are split where a hex escape
  // would swallow the next digits: \x01 joined to 1.5 would begin with \x011. A seed holding a
  // zero byte needs its length, or the constructor stops there: \x00 and inf make 1 + 3 = 4.
  // Selector \x06 picks boolean texts (6 >> 1) % 4 = 3, the two equal ones.
  const std::string seeds[] = {
      std::string("\x01"
                  "1.5 kHz"),
      std::string("\x02"
                  "2 ms"),
      std::string("\x81"
                  "nan"),
      std::string("\x00"
                  "inf",
                  4),
      std::string("\x03"
                  "3 sweeps"),
      std::string("\xc4"
                  "-1e308"),
      std::string("\x05"
                  "0x1p1023 m"),
      std::string("\x00"
                  "1e-320",
                  7),
      std::string("\xff"
                  "9223372036854775807"),
      std::string("\x01"
                  "\xc2\xb5"
                  "Hz"),
      std::string(""),
      // Item texts: enabled, disabled, read-only, near misses.
      std::string("\x01"
                  "Internal"),
      std::string("\x41"
                  "Internal"),
      std::string("\x7f"
                  "Level"),
      std::string("\xa0"
                  "Software"),
      std::string("\x01"
                  "INTERNAL"),
      std::string("\x01"
                  "\xc2\xb5s"),
      std::string("\x00"
                  "True",
                  5),
      std::string("\x02"
                  "On"),
      std::string("\x04"
                  "Only"),
      std::string("\x06"
                  "Same"),
      std::string("\x18"
                  "True"),
      std::string("\x01"
                  "true"),
      // Typed item lists: duplicates, empty items, no match.
      std::string("\x01"
                  "A|B|A|A"),
      std::string("\x01"
                  "|x|y"),
      std::string("\x01"
                  "x||"),
      std::string("\x01"
                  "A|!B|C|B"),
      std::string("\x11"
                  "~A|B|C|C"),
      std::string("\x10"
                  "A|B|A|A"),
      // Found: a text naming no item chose the item with the empty text.
      std::string("\x01"
                  "A||y"),
      std::string("\x80\x00x||x\xf5"
                  "e",
                  8),
  };
  for (const std::string& s : seeds)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
}
