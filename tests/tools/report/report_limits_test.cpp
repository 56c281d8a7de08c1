// SPDX-License-Identifier: MIT
// tallyrix-report under signals and limits a user's shell sets: Ctrl-C and SIGTERM while
// the report is blocked on a reader that does not read, a file-size limit on its output,
// and a low descriptor limit on its census.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tallyrix {
namespace {

using namespace std::chrono_literals;

const std::string program = TALLYRIX_REPORT_PROGRAM;

// Where a child started by a test sends its standard error (set before the fork).
int errorFd = -1;

// A folder whose record is far longer than a small pipe holds: a file per extension.
void makeManyExtensions(const testing::TempFolder& t) {
  t.makeFolder("many");
  for (int i = 0; i < 400; ++i) {
    const std::string name = t / ("many/file.extension" + std::to_string(i));
    ASSERT_EQ(mknod(name.c_str(), S_IFREG | 0644, 0), 0);
  }
}

// Starts the report in `folder` with its standard output on `outputFd`, after `inChild`
// has run in the child.
pid_t startReport(const std::string& folder, const std::vector<std::string>& args, int outputFd,
                  void (*inChild)() = nullptr) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  dup2(outputFd, STDOUT_FILENO);
  if (outputFd != STDOUT_FILENO) close(outputFd);
  if (inChild != nullptr) inChild();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (chdir(folder.c_str()) != 0) _exit(126);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The child's status once it ends, or nothing if it has not ended within `limit`.
std::optional<int> statusWithin(pid_t child, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// Ctrl-C and SIGTERM end the report at once while its write waits on a full pipe that
// nobody reads, for a folder's record and for a tree's alike.
TEST(ReportSignals, EndTheReportAtOnceWhileItIsBlockedOnItsOutput) {
  testing::TempFolder t;
  makeManyExtensions(t);
  const struct {
    std::vector<std::string> args;
    int signal;
    int status;
  } cases[] = {
      {{"-r", "--format=tsv", "many"}, SIGINT, 130},
      {{"-r", "--format=tsv", "many"}, SIGTERM, 143},
      {{"--format=tsv", "many"}, SIGINT, 130},
      {{"many"}, SIGTERM, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + strsignal(c.signal));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_GT(fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);
    const pid_t child = startReport(t.path(), c.args, pipeFds[1]);
    ASSERT_GT(child, 0);
    close(pipeFds[1]);
    // Blocked once the pipe holds what it can and takes no more: the record is longer.
    int held = 0;
    for (int unchanged = 0, tries = 0; unchanged < 20 && tries < 2000; ++tries) {
      std::this_thread::sleep_for(5ms);
      int now = 0;
      ASSERT_EQ(ioctl(pipeFds[0], FIONREAD, &now), 0);
      unchanged = now > 0 && now == held ? unchanged + 1 : 0;
      held = now;
    }
    EXPECT_GT(held, 0) << "the report wrote nothing";
    kill(child, c.signal);
    const std::optional<int> status = statusWithin(child, 5s);
    close(pipeFds[0]);
    if (!status) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      ADD_FAILURE() << "still running 5 s after the signal";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
  }
}

void limitFileSizeToOneBlock() {
  const rlimit limit{1024, 1024};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
}

// `ulimit -f 1`: the write past the limit fails and is said as any failed write is, with
// status 1, no core file and no signal.
TEST(ReportSignals, AFileSizeLimitIsAFailedWrite) {
  testing::TempFolder t;
  makeManyExtensions(t);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format=json", "many"}, {"-r", "--format=json", "many"}}) {
    SCOPED_TRACE(args.front());
    const std::string outputPath = t / "output";
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(output, 0);
    int errorPipe[2];
    ASSERT_EQ(pipe2(errorPipe, O_CLOEXEC), 0);
    errorFd = errorPipe[1];
    const pid_t child = startReport(t.path(), args, output, [] {
      dup2(errorFd, STDERR_FILENO);
      limitFileSizeToOneBlock();
    });
    ASSERT_GT(child, 0);
    close(output);
    close(errorPipe[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = read(errorPipe[0], buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(got));
    }
    close(errorPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err, "tallyrix-report: cannot write the output: File too large\n");
    struct stat written {};
    ASSERT_EQ(stat(outputPath.c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 1024);
  }
}

// Runs the report in `folder` with `args` under `limits`; its status, output and errors.
struct LimitedRun {
  int status = -1;
  std::string out;
  std::string err;
};

LimitedRun runLimited(const std::string& folder, const std::vector<std::string>& args,
                      int descriptors, int cores) {
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return {};
  std::fflush(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (cores > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int core = 0; core < cores; ++core) CPU_SET(core, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(125);
    }
    const rlimit limit{static_cast<rlim_t>(descriptors), static_cast<rlim_t>(descriptors)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  LimitedRun run;
  // The error pipe is read to the end after the output: the census writes little to it.
  char buffer[65536];
  for (ssize_t got; (got = read(outPipe[0], buffer, sizeof buffer)) > 0;) {
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  for (ssize_t got; (got = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// `ulimit -n 20` and a tree of 2,800 folders four deep, where a folder stays open while
// its subfolders wait: the census sizes its walkers and its open folders to the limit, on
// one core or all of them, and counts every folder.
TEST(ReportLimits, ALowDescriptorLimitStillCountsEveryFolder) {
  testing::TempFolder t;
  for (int a = 0; a < 7; ++a) {
    for (int b = 0; b < 7; ++b) {
      for (int c = 0; c < 7; ++c) {
        const std::string above =
            "tree/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c);
        t.makeFolder(above);
        for (int d = 0; d < 7; ++d) {
          const std::string folder = t / (above + "/d" + std::to_string(d));
          ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
          ASSERT_EQ(mknod((folder + "/f.txt").c_str(), S_IFREG | 0644, 0), 0);
        }
      }
    }
  }
  const std::vector<std::string> args = {"-r", "--format=tsv", "tree"};
  const LimitedRun unlimited = runLimited(t.path(), args, 1024, 0);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  EXPECT_NE(unlimited.out.find("\t2401\t1\t0\t\t\ttxt\t2401\t100.00\t"), std::string::npos)
      << unlimited.out;
  const int allCores = static_cast<int>(std::thread::hardware_concurrency());
  for (const int cores : {1, 2, 4, allCores}) {
    for (const int descriptors : {20, 12}) {
      SCOPED_TRACE(std::to_string(cores) + " cores, " + std::to_string(descriptors) +
                   " descriptors");
      const LimitedRun limited = runLimited(t.path(), args, descriptors, cores);
      EXPECT_EQ(limited.status, 0);
      EXPECT_EQ(limited.err, "");
      EXPECT_EQ(limited.out, unlimited.out);
    }
  }
}

}  // namespace
}  // namespace tallyrix
