// SPDX-License-Identifier: MIT
// Calls on paths longer than the system takes at once, against a real chain of folders.
#include "platform/files/long_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/current_directory.h"
#include "tests/support/deep_folder.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using testing::InjectedFaults;

int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

class LongPath : public ::testing::Test {
 protected:
  void SetUp() override {
    deep.makeFile("file.txt");
    deep.makeLink("link", "file.txt");
    deep.makeFolder("inner");
  }
  testing::TempFolder folder;
  testing::DeepFolder deep{folder.path(), 2 * PATH_MAX + 100};
};

TEST_F(LongPath, OpensAndStatsBeyondTheSystemsLimit) {
  const std::string file = deep.path() + "/file.txt";
  ASSERT_GT(file.size(), std::size_t{PATH_MAX});
  struct stat byName;
  ASSERT_EQ(statLongPath(file, &byName, 0), 0) << std::strerror(errno);
  const int fd = openLongPath(file, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  struct stat byDescriptor;
  ASSERT_EQ(fstat(fd, &byDescriptor), 0);
  close(fd);
  EXPECT_EQ(byName.st_ino, byDescriptor.st_ino);
  EXPECT_TRUE(S_ISREG(byName.st_mode));

  struct stat link;
  ASSERT_EQ(statLongPath(deep.path() + "/link", &link, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(statLongPath(deep.path() + "/link", &link, 0), 0);
  EXPECT_EQ(link.st_ino, byName.st_ino);
}

TEST_F(LongPath, TakesRelativePathsAndRepeatedOrTrailingSlashes) {
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  struct stat status;
  std::string doubled = deep.relativePath();
  doubled.insert(doubled.find('/'), "//");
  for (const std::string& path : {deep.relativePath() + "/inner", deep.relativePath() + "/inner/",
                                  doubled + "//inner//", "/" + deep.path() + "/inner"}) {
    EXPECT_EQ(statLongPath(path, &status, 0), 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
  }
  EXPECT_EQ(statLongPath(deep.relativePath() + "/file.txt/", &status, 0), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(LongPath, EntersAFolderThatChdirRefuses) {
  const testing::CurrentDirectoryGuard back;
  const std::string inner = deep.path() + "/inner";
  ASSERT_EQ(chdir(inner.c_str()), -1);
  ASSERT_EQ(errno, ENAMETOOLONG);
  ASSERT_EQ(changeDirectoryLongPath(inner), 0) << std::strerror(errno);
  EXPECT_EQ(currentDirectory(), inner);
}

TEST_F(LongPath, FailsLikeTheSystemCallWithoutLeakingDescriptors) {
  const int before = openDescriptorCount();
  struct stat status;
  const std::string missingOnTheWay = folder.path() + "/missing/" + deep.relativePath();
  const std::string overlongName = deep.path() + "/" + std::string(NAME_MAX + 1, 'n');
  const std::string overlongPiece = folder.path() + "/" + std::string(PATH_MAX + 10, 'n');
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {deep.path() + "/missing", ENOENT},     {missingOnTheWay, ENOENT},
      {deep.path() + "/file.txt/x", ENOTDIR}, {overlongName, ENAMETOOLONG},
      {overlongPiece, ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(statLongPath(c.path, &status, 0), -1);
    EXPECT_EQ(errno, c.error) << c.path.substr(0, 80);
    errno = 0;
    EXPECT_EQ(openLongPath(c.path, O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, c.error);
    errno = 0;
    EXPECT_EQ(changeDirectoryLongPath(c.path), -1);
    EXPECT_EQ(errno, c.error);
  }

  InjectedFaults::Call calls[] = {InjectedFaults::Call::OpenAt, InjectedFaults::Call::StatAt};
  for (const auto call : calls) {
    testing::InjectedFaultsInUse faults;
    faults.fail(call, EIO, {}, call == InjectedFaults::Call::OpenAt ? 2 : 0);
    errno = 0;
    EXPECT_EQ(statLongPath(deep.path() + "/file.txt", &status, 0), -1);
    EXPECT_EQ(errno, EIO);
  }
  {
    testing::InjectedFaultsInUse faults;
    faults.fail(InjectedFaults::Call::ChangeDirectoryTo, ENOTCONN);
    const testing::CurrentDirectoryGuard back;
    EXPECT_EQ(changeDirectoryLongPath(deep.path()), -1);
    EXPECT_EQ(errno, ENOTCONN);
  }
  EXPECT_EQ(openDescriptorCount(), before);
}

TEST(ShortPath, GoesToTheSystemCallInOnePiece) {
  testing::TempFolder folder;
  folder.makeFile("a/b/c.txt");
  testing::InjectedFaultsInUse faults;
  const int fd = openLongPath(folder / "a/b/c.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(faults.callCount(InjectedFaults::Call::OpenAt), 1);
  const testing::CurrentDirectoryGuard back;
  EXPECT_EQ(changeDirectoryLongPath(folder / "a/b"), 0);
  EXPECT_EQ(faults.callCount(InjectedFaults::Call::ChangeDirectory), 1);
  EXPECT_EQ(currentDirectory(), folder / "a/b");
}

}  // namespace
}  // namespace tallyrix::platform
