#include "ProcessRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace zynupdater_test {

namespace {

// A bound on any one wait for output, so a hung child fails the test.
constexpr int kReadTimeoutMs = 60000;

struct Vectors {
  std::vector<std::string> strings_args, strings_env;
  std::vector<char*> argv, envp;
  explicit Vectors(const ProcessSpec& spec) {
    strings_args.push_back(spec.program);
    strings_args.insert(strings_args.end(), spec.args.begin(), spec.args.end());
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& mine : spec.env)
        if (entry.compare(0, entry.find('=') + 1, mine, 0, mine.find('=') + 1) == 0)
          replaced = true;
      if (!replaced)
        strings_env.push_back(entry);
    }
    strings_env.insert(strings_env.end(), spec.env.begin(), spec.env.end());
    for (std::string& s : strings_args)
      argv.push_back(&s[0]);
    argv.push_back(nullptr);
    for (std::string& s : strings_env)
      envp.push_back(&s[0]);
    envp.push_back(nullptr);
  }
};

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reads fd to its end (or EIO of a terminal whose child left), or until
// on_text, which sees the output so far after every read, answers true;
// false on a time-out.
template <class F>
bool Drain(int fd, std::string* out, F on_text) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, kReadTimeoutMs);
    if (ready == 0)
      return false;
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return true;
    out->append(buffer, size_t(n));
    if (on_text(*out))
      return true;
  }
}

// The child's end, waited for with the same bound as its output; then it
// is killed.
int WaitBounded(pid_t pid) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, kReadTimeoutMs) < 0 && errno == EINTR) {}
    if ((p.revents & POLLIN) == 0)
      kill(pid, SIGKILL);
    close(fd);
  }
  return Wait(pid);
}

} // namespace

namespace {

// Starts spec's program with out_fd and err_fd as its output and error,
// its input written (the inputs are small: the pipe holds them whole); the
// pipes are made close-on-exec, so the child keeps only what it is given.
// The child's pid, or -1.
// How the child's descriptors differ from out_fd and err_fd.
struct ChildStreams {
  std::string out_file;
  std::vector<int> closed;
};

pid_t Start(const ProcessSpec& spec, int out_fd, int err_fd, const ChildStreams& child = {}) {
  Vectors v(spec);
  int in_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(spec.null_input ? open("/dev/null", O_RDONLY) : in_pipe[0], 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0)
      _exit(127);
    if (!child.out_file.empty()) {
      const int out = open(child.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0)
        _exit(127);
    }
    for (int fd : child.closed)
      close(fd);
    execve(v.argv[0], v.argv.data(), v.envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  if (pid > 0 && !spec.input.empty() && write(in_pipe[1], spec.input.data(), spec.input.size()) < 0) {}
  close(in_pipe[1]);
  return pid;
}

template <class F>
ProcessResult RunWatched(const ProcessSpec& spec, F on_text, const ChildStreams& child = {}) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0)
    return {};
  const pid_t pid = Start(spec, out_pipe[1], out_pipe[1], child);
  close(out_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    return {};
  }
  ProcessResult r;
  if (!Drain(out_pipe[0], &r.out, [&](const std::string& text) { return on_text(pid, text); }))
    kill(pid, SIGKILL);
  close(out_pipe[0]);
  r.status = WaitBounded(pid);
  return r;
}

} // namespace

ProcessResult RunProcess(const ProcessSpec& spec) {
  return RunWatched(spec, [](pid_t, const std::string&) { return false; });
}

ProcessResult RunWithOutputTo(const ProcessSpec& spec, const std::string& path) {
  ChildStreams child;
  child.out_file = path;
  ProcessResult r = RunWatched(spec, [](pid_t, const std::string&) { return false; }, child);
  std::swap(r.out, r.err); // the pipe held standard error alone
  return r;
}

int RunWithClosed(const ProcessSpec& spec, const std::vector<int>& fds) {
  ChildStreams child;
  child.closed = fds;
  return RunWatched(spec, [](pid_t, const std::string&) { return false; }, child).status;
}

ProcessResult RunUntilThen(const ProcessSpec& spec, const std::string& text, const std::function<void(int pid)>& at_text,
                           int signal) {
  bool done = false;
  return RunWatched(spec, [&](pid_t pid, const std::string& out) {
    if (!done && out.find(text) != std::string::npos) {
      done = true;
      at_text(int(pid));
      kill(pid, signal);
    }
    return false;
  });
}

ProcessResult RunUntil(const ProcessSpec& spec, const std::string& text, int signal) {
  return RunUntilThen(spec, text, [](int) {}, signal);
}

ProcessResult RunUntilTwice(const ProcessSpec& spec, const std::string& text, int signal, unsigned gap_us) {
  return RunUntilThen(spec, text, [&](int pid) {
    kill(pid, signal);
    // The gap between the two signals, not a wait for the child.
    const timespec gap{0, long(gap_us) * 1000};
    nanosleep(&gap, nullptr);
  }, signal);
}

ProcessResult RunUntilOutputClosed(const ProcessSpec& spec, const std::string& text) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0)
    return {};
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return {};
  }
  const pid_t pid = Start(spec, out_pipe[1], err_pipe[1]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return {};
  }
  ProcessResult r;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  std::string* into[2] = {&r.out, &r.err};
  bool timed_out = false;
  while (fds[1] >= 0 && !timed_out) {
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    const int ready = poll(p, 2, kReadTimeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    timed_out = ready <= 0;
    for (int i = 0; i < 2 && !timed_out; ++i) {
      if (fds[i] < 0 || p[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        close(fds[i]);
        fds[i] = -1;
        continue;
      }
      into[i]->append(buffer, size_t(n));
      // The output's reader goes away once the text has come; standard
      // error is read to its end.
      if (fds[0] >= 0 && (r.out.find(text) != std::string::npos || r.err.find(text) != std::string::npos)) {
        close(fds[0]);
        fds[0] = -1;
      }
    }
  }
  for (int fd : fds)
    if (fd >= 0)
      close(fd);
  if (timed_out)
    kill(pid, SIGKILL);
  r.status = WaitBounded(pid);
  return r;
}

ProcessResult RunOnTerminal(const ProcessSpec& spec, const std::string& prompt, const std::string& answer) {
  Vectors v(spec);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0)
    return {};
  if (pid == 0) {
    if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0)
      _exit(127);
    execve(v.argv[0], v.argv.data(), v.envp.data());
    _exit(127);
  }
  ProcessResult r;
  bool typed = false;
  const bool done = Drain(master, &r.out, [&](const std::string& text) {
    if (!typed && text.find(prompt) != std::string::npos) {
      typed = true;
      if (write(master, answer.data(), answer.size()) < 0) {}
    }
    return false;
  });
  if (!done)
    kill(pid, SIGKILL);
  close(master);
  r.status = Wait(pid);
  return r;
}

} // namespace zynupdater_test
