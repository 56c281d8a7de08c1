// SPDX-License-Identifier: MIT
// The file list against real folders: which folder applying a path ends up showing,
// whether it read it again and which item is selected; odd names, paths longer than the
// system takes, link loops, and folders that change, vanish or fail while they are shown.
#include "platform/filelist/file_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files/current_directory.h"
#include "platform/files/path_parts.h"
#include "platform/threads/workers.h"
#include "tests/support/deep_folder.h"
#include "tests/support/entries_without_types.h"
#include "tests/support/injected_faults.h"
#include "tests/support/repeating_first_read.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::platform {
namespace {

using testing::InjectedFaults;
using testing::TempFolder;
using Call = InjectedFaults::Call;

// start/    a.doc b.doc c.txt, and sub/ with x.y
// docs/     one.txt two.txt          empty/
// withsub/  Компьютер/ with inside.file
// withfile/ Компьютер (a file) and z.txt
// linked -> docs
// locked/ (no access) and blind/ (entered, not listed) with secret.txt
void makeFixture(const TempFolder& t) {
  for (const char* file :
       {"start/a.doc", "start/b.doc", "start/c.txt", "start/sub/x.y", "docs/one.txt",
        "docs/two.txt", "withsub/Компьютер/inside.file", "withfile/Компьютер", "withfile/z.txt"}) {
    t.makeFile(file);
  }
  t.makeFolder("empty");
  // The unprivileged cases add files to the folder the list starts on.
  if (chmod((t / "start").c_str(), 0777) != 0) throw std::runtime_error("chmod start");
  t.makeLink("linked", "docs");
  // Filled first and closed after, so that an owner who is not root can make them too.
  t.makeFile("locked/hidden.txt");
  t.makeFile("blind/secret.txt");
  if (chmod((t / "locked").c_str(), 0600) != 0) throw std::runtime_error("chmod locked");
  if (chmod((t / "blind").c_str(), 0311) != 0) throw std::runtime_error("chmod blind");
}

struct ApplyCase {
  const char* what;
  const char* start;  // the folder the list starts on, under the fixture
  std::function<void(const TempFolder&)> afterFirstRead;
  std::string path;                        // "$T" stands for the fixture's path
  std::string expectedFolder;              // under the fixture; "/" for the root
  std::vector<std::string> expectedItems;  // in order; not checked for the root
  std::string expectedSelected;            // "" for none
  std::string expectedError = {};
  bool unprivileged = false;
  bool selectLastFirst = false;
};

void addNewFile(const TempFolder& t, const char* start) {
  t.makeFile(std::string(start) + "/new.txt");
}

std::string replaceFixture(std::string text, const std::string& fixture) {
  for (std::size_t at; (at = text.find("$T")) != std::string::npos;) text.replace(at, 2, fixture);
  return text;
}

enum class Preparation {
  WhereApplied,  // applyPath prepares the path itself
  OnAWorker,     // prepared ahead on a worker, as the folder tree does, and offered
};

using Call = testing::InjectedFaults::Call;

// Applies a path prepared on a worker; what the applying thread calls besides the one
// fchdir, if anything, is returned as an error text.
std::string applyPreparedOnAWorker(FileList& list, const std::string& path) {
  std::promise<PreparedFolder> ready;
  workers::post([&, preparation = list.prepare(path)] { ready.set_value(preparation()); });
  if (!list.takePrepared(ready.get_future().get())) return "the preparation was refused";
  testing::InjectedFaults calls;
  std::string error;
  {
    const SystemCallsReplacement inUse(calls);
    try {
      list.applyPath(path);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  for (const Call call : {Call::OpenAt, Call::ReadDirectoryEntries, Call::StatAt,
                          Call::ChangeDirectory, Call::CurrentDirectory}) {
    if (calls.callCount(call) != 0) error += " [a system call on the applying thread]";
  }
  if (calls.callCount(Call::ChangeDirectoryTo) > 1) error += " [more than one fchdir]";
  return error;
}

// Empty when the case holds, else what differed.
std::string runCase(const ApplyCase& c, const TempFolder& t, Preparation preparation) {
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(t / c.start);
  FileList list(Collation::forLocale("root"));
  list.itemCount();
  if (c.selectLastFirst) list.selectItem(list.itemCount() - 1);
  if (c.afterFirstRead) c.afterFirstRead(t);

  std::string error;
  const std::string path = replaceFixture(c.path, t.path());
  if (preparation == Preparation::OnAWorker) {
    error = applyPreparedOnAWorker(list, path);
  } else {
    try {
      list.applyPath(path);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  std::ostringstream mismatch;
  const std::string folder = c.expectedFolder == "/" ? "/" : t / c.expectedFolder;
  if (error != replaceFixture(c.expectedError, t.path())) mismatch << "error [" << error << "] ";
  if (list.currentFolder() != folder) mismatch << "folder " << list.currentFolder() << " ";
  if (currentDirectory() != list.currentFolder()) mismatch << "cwd " << currentDirectory() << " ";
  if (c.expectedFolder != "/") {
    std::vector<std::string> items;
    for (int i = 0; i < list.itemCount(); ++i) items.emplace_back(list.itemName(i));
    if (items != c.expectedItems) {
      mismatch << "items";
      for (const std::string& item : items) mismatch << " [" << item << "]";
      mismatch << " ";
    }
  }
  const std::string selected =
      list.selectedIndex() < 0 ? "" : std::string(list.itemName(list.selectedIndex()));
  if (selected != c.expectedSelected) mismatch << "selected [" << selected << "]";
  return mismatch.str();
}

const std::vector<ApplyCase>& applyCases() {
  const auto newIn = [](const char* start) {
    return [start](const TempFolder& t) { addNewFile(t, start); };
  };
  static const std::vector<ApplyCase> cases = {
      {"a folder is entered and read afresh",
       "start",
       [](const TempFolder& t) { t.makeFile("docs/three.txt"); },
       "$T/docs",
       "docs",
       {"one.txt", "three.txt", "two.txt"},
       ""},
      {"the folder shown keeps its items",
       "start",
       newIn("start"),
       "$T/start",
       "start",
       {"a.doc", "b.doc", "c.txt"},
       ""},
      {"a trailing slash names the same folder",
       "start",
       newIn("start"),
       "$T/start/",
       "start",
       {"a.doc", "b.doc", "c.txt"},
       ""},
      {"an empty path changes nothing",
       "start",
       newIn("start"),
       "",
       "start",
       {"a.doc", "b.doc", "c.txt"},
       ""},
      {"a name that names nothing stays and reads again",
       "start",
       newIn("start"),
       "$T/missing",
       "start",
       {"a.doc", "b.doc", "c.txt", "new.txt"},
       ""},
      {"the computer node with nothing of its name stays and reads again",
       "start",
       newIn("start"),
       "Компьютер",
       "start",
       {"a.doc", "b.doc", "c.txt", "new.txt"},
       ""},
      {"the computer node enters a subfolder of its name",
       "withsub",
       nullptr,
       "Компьютер",
       "withsub/Компьютер",
       {"inside.file"},
       ""},
      {"the computer node selects a file of its name",
       "withfile",
       newIn("withfile"),
       "Компьютер",
       "withfile",
       {"z.txt", "Компьютер"},
       "Компьютер"},
      {"a path naming a file shows its folder and selects it",
       "start",
       nullptr,
       "$T/docs/two.txt",
       "docs",
       {"one.txt", "two.txt"},
       "two.txt"},
      {"a file made after the folder was read is found by reading it again",
       "docs",
       [](const TempFolder& t) { t.makeFile("docs/late.txt"); },
       "$T/docs/late.txt",
       "docs",
       {"late.txt", "one.txt", "two.txt"},
       "late.txt"},
      {"the selected file's own path changes nothing",
       "start",
       newIn("start"),
       "$T/start/c.txt",
       "start",
       {"a.doc", "b.doc", "c.txt"},
       "c.txt",
       "",
       false,
       true},
      {"a relative path is taken from the folder shown",
       "start",
       nullptr,
       "sub",
       "start/sub",
       {"x.y"},
       ""},
      {"a link to a folder shows the folder it leads to",
       "start",
       nullptr,
       "$T/linked",
       "docs",
       {"one.txt", "two.txt"},
       ""},
      {"an empty folder has no items", "start", nullptr, "$T/empty", "empty", {}, ""},
      {"the root keeps its slash", "start", nullptr, "/", "/", {}, ""},
      {"a folder that cannot be entered stays and reads again",
       "start",
       newIn("start"),
       "$T/locked",
       "start",
       {"a.doc", "b.doc", "c.txt", "new.txt"},
       "",
       "",
       true},
      {"a folder that cannot be listed is shown empty",
       "start",
       nullptr,
       "$T/blind",
       "blind",
       {},
       "",
       "",
       true},
      {"a file that the list cannot show is an error",
       "start",
       nullptr,
       "$T/blind/secret.txt",
       "blind",
       {},
       "",
       "Invalid file name - $T/blind/secret.txt",
       true},
  };
  return cases;
}

// The same outcomes whether the list prepares a path itself or takes it prepared off its
// thread, and then without a system call but the fchdir into the folder it shows.
TEST(FileListApplyPath, Cases) {
  for (const Preparation preparation : {Preparation::WhereApplied, Preparation::OnAWorker}) {
    for (const ApplyCase& c : applyCases()) {
      SCOPED_TRACE(std::string(c.what) +
                   (preparation == Preparation::OnAWorker ? ", prepared on a worker" : ""));
      TempFolder t;
      makeFixture(t);
      if (!c.unprivileged) {
        EXPECT_EQ(runCase(c, t, preparation), "");
        continue;
      }
      const auto outcome = testing::runUnprivileged([&] { return runCase(c, t, preparation); });
      if (!outcome) {
        ADD_FAILURE() << "no unprivileged user to run as";
        continue;
      }
      EXPECT_EQ(*outcome, "");
    }
  }
}

// A preparation is for the list as it was when it began: once the list has moved on, it
// is not taken, and the path is prepared again where it is applied.
TEST(FileListApplyPath, APreparationForTheListAsItWasIsNotTaken) {
  TempFolder t;
  makeFixture(t);
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(t / "start");
  FileList list(Collation::forLocale("root"));
  list.itemCount();
  PreparedFolder fromStart = list.prepare("sub")();
  list.applyPath(t / "docs");
  EXPECT_FALSE(list.takePrepared(std::move(fromStart)));
  list.applyPath("sub");  // from docs, which holds no "sub": the list stays and reads again
  EXPECT_EQ(list.currentFolder(), t / "docs");
  EXPECT_EQ(list.itemCount(), 2);
  EXPECT_EQ(currentDirectory(), t / "docs");
}

TEST(FileList, SelectedFullPathJoinsFolderAndName) {
  testing::CurrentDirectoryGuard back;
  testing::enterFolder("/");
  FileList list(Collation::forLocale("root"));
  EXPECT_EQ(list.selectedFullPath(), "");
  if (list.itemCount() > 0) {
    list.selectItem(0);
    std::string expected = "/";
    expected += list.itemName(0);
    EXPECT_EQ(list.selectedFullPath(), expected);
  }
  EXPECT_THROW(list.selectItem(list.itemCount()), std::out_of_range);

  // From item to item and from folder to folder, a shorter path after a longer one.
  TempFolder folder;
  folder.makeFile("a long folder name/a long file name.txt");
  folder.makeFile("a long folder name/b");
  folder.makeFile("f/c");
  list.applyPath(folder / "a long folder name");
  for (const auto& [index, name] : {std::pair{0, "a long file name.txt"}, std::pair{1, "b"}}) {
    list.selectItem(index);
    EXPECT_EQ(list.selectedFullPath(), folder / "a long folder name/" + name);
  }
  list.applyPath(folder / "f");
  list.selectItem(0);
  EXPECT_EQ(list.selectedFullPath(), folder / "f/c");
}

TEST(PathParts, SplitAndJoin) {
  struct Case {
    const char* path;
    const char* folder;
    const char* lastPart;
  };
  for (const Case& c : std::vector<Case>{{"/a/b", "/a", "b"},
                                         {"/b", "/", "b"},
                                         {"/", "/", ""},
                                         {"/a/", "/a", ""},
                                         {"b", "", "b"},
                                         {"a/b", "a", "b"},
                                         {"c:\\x", "", "c:\\x"}}) {
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.lastPart, c.lastPart) << c.path;
  }
  EXPECT_EQ(joinPath("/", "a"), "/a");
  EXPECT_EQ(joinPath("/x", "a"), "/x/a");
}

std::vector<std::string> itemsOf(FileList& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.itemCount(); ++i) items.emplace_back(list.itemName(i));
  return items;
}

std::string selectedName(const FileList& list) {
  return list.selectedIndex() < 0 ? "" : std::string(list.itemName(list.selectedIndex()));
}

std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

const std::string decomposedE = "e\xcc\x81.txt";  // e and a combining acute accent
const std::string composedE = "\xc3\xa9.txt";     // the same letter as one code point

const std::vector<std::string>& oddNames() {
  static const std::vector<std::string> names = {"bad \xff\xfe utf8.b\xe9n",
                                                 "new\nline.txt",
                                                 "tab\there.txt",
                                                 "back\\slash.txt",
                                                 "-leading dash.txt",
                                                 " leading space",
                                                 "...",
                                                 std::string(251, 'x') + ".dat",
                                                 decomposedE,
                                                 composedE,
                                                 "readme.txt",
                                                 "README.TXT",
                                                 "Компьютер.ТХТ",
                                                 "*?[.txt",
                                                 "a:b.c"};
  return names;
}

class FileListNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : oddNames()) folder.makeFile("odd/" + name);
    testing::enterFolder(folder.path());
  }
  TempFolder folder;
  testing::CurrentDirectoryGuard back;
  FileList list{Collation::forLocale("root")};
};

