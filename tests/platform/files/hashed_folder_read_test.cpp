// SPDX-License-Identifier: MIT
// One folder read by several threads at once: exactly the names one reader gives, on a
// folder ext4 reads in hash order and on folders it does not, while the folder grows, and
// where a call fails on the way.
#include "platform/files/hashed_folder_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/filelist/prepared_folder.h"
#include "platform/files/directory_search.h"
#include "platform/sys/descriptor.h"
#include "platform/text/collation.h"
#include "platform/threads/workers.h"
#include "tests/support/entries_without_types.h"
#include "tests/support/ext4_folder.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using Call = testing::InjectedFaults::Call;

std::vector<std::string> sortedNames(const std::vector<NameList>& parts) {
  std::vector<std::string> names;
  for (const NameList& part : parts) {
    for (std::size_t i = 0; i < part.size(); ++i) names.emplace_back(part[i]);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> oneReader(const std::string& folder, EntryKind kind,
                                   SearchResult* result = nullptr) {
  NameList names;
  const SearchResult got = searchDirectory(folder.c_str(), kind, names);
  if (result != nullptr) *result = got;
  return sortedNames({names});
}

struct Shared {
  SearchResult result;
  int error;  // errno where the result is not Complete
  std::vector<NameList> parts;
};

Shared sharedRead(const std::string& folder, EntryKind kind, unsigned readers) {
  Shared read;
  read.result = searchDirectoryInParts(folder.c_str(), kind, read.parts, readers);
  read.error = read.result == SearchResult::Complete ? 0 : errno;
  return read;
}

bool indexed(const std::string& folder) {
  const Descriptor fd{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  int flags = 0;
  return ioctl(fd.fd(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

// Names of some variety in length and script, so that the entries fill blocks unevenly.
std::string fileName(int i) {
  static const char* const stems[] = {"report", "файл", "IMG_", "a", "very long name of a file "};
  std::string name = stems[i % 5] + std::to_string(i);
  if (i % 3 == 0) name += ".txt";
  if (i % 11 == 0) name.append(40, 'x');
  return name;
}

// A folder that ext4 reads in hash order, with entries of every kind among its files.
class IndexedFolder : public ::testing::Test {
 protected:
  static constexpr int fileCount = 5000;

  static void SetUpTestSuite() {
    place = new testing::Ext4Folder;
    if (place->folder() == nullptr) return;
    const testing::TempFolder& folder = *place->folder();
    for (int i = 0; i < fileCount; ++i) folder.makeFile(fileName(i));
    folder.makeFolder("sub");
    folder.makeFolder(".hidden folder");
    folder.makeLink("link to sub", "sub");
    folder.makeLink("link to a file", fileName(1));
    folder.makeLink("dangling", "nothing here");
    folder.makeFifo("fifo");
    folder.makeFile("the one.dat");
  }
  static void TearDownTestSuite() {
    delete place;
    place = nullptr;
  }

  void SetUp() override {
    if (place->folder() == nullptr) GTEST_SKIP() << place->whyNot();
    if (!indexed(path())) GTEST_SKIP() << "ext4 does not index folders here (no dir_index)";
  }

  static const std::string& path() { return place->folder()->path(); }

  static testing::Ext4Folder* place;
};

testing::Ext4Folder* IndexedFolder::place = nullptr;

// Shares of a few entries each, or of none (some thousands of readers), put the first
// entry a reader finds after its lseek past its share again and again.
TEST_F(IndexedFolder, ReadersGiveTheNamesOfOneReaderEachOnce) {
  for (const EntryKind kind : {EntryKind::NonFolders, EntryKind::Folders}) {
    const std::vector<std::string> one = oneReader(path(), kind);
    ASSERT_EQ(one.size(), kind == EntryKind::Folders ? 3u : fileCount + 4u);
    for (const unsigned readers : {2u, 3u, 8u, 61u, 1000u, 4096u}) {
      SCOPED_TRACE(readers);
      const Shared read = sharedRead(path(), kind, readers);
      EXPECT_EQ(read.result, SearchResult::Complete);
      EXPECT_EQ(read.parts.size(), readers) << "the read was not shared";
      EXPECT_EQ(sortedNames(read.parts), one);
    }
  }
}

TEST_F(IndexedFolder, ASmallFolderIsNotWorthSharing) {
  const Shared read = sharedRead(path(), EntryKind::NonFolders, 0);
  EXPECT_EQ(read.result, SearchResult::Complete);
  EXPECT_EQ(read.parts.size(), 1u);
  EXPECT_EQ(sortedNames(read.parts), oneReader(path(), EntryKind::NonFolders));
}

// Faults on the way: a shared read that cannot go on is read again by one reader, and
// says what one reader says.
TEST_F(IndexedFolder, AFailingCallFallsBackToOneReader) {
  const std::vector<std::string> all = oneReader(path(), EntryKind::NonFolders);
  struct Case {
    const char* what;
    Call call;
    int error;
    int skip;  // calls let through first
    int times;
    SearchResult result;
  };
  const Case cases[] = {
      {"a reader's descriptor cannot be opened", Call::OpenAt, EMFILE, 1, 1,
       SearchResult::Complete},
      {"a reader's lseek fails", Call::SeekDescriptor, EINVAL, 0, 1, SearchResult::Complete},
      {"a reader's read fails once", Call::ReadDirectoryEntries, EIO, 2, 1, SearchResult::Complete},
      {"the flags cannot be had", Call::InodeFlags, ENOTTY, 0, -1, SearchResult::Complete},
      {"every read fails", Call::ReadDirectoryEntries, EIO, 0, -1, SearchResult::CutShort},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    testing::InjectedFaultsInUse faults;
    faults.fail(test.call, test.error, {}, test.skip, test.times);
    const Shared read = sharedRead(path(), EntryKind::NonFolders, 4);
    EXPECT_EQ(read.result, test.result);
    EXPECT_EQ(read.parts.size(), 1u) << "one reader, from the start";
    if (test.result == SearchResult::Complete) {
      EXPECT_EQ(sortedNames(read.parts), all);
    } else {
      EXPECT_EQ(read.error, test.error);
    }
  }
}

// Positions that go back, or past the end of the folder, are not those of a read in hash
// order: whatever the folder is, one reader reads it.
TEST_F(IndexedFolder, PositionsOutOfOrderFallBackToOneReader) {
  const std::vector<std::string> all = oneReader(path(), EntryKind::NonFolders);
  for (const std::int64_t position : {std::int64_t{1}, std::int64_t{-2}}) {
    SCOPED_TRACE(position);
    const testing::RewrittenEntries calls([position](dirent64& entry) { entry.d_off = position; });
    const Shared read = sharedRead(path(), EntryKind::NonFolders, 4);
    EXPECT_EQ(read.result, SearchResult::Complete);
    EXPECT_EQ(read.parts.size(), 1u);
    EXPECT_EQ(sortedNames(read.parts), all);
  }
}

// Entries of unknown type are looked up by whichever reader owns them; one that cannot be
// is reported as one reader reports it, and one gone meanwhile is left out.
TEST_F(IndexedFolder, EntriesOfUnknownTypeAreReportedAsByOneReader) {
  for (const int error : {ENOENT, EIO}) {
    SCOPED_TRACE(error);
    testing::EntriesWithoutTypes calls;
    calls.fail(Call::StatAt, error, "the one.dat");
    SearchResult oneResult;
    const std::vector<std::string> one = oneReader(path(), EntryKind::NonFolders, &oneResult);
    const int oneError = errno;
    EXPECT_EQ(one.size(), fileCount + 3u) << "all but the one";
    const Shared read = sharedRead(path(), EntryKind::NonFolders, 8);
    EXPECT_EQ(read.result, oneResult);
    if (oneResult != SearchResult::Complete) {
      EXPECT_EQ(read.error, oneError);
    }
    EXPECT_EQ(read.parts.size(), 8u);
    EXPECT_EQ(sortedNames(read.parts), one);
  }
}

std::string tmpfsPlace() {
  for (const std::string& place : {testing::temporaryDirectory(), std::string("/dev/shm")}) {
    struct statfs system;
    if (statfs(place.c_str(), &system) == 0 && system.f_type == TMPFS_MAGIC &&
        access(place.c_str(), W_OK) == 0) {
      return place;
    }
  }
  return {};
}

// tmpfs hands its entries over in the order they were made, and a position past them
// reads nothing: even where it claims to be indexed, the names are those of one reader.
TEST(HashedFolderRead, AFolderNotReadInHashOrderGivesTheNamesOfOneReader) {
  class ClaimsIndexed final : public testing::InjectedFaultsInUse {
   public:
    int inodeFlags(int fd, int* flags) override {
      const int result = InjectedFaults::inodeFlags(fd, flags);
      if (result == 0) *flags |= FS_INDEX_FL;
      return result;
    }
  };
  const std::string place = tmpfsPlace();
  if (place.empty()) GTEST_SKIP() << "neither the temporary directory nor /dev/shm is tmpfs";
  const testing::TempFolder folder(place);
  for (int i = 0; i < 3000; ++i) folder.makeFile(fileName(i));
  const std::vector<std::string> one = oneReader(folder.path(), EntryKind::NonFolders);
  ASSERT_EQ(one.size(), 3000u);
  {
    const Shared read = sharedRead(folder.path(), EntryKind::NonFolders, 8);
    EXPECT_EQ(read.parts.size(), 1u);
    EXPECT_EQ(sortedNames(read.parts), one);
  }
  const ClaimsIndexed calls;
  for (const unsigned readers : {2u, 8u}) {
    const Shared read = sharedRead(folder.path(), EntryKind::NonFolders, readers);
    EXPECT_EQ(read.result, SearchResult::Complete);
    EXPECT_EQ(sortedNames(read.parts), one) << readers;
  }
}

// Makes files in a folder, on a thread of its own, until it has made them all or goes.
class Grower {
 public:
  Grower(const testing::TempFolder& folder, const std::string& padding)
      : thread_([this, &folder, padding] {
          for (int i = 0; i < total && !stop_; ++i) {
            folder.makeFile("grown " + std::to_string(i) + padding);
            made_ = i + 1;
          }
        }) {}
  ~Grower() {
    stop_ = true;
    thread_.join();
  }
  bool growing() const { return made_ < total; }

 private:
  static constexpr int total = 40000;
  std::atomic<bool> stop_{false};
  std::atomic<int> made_{0};
  std::thread thread_;
};

// The file list's own read of a folder big enough to be shared, while another thread
// fills it: every name once, every name that was there throughout.
TEST(HashedFolderRead, AFolderGrowingWhileItIsReadLosesNoNameAndRepeatsNone) {
  if (workers::cores() < 2) GTEST_SKIP() << "one core: every folder has one reader";
  const testing::Ext4Folder place;
  if (place.folder() == nullptr) GTEST_SKIP() << place.whyNot();
  const testing::TempFolder& folder = *place.folder();
  constexpr int before = 24000;
  const std::string padding(70, 'p');
  std::set<std::string> there;
  for (int i = 0; i < before; ++i) {
    there.insert(fileName(i) + padding);
    folder.makeFile(fileName(i) + padding);
  }
  {
    const Descriptor fd{open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (!indexed(folder.path())) GTEST_SKIP() << "ext4 does not index folders here";
    ASSERT_GE(readersWorthFor(fd.fd(), 8), 2u) << "too small to be shared";
  }
  const Collation collation = Collation::forLocale("root");
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());

  const Grower grower(folder, padding);
  int reads = 0;
  while (reads < 3 || (grower.growing() && reads < 50)) {
    const FolderListing listing = readListing(collation);
    ++reads;
    ASSERT_EQ(listing.error, 0);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < listing.names.size(); ++i) {
      const std::string name(listing.names[i]);
      ASSERT_TRUE(seen.insert(name).second) << "twice: " << name;
      ASSERT_TRUE(there.contains(name) || name.starts_with("grown ")) << name;
    }
    for (const std::string& name : there) ASSERT_TRUE(seen.contains(name)) << "lost: " << name;
  }
}

}  // namespace
}  // namespace tallyrix::platform
