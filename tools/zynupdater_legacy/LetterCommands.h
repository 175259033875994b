// The command line of the letter commands: the word of letters, the
// positional arguments that follow it, the usage screen and the checks of
// letter combinations.
#pragma once

#include <string>

namespace zynlegacy {

struct Letters {
  std::string word;
  bool on[128] = {};
  bool Has(char c) const { return (unsigned char)c < 128 && on[(unsigned char)c]; }
  template <class... C>
  bool Any(C... c) const {
    return (Has(c) || ...);
  }
  // Within the letters a command allows beside itself: q or Q may go along.
  bool Alone() const { return word.size() <= (Any('q', 'Q') ? 2u : 1u); }
};

// Sets the letters of word; false, after the message, at the first letter
// that is no command.
bool ScanLetters(const std::string& word, Letters* letters);

struct Positional {
  int device = 0, fpga = 0;
  int partition = 2; // 0 primary, 1 secondary, 2 none given
  int method = 0, repeats = 0;
  int selector = 1, first = 0, last = 4095;
  std::string eeprom_file, mcs_file, output_name;
};

// argv[2] on, as the letters say how to read them.
Positional ReadPositional(int argc, char** argv, const Letters& letters);

// The combination checks in their order; false after the first failure's
// message.
bool ValidateLetters(const Letters& letters, const Positional& args, int argc);

void PrintUsage();

// Prints text as one message: a line feed is added unless it ends in one.
void Say(const char* text);

} // namespace zynlegacy