TEST_F(FileListNames, ListsEveryNameByItsBytesAndSelectsEachByItsPath) {
  list.applyPath(folder / "odd");
  std::vector<std::string> items = itemsOf(list);
  std::vector<std::string> expected = oddNames();
  std::sort(items.begin(), items.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(items, expected);

  for (const std::string& name : oddNames()) {
    list.applyPath(folder / "odd/" + name);
    EXPECT_EQ(selectedName(list), name);
    EXPECT_EQ(list.selectedFullPath(), folder / "odd/" + name);
    EXPECT_EQ(list.currentFolder(), folder / "odd");
  }
}

TEST_F(FileListNames, NamesThatCollateEqualOrDifferInCaseKeepARepeatableOrder) {
  list.applyPath(folder / "odd");
  const std::vector<std::string> items = itemsOf(list);
  const auto position = [&](const std::string& name) {
    return std::find(items.begin(), items.end(), name) - items.begin();
  };
  // Equal under the collation, the two spellings fall back to their bytes.
  EXPECT_EQ(position(decomposedE) + 1, position(composedE));
  EXPECT_EQ(position("readme.txt") + 1, position("README.TXT"));
  FileList again(Collation::forLocale("root"));
  EXPECT_EQ(itemsOf(again), items);
}

TEST(FileListFolders, AFolderWithAnInvalidUtf8NameIsEnteredByItsBytes) {
  TempFolder folder;
  const std::string name = "\xc3\x28 \xff folder";
  folder.makeFile(name + "/inside.txt");
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  FileList list(Collation::forLocale("root"));
  list.applyPath(folder / name);
  EXPECT_EQ(list.currentFolder(), folder / name);
  EXPECT_EQ(itemsOf(list), std::vector<std::string>{"inside.txt"});
}

TEST(FileListFolders, AFolderDeeperThanTheSystemsPathLimitIsShownAndLeft) {
  TempFolder folder;
  folder.makeFile("short/s.txt");
  testing::DeepFolder deep(folder.path(), PATH_MAX + 300);
  deep.makeFile("deep.txt");
  deep.makeFile("other.dat");
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  FileList list(Collation::forLocale("root"));

  list.applyPath(deep.path());
  EXPECT_EQ(list.currentFolder(), deep.path());
  EXPECT_EQ(currentDirectory(), deep.path());
  EXPECT_EQ(itemsOf(list), (std::vector<std::string>{"deep.txt", "other.dat"}));

  list.applyPath(deep.path() + "/other.dat");
  EXPECT_EQ(selectedName(list), "other.dat");
  EXPECT_EQ(list.selectedFullPath(), deep.path() + "/other.dat");

  list.applyPath(folder / "short");
  EXPECT_EQ(list.currentFolder(), folder / "short");
  list.applyPath("../" + deep.relativePath());
  EXPECT_EQ(list.currentFolder(), deep.path());
  // Coming back from the deep folder passes through its long name too.
  list.applyPath(folder / "missing");
  EXPECT_EQ(list.currentFolder(), deep.path());
  EXPECT_EQ(itemsOf(list).size(), 2u);
}

TEST(FileListFolders, APathThatCannotBeFollowedLeavesTheListWhereItWasReadAgain) {
  TempFolder folder;
  folder.makeFile("shown/a.txt");
  folder.makeLink("shown/loop", "loop");
  folder.makeLink("ring1", "ring2");
  folder.makeLink("ring2", "ring1");
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder / "shown");
  FileList list(Collation::forLocale("root"));
  std::vector<std::string> expected = {"a.txt", "loop"};
  EXPECT_EQ(itemsOf(list), expected);
  const std::string overlongName(NAME_MAX + 45, 'n');
  std::string overlongPath = folder.path();
  while (overlongPath.size() <= PATH_MAX) overlongPath += "/" + std::string(200, 'p');
  for (const std::string& path :
       {folder / "ring1/inside", folder / "shown/loop/loop/x", folder / overlongName,
        folder / overlongName + "/x.txt", overlongPath, overlongPath + "/x.txt"}) {
    const std::string added = "added " + std::to_string(expected.size()) + ".txt";
    folder.makeFile("shown/" + added);
    expected.insert(expected.end() - 1, added);
    list.applyPath(path);
    EXPECT_EQ(list.currentFolder(), folder / "shown");
    EXPECT_EQ(itemsOf(list), expected) << path.substr(0, 80);
  }
  // The loop itself is an entry of the folder like any dangling link.
  list.applyPath(folder / "shown/loop");
  EXPECT_EQ(selectedName(list), "loop");
}

