// SPDX-License-Identifier: MIT
// The census's progress line as a user meets it: on a terminal that can rewrite a line it
// shows by itself, on a dumb one or a pipe only with --progress (and then without ANSI
// codes), never with --no-progress. Each census is held by a drive that does not answer
// (a FUSE mount with no server, in a mount namespace of the test's own), so that it runs
// long enough for the line to show, and ends once the server goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/dead_fuse_mount.h"
#include "tests/support/temp_folder.h"

namespace tallyrix {
namespace {

using namespace std::chrono_literals;

const std::string program = TALLYRIX_REPORT_PROGRAM;

struct Case {
  std::string name;
  bool terminal;                    // standard error on a terminal, else on a pipe
  std::optional<std::string> term;  // TERM, unset where empty
  std::vector<std::string> options;
  bool shown;
  bool ansi;  // where shown: rewritten with ANSI codes rather than spaces
};

// A census running, its standard error read from `err`.
struct Run {
  pid_t pid = -1;
  int err = -1;
  std::string said;
};

Run start(const Case& c, const std::string& tree) {
  Run run;
  int readEnd = -1;
  int writeEnd = -1;
  if (c.terminal) {
    if (openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) return run;
  } else {
    int fds[2];
    if (pipe(fds) != 0) return run;
    readEnd = fds[0];
    writeEnd = fds[1];
  }
  run.pid = fork();
  if (run.pid == 0) {
    dup2(writeEnd, STDERR_FILENO);
    dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    if (c.term) {
      setenv("TERM", c.term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    std::vector<std::string> arguments{program, "-r"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(tree);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(writeEnd);
  run.err = readEnd;
  fcntl(run.err, F_SETFL, O_NONBLOCK);
  return run;
}

// Reads what is there without waiting; false once the writer has gone.
bool readAvailable(Run& run) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(run.err, buffer, sizeof buffer);
    if (got > 0) {
      run.said.append(buffer, static_cast<std::size_t>(got));
    } else {
      return got < 0 && errno == EAGAIN;  // a terminal whose writer closed gives EIO
    }
  }
}

// In a child of its own with its own mount namespace: each case's census, all at once,
// each held by its own dead mount for 1.6 s; then the servers go away. What was wrong,
// one line a fault; empty where nothing was.
std::string runCases(const std::vector<Case>& cases, const testing::TempFolder& t) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "no mount namespace of our own: " + std::string(strerror(errno)) + "\n";
  std::vector<std::unique_ptr<testing::DeadFuseMount>> mounts;
  std::vector<Run> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string tree = t / ("tree" + std::to_string(i));
    mounts.push_back(std::make_unique<testing::DeadFuseMount>(tree + "/dead"));
    if (!mounts.back()->mounted()) return mounts.back()->whyNot() + "\n";
    runs.push_back(start(cases[i], tree));
    if (runs.back().pid < 0) return "cannot start the report\n";
  }
  const auto until = std::chrono::steady_clock::now() + 1600ms;
  while (std::chrono::steady_clock::now() < until) {
    for (Run& run : runs) readAvailable(run);
    usleep(20000);
  }
  std::string faults;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    mounts[i]->closeDescriptor();
    int status = 0;
    waitpid(runs[i].pid, &status, 0);
    readAvailable(runs[i]);
    close(runs[i].err);
    const Case& c = cases[i];
    const std::string& said = runs[i].said;
    const bool shown = said.find(" files counted, ") != std::string::npos;
    const bool ansi = said.find("\033[K") != std::string::npos;
    if (shown != c.shown) faults += c.name + (c.shown ? ": not shown" : ": shown") + "\n";
    if (shown && ansi != c.ansi) faults += c.name + (c.ansi ? ": no ANSI" : ": ANSI") + "\n";
    if (said.find("cannot read") == std::string::npos)
      faults += c.name + ": the census did not end as it should: " + said + "\n";
  }
  return faults;
}

TEST(CensusProgress, ShownOnATerminalThatRewritesLinesOrWhenAsked) {
  if (geteuid() != 0) GTEST_SKIP() << "a FUSE mount of our own needs root";
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  const std::vector<Case> cases = {
      {"terminal", true, "xterm", {}, true, true},
      {"dumb terminal", true, "dumb", {}, false, false},
      {"terminal without TERM", true, std::nullopt, {}, false, false},
      {"terminal, --no-progress", true, "xterm", {"--no-progress"}, false, false},
      {"dumb terminal, --progress", true, "dumb", {"--progress"}, true, false},
      {"pipe", false, "xterm", {}, false, false},
      {"pipe, --progress", false, "xterm", {"--prog"}, true, false},
  };
  testing::TempFolder t;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    t.makeFile("tree" + std::to_string(i) + "/a.txt");
    t.makeFolder("tree" + std::to_string(i) + "/dead");
  }
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const std::string faults = runCases(cases, t);
    [[maybe_unused]] const ssize_t ignored = write(report[1], faults.data(), faults.size());
    _exit(0);
  }
  close(report[1]);
  std::string faults;
  char buffer[4096];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
    faults.append(buffer, static_cast<std::size_t>(got));
  }
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(faults, "");
}

}  // namespace
}  // namespace tallyrix
