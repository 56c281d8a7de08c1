// Applying a path to the file list, against real folders: which folder it ends up
// showing, whether it read it again, and which item is selected.
#include "platform/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/path_parts.h"
#include "platform/workers.h"
#include "tests/support/injected_faults.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::platform {
namespace {

using testing::TempFolder;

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
  t.makeFolder("locked", 0600);
  t.makeFile("locked/hidden.txt");
  t.makeFolder("blind", 0311);
  t.makeFile("blind/secret.txt");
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
  workers::post([&, state = list.state()] {
    ready.set_value(prepareFolder(path, state, Collation::forLocale("root")));
  });
  list.offerPrepared(ready.get_future().get());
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
  PreparedFolder fromStart = prepareFolder("sub", list.state(), Collation::forLocale("root"));
  list.applyPath(t / "docs");
  list.offerPrepared(std::move(fromStart));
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

}  // namespace
}  // namespace tallyrix::platform