TEST(FileListFolders, AFolderReachedThroughALinkIsShownByItsPhysicalPath) {
  TempFolder folder;
  folder.makeFile("real/r.txt");
  folder.makeLink("via", "real");
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  FileList list(Collation::forLocale("root"));
  list.applyPath(folder / "via");
  EXPECT_EQ(list.currentFolder(), folder / "real");
  list.applyPath(folder / "via/r.txt");
  EXPECT_EQ(selectedName(list), "r.txt");
  EXPECT_EQ(list.selectedFullPath(), folder / "real/r.txt");
}

class FileListWorldChanging : public ::testing::Test {
 protected:
  static bool startIn(const TempFolder& t) {
    t.makeFile("shown/a.txt");
    t.makeFile("shown/b.txt");
    t.makeFile("other/o.txt");
    testing::enterFolder(t / "shown");
    return true;
  }
  TempFolder folder;
  testing::CurrentDirectoryGuard back;
  bool started = startIn(folder);  // before the list, which starts on the current directory
  FileList list{Collation::forLocale("root")};
};

TEST_F(FileListWorldChanging, TheShownFolderDeletedKeepsItsNameWithNothingInIt) {
  ASSERT_EQ(itemsOf(list).size(), 2u);
  ASSERT_EQ(unlink((folder / "shown/a.txt").c_str()), 0);
  ASSERT_EQ(unlink((folder / "shown/b.txt").c_str()), 0);
  ASSERT_EQ(rmdir((folder / "shown").c_str()), 0);

  list.markContentsStale();
  EXPECT_EQ(errorOf([&] { list.applyPath(folder / "shown"); }), "");
  EXPECT_EQ(list.currentFolder(), folder / "shown");
  EXPECT_EQ(list.itemCount(), 0);
  EXPECT_EQ(errorOf([&] { list.applyPath("Компьютер"); }), "");
  EXPECT_EQ(errorOf([&] { list.applyPath(folder / "gone too"); }), "");
  EXPECT_EQ(list.itemCount(), 0);

  list.applyPath(folder / "other");
  EXPECT_EQ(list.currentFolder(), folder / "other");
  EXPECT_EQ(itemsOf(list), std::vector<std::string>{"o.txt"});
}

