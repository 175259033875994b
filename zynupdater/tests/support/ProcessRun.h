// A program run as its own process, as a user or the front end runs it:
// its exit status and everything it wrote on standard output and error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zynupdater_test {

struct ProcessResult {
  int status = -1; // the exit status; 128 + signal when killed
  std::string out;
  std::string err; // standard error, where it is read apart from the output
};

struct ProcessSpec {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env; // NAME=value, added to this process's
  std::string input;            // standard input; a pipe holding this text
  bool null_input = false;      // /dev/null instead
  std::string dir;              // the working directory; empty: this one's
};

ProcessResult RunProcess(const ProcessSpec& spec);

// The same with standard output to the file at path (/dev/full): err holds
// standard error, out stays empty.
ProcessResult RunWithOutputTo(const ProcessSpec& spec, const std::string& path);

// The same started with these of descriptors 0 to 2 closed (the rest as
// RunProcess gives them), as a careless caller leaves them: only the status.
int RunWithClosed(const ProcessSpec& spec, const std::vector<int>& fds);

// The same, ended by signal once its output holds text (each wait for
// output has the same bound).
ProcessResult RunUntil(const ProcessSpec& spec, const std::string& text, int signal);

// The same, at_text run (given the program's pid) once its output holds
// text, then signal sent.
ProcessResult RunUntilThen(const ProcessSpec& spec, const std::string& text, const std::function<void(int pid)>& at_text,
                           int signal);

// The same, signal sent once more gap_us microseconds after the first (an
// impatient second Ctrl-C).
ProcessResult RunUntilTwice(const ProcessSpec& spec, const std::string& text, int signal, unsigned gap_us);

// The same, its standard output's reading end closed once its output (either
// stream) holds text, as a pipe into head -1; standard error is read apart,
// into err, to its end.
ProcessResult RunUntilOutputClosed(const ProcessSpec& spec, const std::string& text);

// The same with a pseudo-terminal as standard input and output: answer is
// typed once the output holds prompt ("\x04" types end of input).
ProcessResult RunOnTerminal(const ProcessSpec& spec, const std::string& prompt, const std::string& answer);

} // namespace zynupdater_test
