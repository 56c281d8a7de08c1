// SPDX-License-Identifier: MIT
#include "tests/support/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tallyrix::testing {

namespace {

// Runs a function or a program in a forked child, without root's rights where that is wanted and
// possible, and brings its output back through pipes. Both entry points look the account up, make
// the pipes and fork; the child gives up root before the body or program runs. The parent closes
// its write ends, drains the pipes to their end and only then waits. Waiting first could hang,
// since a child with more output than a pipe holds blocks until it is read.
struct Account {
  uid_t uid;
  gid_t gid;
};

std::optional<Account> nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return Account{entry->pw_uid, entry->pw_gid};
}

// The user goes last: once setuid has given up root, the groups can no longer be changed. A
// failure ends the child with 125, so nothing goes on with root's rights.
void becomeOrDie(const Account& account) {
  if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
    _exit(125);
  }
}

// A sanitizer's suppressions file named in `variable` (LSAN_OPTIONS, TSAN_OPTIONS) given
// instead through a descriptor, opened now and kept across exec: ThreadSanitizer reads it
// as the program starts, after the privileges have gone.
void handOverSuppressions(const char* variable) {
  const char* options = std::getenv(variable);
  if (options == nullptr) return;
  std::string text = options;
  const std::string key = "suppressions=";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return;
  const std::size_t begin = at + key.size();
  // For "suppressions=/a/b:verbosity=1" begin is 13 and the colon is at 17, so length is 4.
  // Without a colon the difference is still larger than the rest of the text, and substr and
  // replace stop at its end.
  const std::size_t length = text.find(':', begin) - begin;  // npos: to the end
  // No O_CLOEXEC, unlike the program's own descriptor: the number put into the variable must still
  // be open after fexecve.
  const int fd = open(text.substr(begin, length).c_str(), O_RDONLY);
  if (fd < 0) return;
  text.replace(begin, length, "/proc/self/fd/" + std::to_string(fd));
  setenv(variable, text.c_str(), 1);
}

// Reads both pipes as output comes, so a child that fills one is not stuck while the other is
// read. Closes each descriptor at its end; one given as -1 is left out from the start.
void drain(std::array<int, 2> fds, std::string& out, std::string& err) {
  std::array<pollfd, 2> polled{{{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open = (fds[0] >= 0) + (fds[1] >= 0);
  while (open > 0) {
    if (poll(polled.data(), polled.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(polled[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(polled[i].fd);
        // poll passes over negative descriptors, so a finished pipe no longer wakes the loop.
        polled[i].fd = -1;
        --open;
      }
    }
  }
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  // A signal gives 128 plus its number, as in a shell: SIGKILL, 9, becomes 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body) {
  // Here an exception from the body reaches the caller; from the child it comes back as text.
  if (geteuid() != 0) return body();
  const auto account = nobody();
  if (!account) return std::nullopt;

  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(channel[0]);
    becomeOrDie(*account);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& error) {
      result = std::string("exception: ") + error.what();
    }
    // write may take only part of a long text, so it goes on from where the last one stopped.
    for (std::size_t written = 0; written < result.size();) {
      const ssize_t n = write(channel[1], result.data() + written, result.size() - written);
      if (n <= 0) _exit(124);
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // While the parent held this end open, drain would never see the end of the pipe.
  close(channel[1]);
  std::string result;
  std::string unused;
  drain({channel[0], -1}, result, unused);
  const int exitCode = waitFor(child);
  if (exitCode != 0) return "the unprivileged child ended with " + std::to_string(exitCode);
  return result;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, bool unprivileged,
                         const std::vector<EnvironmentChange>& environment) {
  const auto account = unprivileged && geteuid() == 0 ? nobody() : std::nullopt;
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Done before handOverSuppressions, which reads and rewrites the variables as changed here.
    for (const EnvironmentChange& change : environment) {
      if (change.value) {
        setenv(change.name.c_str(), change.value->c_str(), 1);
      } else {
        unsetenv(change.name.c_str());
      }
    }
    // Opened before the privileges go: the program may lie in a folder that the user it
    // runs as cannot enter (a clone under /root, say).
    const int programFd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (programFd < 0) _exit(127);
    if (account) {
      for (const char* variable : {"LSAN_OPTIONS", "TSAN_OPTIONS"}) handOverSuppressions(variable);
      becomeOrDie(*account);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure, so the exit below means the program did not start.
    fexecve(programFd, argv.data(), environ);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  drain({out[0], err[0]}, result.out, result.err);
  result.exitCode = waitFor(child);
  return result;
}

}  // namespace tallyrix::testing