TEST(FileListStart, InAFolderAlreadyRemovedShowsItEmptyUnderTheNameItHad) {
  TempFolder folder;
  folder.makeFolder("gone");
  folder.makeFolder("other");
  folder.makeFile("other/o.txt");
  testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder / "gone");
  ASSERT_EQ(rmdir((folder / "gone").c_str()), 0);

  std::optional<FileList> list;
  EXPECT_EQ(errorOf([&] { list.emplace(Collation::forLocale("root")); }), "");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->currentFolder(), folder / "gone");
  EXPECT_EQ(list->itemCount(), 0);
  list->applyPath(folder / "other");
  EXPECT_EQ(itemsOf(*list), std::vector<std::string>{"o.txt"});
}

TEST_F(FileListWorldChanging, TheShownFolderMadeUnreadableIsShownEmpty) {
  if (geteuid() == 0 && chown((folder / "shown").c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "cannot hand the folder to nobody";
  }
  const auto outcome = testing::runUnprivileged([&]() -> std::string {
    FileList mine(Collation::forLocale("root"));
    if (mine.itemCount() != 2) return "the folder was not read at first";
    if (chmod((folder / "shown").c_str(), 0311) != 0) return "chmod failed";
    mine.markContentsStale();
    mine.applyPath(folder / "shown");
    if (mine.currentFolder() != folder / "shown") return "the list left its folder";
    if (mine.itemCount() != 0) return "items listed from an unreadable folder";
    if (chmod((folder / "shown").c_str(), 0755) != 0) return "chmod back failed";
    mine.markContentsStale();
    mine.applyPath(folder / "shown");
    return mine.itemCount() == 2 ? "" : "the folder readable again was not read";
  });
  if (!outcome) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*outcome, "");
}

