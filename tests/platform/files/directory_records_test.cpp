// SPDX-License-Identifier: MIT
// The reader of a folder's records: every entry once whatever the buffer's size, the
// positions it hands over, and a read that fails part-way.
#include "platform/files/directory_records.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/descriptor.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using testing::InjectedFaults;

struct Read {
  std::vector<DirectoryRecord> records;  // names copied into `names`
  std::vector<std::string> names;
  bool failed = false;
  int error = 0;
};

Read readAll(int fd, std::size_t bufferSize) {
  std::vector<char> buffer(bufferSize);
  DirectoryRecords records(fd, buffer.data(), buffer.size());
  Read read;
  DirectoryRecord record;
  while (records.next(record)) {
    read.records.push_back(record);
    read.names.emplace_back(record.name);
  }
  read.failed = records.failed();
  read.error = errno;
  return read;
}

int openFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class DirectoryRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names that begin like "." and ".." but are not them, and the longest name there is,
    // whose record is the largest a read can hand over.
    for (const char* name : {"...", ".a", "..a", "a", "b.txt"}) folder.makeFile(name);
    folder.makeFile(longest);
    folder.makeFolder("sub");
    folder.makeLink("link", "a");
    folder.makeFifo("fifo");
    for (int i = 0; i < 40; ++i) folder.makeFile("file " + std::to_string(i));
  }

  // Each entry's type and inode, as lstat has them.
  std::map<std::string, std::pair<unsigned char, std::uint64_t>> expected() const {
    std::map<std::string, std::pair<unsigned char, std::uint64_t>> entries;
    DIR* listing = opendir(folder.path().c_str());
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat status;
      EXPECT_EQ(lstat((folder / name).c_str(), &status), 0) << name;
      entries[name] = {static_cast<unsigned char>(IFTODT(status.st_mode)), status.st_ino};
    }
    closedir(listing);
    return entries;
  }

  testing::TempFolder folder;
  const std::string longest = std::string(NAME_MAX, 'x');
};

// From a buffer that holds the largest record and no more, where every read splits the
// folder somewhere else, to one that holds it all: each entry once, as it is.
TEST_F(DirectoryRecordsTest, EveryBufferSizeGivesEachEntryOnceWithItsTypeAndInode) {
  const auto entries = expected();
  ASSERT_EQ(entries.size(), 49u);
  const std::size_t largestRecord = (offsetof(dirent64, d_name) + NAME_MAX + 1 + 7) & ~7u;
  for (const std::size_t size : {largestRecord, largestRecord + 8, std::size_t{512},
                                 std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const Descriptor fd{openFolder(folder.path())};
    const Read read = readAll(fd.fd(), size);
    EXPECT_FALSE(read.failed);
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < read.records.size(); ++i) {
      const std::string& name = read.names[i];
      ++seen[name];
      const auto at = entries.find(name);
      ASSERT_NE(at, entries.end()) << name;
      const unsigned char type = read.records[i].type;
      EXPECT_TRUE(type == at->second.first || type == DT_UNKNOWN) << name;
      EXPECT_EQ(read.records[i].inode, at->second.second) << name;
    }
    EXPECT_EQ(seen.size(), entries.size());
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
  }
  // A buffer too small for the largest record reads up to it and fails there.
  const Descriptor fd{openFolder(folder.path())};
  const Read cut = readAll(fd.fd(), largestRecord - 8);
  EXPECT_TRUE(cut.failed);
  EXPECT_EQ(cut.error, EINVAL);
}

// A record's next position, taken by lseek on another descriptor, reads on from the entry
// after it: what a reader of one share of a folder starts from.
TEST_F(DirectoryRecordsTest, ANextPositionReadsOnFromTheEntryAfter) {
  const Descriptor whole{openFolder(folder.path())};
  const Read all = readAll(whole.fd(), 4096);
  ASSERT_FALSE(all.failed);
  for (const std::size_t k : {std::size_t{0}, all.records.size() / 2, all.records.size() - 1}) {
    SCOPED_TRACE(k);
    const Descriptor fd{openFolder(folder.path())};
    const off_t position = all.records[k].nextPosition;
    ASSERT_EQ(lseek(fd.fd(), position, SEEK_SET), position);
    const Read rest = readAll(fd.fd(), 512);
    EXPECT_FALSE(rest.failed);
    EXPECT_EQ(rest.names, std::vector<std::string>(all.names.begin() + static_cast<long>(k) + 1,
                                                   all.names.end()));
  }
}

// A read that fails after the first: the entries of the first are handed over, then the
// failure with its errno, and nothing is read after it. Interrupted reads are made again.
TEST_F(DirectoryRecordsTest, AReadFailingPartWayEndsWithWhatWasReadAndItsError) {
  const Descriptor whole{openFolder(folder.path())};
  const Read all = readAll(whole.fd(), 4096);
  struct Case {
    int error;
    int times;
    bool failed;
  };
  for (const Case test : {Case{EIO, 1, true}, Case{EINTR, 2, false}}) {
    SCOPED_TRACE(test.error);
    testing::InjectedFaultsInUse faults;
    faults.fail(InjectedFaults::Call::ReadDirectoryEntries, test.error, {}, 1, test.times);
    const Descriptor fd{openFolder(folder.path())};
    std::vector<char> buffer(512);
    DirectoryRecords records(fd.fd(), buffer.data(), buffer.size());
    std::vector<std::string> names;
    DirectoryRecord record;
    while (records.next(record)) names.emplace_back(record.name);
    const int error = errno;
    EXPECT_EQ(records.failed(), test.failed);
    if (test.failed) {
      EXPECT_EQ(error, test.error);
      ASSERT_FALSE(names.empty());
      ASSERT_LT(names.size(), all.names.size());
      EXPECT_EQ(names, std::vector<std::string>(
                           all.names.begin(), all.names.begin() + static_cast<long>(names.size())));
      const int reads = faults.callCount(InjectedFaults::Call::ReadDirectoryEntries);
      EXPECT_FALSE(records.next(record));
      EXPECT_EQ(faults.callCount(InjectedFaults::Call::ReadDirectoryEntries), reads);
    } else {
      EXPECT_EQ(names, all.names);
    }
  }
}

}  // namespace
}  // namespace tallyrix::platform
