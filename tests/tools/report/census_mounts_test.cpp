// SPDX-License-Identifier: MIT
// -x beside mounts of other file systems: which mount points the mount table leaves out,
// and a census that finishes beside a dead FUSE mount it never opens.
#include "tools/report/census_mounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dead_fuse_mount.h"
#include "tests/support/private_mount_namespace.h"
#include "tests/support/temp_folder.h"

namespace tallyrix {
namespace {

using namespace std::chrono_literals;

std::string identityOf(const std::string& folder) {
  struct stat status;
  EXPECT_EQ(stat(folder.c_str(), &status), 0) << folder;
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string mountLine(int id, dev_t device, const std::string& mountPoint) {
  return std::to_string(id) + " 1 " + std::to_string(major(device)) + ":" +
         std::to_string(minor(device)) + " / " + mountPoint + " rw - fuse.sshfs host:/ rw\n";
}

TEST(CensusMounts, LeavesOutEachMountPointOfAnotherDeviceBelowTheRoot) {
  testing::TempFolder t;
  for (const char* folder : {"tree/net", "tree/net/inner", "tree/deep/disk", "tree/bound",
                             "tree/stacked", "tree/with space", "outside"}) {
    t.makeFolder(folder);
  }
  struct stat tree;
  ASSERT_EQ(stat((t / "tree").c_str(), &tree), 0);
  const dev_t other = makedev(0, 4242);
  // Paths as the mount table escapes them: a space is \040.
  const std::string table = mountLine(20, other, t / "tree/net") +
                            mountLine(21, makedev(0, 4243), t / "tree/net/inner") +
                            mountLine(22, other, t / "tree/deep/disk") +
                            mountLine(23, tree.st_dev, t / "tree/bound") +  // the same file system
                            mountLine(24, other, t / "tree/stacked") +
                            mountLine(25, tree.st_dev, t / "tree/stacked") +  // on top: seen there
                            mountLine(26, other, t / "tree/with\\040space") +
                            mountLine(27, other, t / "outside") + mountLine(28, other, t / "tree");
  std::vector<std::string> found;
  for (const platform::ListedFolder& folder : report::otherFileSystemsBelow(t / "tree", table)) {
    found.push_back(std::to_string(folder.parentDevice) + ":" + std::to_string(folder.parentInode) +
                    " " + folder.name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = {identityOf(t / "tree") + " net",
                                       identityOf(t / "tree") + " with space",
                                       identityOf(t / "tree/deep") + " disk"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// Runs `tallyrix-report -rx tree` in `folder`; its output, or why not.
std::string censusBesideTheDeadMount(const std::string& folder, testing::DeadFuseMount& dead) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(TALLYRIX_REPORT_PROGRAM, TALLYRIX_REPORT_PROGRAM, "-rx", "tree", nullptr);
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  bool ended = false;
  for (int tries = 0; tries < 1000 && !ended; ++tries) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    dead.closeDescriptor();  // what waits on the mount fails now
    waitpid(child, &status, 0);
  }
  std::string printed;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (!ended) return "still running after 10 s; then printed " + printed;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "ended with status " + std::to_string(status) + ", printed " + printed;
  }
  return printed;
}

// In a child of its own, with a private mount namespace: the dead mount stays there.
TEST(CensusMounts, OneFileSystemFinishesBesideADeadMount) {
  std::string whyNot;
  if (geteuid() != 0) whyNot = "a FUSE mount of our own needs root";
  if (whyNot.empty() && access("/dev/fuse", R_OK | W_OK) != 0) whyNot = "no /dev/fuse";
  if (!whyNot.empty()) {
    if (testing::deadFuseMountRequired()) FAIL() << whyNot;
    GTEST_SKIP() << whyNot;
  }
  testing::TempFolder t;
  t.makeFile("tree/alive/a.txt");
  t.makeFile("tree/b.doc");
  t.makeFolder("tree/dead");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    std::string result;
    if (const auto why = testing::enterPrivateMountNamespace()) {
      result = "no mount namespace: " + *why;
    } else {
      testing::DeadFuseMount dead(t / "tree/dead");
      result = dead.mounted() ? censusBesideTheDeadMount(t.path(), dead)
                              : "not mounted: " + dead.whyNot();
    }
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], result.data(), result.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result, " Выбрана папка: " + t / "tree" +
                        "; всего файлов: 2; различных расширений: 2\n"
                        "doc - 1 шт. - 50.00 %\t1\t32768\n"
                        "txt - 1 шт. - 50.00 %\t1\t32818\n"
                        "folders not read: 0\n\n");
}

}  // namespace
}  // namespace tallyrix