TEST_F(FileListWorldChanging, AFileGoneBeforeItsSelectionIsReportedAfterOneReread) {
  // A file named by the path exists when it is looked at, then goes before the list reads
  // its folder: the list reads once more, then says so.
  class RemovingAfterLookUp final : public SystemCalls {
   public:
    std::string target;
    int statAt(int folderFd, const char* path, struct stat* status, int flags) override {
      const int result = SystemCalls::statAt(folderFd, path, status, flags);
      if (target == path) unlink(path);
      return result;
    }
  } calls;
  calls.target = folder / "other/o.txt";
  const SystemCallsReplacement replacement(calls);
  EXPECT_EQ(errorOf([&] { list.applyPath(calls.target); }), "Invalid file name - " + calls.target);
  EXPECT_EQ(list.currentFolder(), folder / "other");
  EXPECT_EQ(list.itemCount(), 0);
}

TEST_F(FileListWorldChanging, AFolderGrowingWhileReadListsEachNameOnceAndMissesNone) {
  for (int i = 0; i < 3000; ++i) folder.makeFile("other/old " + std::to_string(i) + ".txt");
  std::atomic<bool> stop = false;
  std::thread grower([&] {
    const int fd = open((folder / "other").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; !stop && i < 200000; ++i) {
      const std::string name = "new " + std::to_string(i) + ".txt";
      close(openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    close(fd);
  });
  std::string failure;
  for (int round = 0; round < 20 && failure.empty(); ++round) {
    list.applyPath(round % 2 == 0 ? folder / "other" : folder / "shown");
    if (round % 2 != 0) continue;
    const std::vector<std::string> items = itemsOf(list);
    const std::set<std::string> unique(items.begin(), items.end());
    if (unique.size() != items.size()) failure = "a name listed twice";
    for (int i = 0; i < 3000 && failure.empty(); ++i) {
      if (!unique.contains("old " + std::to_string(i) + ".txt")) failure = "an old name missing";
    }
  }
  stop = true;
  grower.join();
  EXPECT_EQ(failure, "");
}

TEST_F(FileListWorldChanging, AnEntryHandedOverTwiceIsListedOnce) {
  testing::RepeatingFirstRead calls;
  const SystemCallsReplacement replacement(calls);
  list.markContentsStale();
  list.applyPath(folder / "shown");
  EXPECT_EQ(itemsOf(list), (std::vector<std::string>{"a.txt", "b.txt"}));
}

struct FaultCase {
  const char* what;
  Call call;
  int error;
  int skip;
  int times;
  std::string expectedError;  // "$F" for the folder; empty where none is raised
  int expectedCount;          // the items after the failed refresh
  const char* pathPart = "";  // the calls on paths holding it fail; all where empty
};

std::vector<FaultCase> faultCases() {
  return {
      {"interrupted open", Call::OpenAt, EINTR, 0, 1, "", 2},
      {"interrupted read", Call::ReadDirectoryEntries, EINTR, 0, 2, "", 2},
      {"interrupted link look-up", Call::StatAt, EINTR, 0, 1, "", 2, "link"},
      {"dead mount on the folder's look-up", Call::StatAt, ENOTCONN, 0, 1, "", 2, "shown"},
      {"interrupted chdir", Call::ChangeDirectory, EINTR, 0, 2, "", 2},
      {"getcwd wanting room", Call::CurrentDirectory, ERANGE, 0, 3, "", 2},
      {"refused open", Call::OpenAt, EACCES, 0, 1, "", 0},
      {"I/O error on open", Call::OpenAt, EIO, 0, 1,
       "The folder $F cannot be read: Input/output error", 0},
      {"dead mount on open", Call::OpenAt, ENOTCONN, 0, 1,
       "The folder $F cannot be read: Transport endpoint is not connected", 0},
      {"no descriptors left", Call::OpenAt, EMFILE, 0, 1,
       "The folder $F cannot be read: Too many open files", 0},
      {"dead mount on read", Call::ReadDirectoryEntries, ENOTCONN, 0, 1,
       "The folder $F cannot be read: Transport endpoint is not connected", 0},
      {"I/O error part way", Call::ReadDirectoryEntries, EIO, 1, 1,
       "The folder $F cannot be read: Input/output error", 0},
      {"getcwd without a name", Call::CurrentDirectory, ENAMETOOLONG, 0, 1,
       "The current folder cannot be read: File name too long", 0},
  };
}

TEST(FileListFaults, EachFaultGivesAWholeListOrAnErrorAndAnEmptyOne) {
  for (const FaultCase& c : faultCases()) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // Long names, so that reading the folder takes more than one call.
    const std::string longName(200, 'n');
    for (int i = 0; i < 4000; ++i) folder.makeFile("big/" + std::to_string(i) + longName);
    folder.makeFile("shown/a.txt");
    folder.makeFile("shown/b.txt");
    folder.makeFolder("shown/sub");
    folder.makeLink("shown/link", "sub");
    const testing::CurrentDirectoryGuard back;
    testing::enterFolder(folder.path());
    FileList list(Collation::forLocale("root"));
    const std::string shown = c.skip > 0 ? folder / "big" : folder / "shown";
    const int wholeCount = c.skip > 0 ? 4000 : 2;
    std::string error;
    {
      testing::InjectedFaultsInUse faults;
      faults.fail(c.call, c.error, c.pathPart, c.skip, c.times);
      error = errorOf([&] { list.applyPath(shown); });
      EXPECT_EQ(list.heldItemCount(), c.expectedCount == 2 ? wholeCount : 0);
    }
    std::string expected = c.expectedError;
    if (const auto at = expected.find("$F"); at != std::string::npos)
      expected.replace(at, 2, shown);
    EXPECT_EQ(error, expected);
    // Nothing partial stays behind: the next use reads the folder whole.
    if (c.expectedError.empty()) continue;
    list.applyPath(shown);
    EXPECT_EQ(list.currentFolder(), shown);
    EXPECT_EQ(list.itemCount(), wholeCount);
  }
}

// An entry whose type the file system cannot tell (a failing disk, a dead mount) may be
// a file or a folder: the count is unknown, and the folder cannot be read, as when its
// reading fails part-way. Only a name gone since the read is left out.
TEST(FileListFaults, AnEntryWhoseTypeCannotBeLearntMakesTheFolderUnreadable) {
  TempFolder folder;
  for (const char* name : {"broken", "a.txt", "b.txt"}) {
    folder.makeFile(std::string("shown/") + name);
  }
  const testing::CurrentDirectoryGuard back;
  testing::enterFolder(folder.path());
  FileList list(Collation::forLocale("root"));
  testing::EntriesWithoutTypes calls;
  calls.fail(Call::StatAt, ENOENT, "broken");
  list.applyPath(folder / "shown");
  EXPECT_EQ(itemsOf(list), (std::vector<std::string>{"a.txt", "b.txt"}));

  calls.clear();
  calls.fail(Call::StatAt, EIO, "broken");
  list.markContentsStale();
  EXPECT_EQ(errorOf([&] { list.applyPath(folder / "shown"); }),
            "The folder " + folder / "shown" + " cannot be read: Input/output error");
  EXPECT_EQ(list.heldItemCount(), 0);
  calls.clear();
  list.markContentsStale();
  list.applyPath(folder / "shown");
  EXPECT_EQ(list.itemCount(), 3);
}

}  // namespace
}  // namespace tallyrix::platform
