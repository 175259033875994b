// Runs the text-input fuzz target over its seeds in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(TextInputSeeds, RunClean) {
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
  };
  for (const std::string& s : seeds)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
}
