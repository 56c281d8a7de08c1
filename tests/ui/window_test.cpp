// SPDX-License-Identifier: MIT
// The main window as a user meets it, on the offscreen platform and real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/current_directory.h"
#include "platform/path_parts.h"
#include "platform/qt/chart/chart.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "tests/support/child_process_test.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/wait_until.h"
#include "ui/Unit1.h"
#include "ui/about_text.h"
#include "ui/command_line.h"

namespace tallyrix::ui {
namespace {

using testing::MessageBoxCloser;
using testing::waitUntil;

std::string text(const QString& qt) { return qt.toStdString(); }

std::string summaryOf(const std::string& folder, int files, int extensions) {
  return " Выбрана папка: " + folder + "; всего файлов: " + std::to_string(files) +
         "; различных расширений: " + std::to_string(extensions);
}

// Opens the window on the process's working directory, as the program does, and waits
// until it is shown.
std::unique_ptr<TForm1> openWindow() {
  auto window = std::make_unique<TForm1>();
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) ADD_FAILURE() << "the window is not shown";
  QCoreApplication::processEvents();
  return window;
}

class Window : public ::testing::Test {
 protected:
  // Opens the window on the working directory `start`.
  void open(const std::string& start) {
    testing::enterFolder(start);
    window = openWindow();
  }
  void TearDown() override {
    window.reset();
    if (chdir("/") != 0) FAIL() << "cannot leave the test folder";
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  std::unique_ptr<TForm1> window;
};

TEST_F(Window, OpensOnTheWorkingDirectoryWithItsStatisticsShown) {
  for (const char* name : {"a.doc", "b.doc", "c.txt"}) folder.makeFile(std::string("work/") + name);
  open(folder / "work");
  EXPECT_EQ(Form1, window.get());
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(folder / "work", 3, 2));
  ASSERT_EQ(window->Series1->count(), 2u);
  EXPECT_EQ(window->Series1->colours()[0], 32768u);  // red 0, green 128, blue 0
  EXPECT_EQ(window->Series1->labels()[1], "txt - 1 шт. - 33.33 %");
  EXPECT_EQ(QApplication::focusWidget(), window->FileListBox1);
  EXPECT_EQ(window->FileListBox1->currentIndex().row(), 2);
  EXPECT_EQ(text(window->ShellTreeView1->currentIndex().data().toString()), "Компьютер");
}

// The folder on the command line, by bytes that need not be UTF-8, relative to where the
// program was started: the computer node shows it, as if the program had started there.
TEST_F(Window, StartsInTheFolderGivenOnTheCommandLine) {
  const std::string given = "giv\xff en";
  folder.makeFile("work/" + given + "/a.doc");
  testing::enterFolder(folder / "work");
  std::string program = "tallyrix", argument = given;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const CommandLineOutcome outcome = readCommandLine(2, argv, false);
  EXPECT_EQ(outcome.exitStatus, std::nullopt);
  EXPECT_FALSE(outcome.readAgainAfterQt);
  window = openWindow();
  EXPECT_TRUE(window->Labeldir->text().endsWith(
      QStringLiteral(" en; всего файлов: 1; различных расширений: 1")));
  EXPECT_EQ(platform::currentDirectory(), folder / "work/" + given);
  EXPECT_EQ(text(window->ShellTreeView1->currentIndex().data().toString()), "Компьютер");
}

TEST_F(Window, HasItsFixedSizeAndSettings) {
  folder.makeFolder("work");
  open(folder / "work");
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tallyrix 1.0"));
  EXPECT_EQ(window->size(), QSize(592, 531));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window->Labeldir->geometry(), QRect(1, 1, 590, 21));
  EXPECT_EQ(window->Labeldir->palette().color(QPalette::Window), QColor(255, 255, 128));
  EXPECT_TRUE(window->Labeldir->wordWrap());
  EXPECT_EQ(window->btnAbout->geometry(), QRect(512, 312, 79, 25));
  EXPECT_EQ(window->btnAbout->palette().color(QPalette::ButtonText), QColor(Qt::blue));
  EXPECT_EQ(window->FileListBox1->geometry().left() - window->ShellTreeView1->geometry().right(),
            4);  // a 3-pixel strip of the panel between them
  EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("Liberation Sans"));
}

TEST_F(Window, TheAboutBoxShowsItsTextAndChangesNothing) {
  folder.makeFile("work/a.b");
  open(folder / "work");
  const QString stripBefore = window->Labeldir->text();
  MessageBoxCloser closer;
  window->btnAbout->click();
  ASSERT_EQ(closer.shown.size(), 1u);
  EXPECT_EQ(closer.shown[0].title, QStringLiteral("О программе"));
  EXPECT_EQ(closer.shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(closer.shown[0].buttonCount, 1);
  EXPECT_EQ(text(closer.shown[0].text), aboutText());
  EXPECT_TRUE(aboutText().starts_with("Tallyrix версия 1.0 (7.12.2003)\r\n\r\n"));
  EXPECT_FALSE(aboutText().ends_with("\n"));
  EXPECT_EQ(window->Labeldir->text(), stripBefore);
  EXPECT_EQ(window->Series1->count(), 1u);
}

TEST_F(Window, SelectingFoldersInTheTreeRefreshes) {
  folder.makeFile("work/a.b");
  folder.makeFile("docs/one.txt");
  folder.makeFile("docs/two.TXT");
  folder.makeFolder("empty");
  open(folder / "work");
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "docs"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(folder / "docs", 2, 1));
  EXPECT_EQ(window->Series1->labels()[0], "txt - 2 шт. - 100.00 %");
  EXPECT_EQ(window->FileListBox1->model()->rowCount(), 2);
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "empty"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(folder / "empty", 0, 0));
  EXPECT_EQ(window->Series1->count(), 0u);
}

TEST_F(Window, AFileCreatedInTheSelectedFolderIsCountedWithoutAClick) {
  folder.makeFile("work/a.b");
  folder.makeFile("docs/one.txt");
  open(folder / "work");
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "docs"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  folder.makeFile("docs/two.md");
  const std::string expected = summaryOf(folder / "docs", 2, 2);
  waitUntil([&] { return text(window->Labeldir->text()) == expected; });
  EXPECT_EQ(text(window->Labeldir->text()), expected);
  EXPECT_EQ(window->FileListBox1->model()->rowCount(), 2);
}

// Run by ARefreshErrorShowsTheErrorBoxAndTheWindowGoesOn in a child process as an ordinary
// user, from a folder it can enter but not list, which holds a file named like the
// computer node.
class WindowInChildProcess : public Window {};

TEST_F(WindowInChildProcess, AsAnOrdinaryUser) {
  const std::string blind = platform::currentDirectory();
  const std::string parent = blind.substr(0, blind.rfind('/'));
  {
    MessageBoxCloser closer;
    window = std::make_unique<TForm1>();  // the first refresh fails
    ASSERT_EQ(closer.shown.size(), 1u);
    EXPECT_EQ(closer.shown[0].title, QStringLiteral("Tallyrix 1.0"));
    EXPECT_EQ(closer.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(text(closer.shown[0].text), "Invalid file name - Компьютер.");
  }
  window->show();
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(parent + "/shown"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(parent + "/shown", 1, 1));
  // A folder that cannot be entered leaves the strip on the folder shown.
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(parent + "/locked"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(parent + "/shown", 1, 1));
}

TEST(WindowErrors, ARefreshErrorShowsTheErrorBoxAndTheWindowGoesOn) {
  testing::TempFolder folder;
  folder.makeFolder("blind", 0311);
  folder.makeFile("blind/Компьютер");
  folder.makeFile("shown/a.b");
  folder.makeFolder("locked", 0700);
  EXPECT_EQ(
      testing::runChildProcessTest("WindowInChildProcess.AsAnOrdinaryUser", folder / "blind", true),
      "");
}

// Run by NothingButTheRenameAskedForInTheHomeFolderOrTheFoldersShown in a child process
// with a home folder of its own, from the folder "work" of a fixture that also holds
// "docs" with its subfolder "sub": a few refreshes, a rename of "sub" to "renamed" through
// the tree's editor, and the About box. Without the fixture, whose temporary folder would
// be a write of the test's own.
TEST(FreshHomeWindowInChildProcess, AFewRefreshesARenameAndTheAboutBox) {
  const std::string work = platform::currentDirectory();
  const std::string docs = work.substr(0, work.rfind('/')) + "/docs";
  const std::unique_ptr<TForm1> window = openWindow();
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(work, 2, 2));
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(docs));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(docs, 1, 1));
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(docs + "/sub"));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(docs + "/sub", 1, 1));

  QTest::keyClick(window->ShellTreeView1, Qt::Key_F2);
  auto* editor = window->ShellTreeView1->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("renamed"));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] {
    return text(window->Labeldir->text()) == summaryOf(docs + "/renamed", 1, 1);
  })) << text(window->Labeldir->text());
  EXPECT_EQ(window->ShellTreeView1->selectedFolderPath(), docs + "/renamed");

  ASSERT_TRUE(window->ShellTreeView1->selectFolder(work));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(work, 2, 2));
  MessageBoxCloser closer;
  window->btnAbout->click();
  ASSERT_EQ(closer.shown.size(), 1u);
}

// What a path is on disk: its identity and content (type and mode, owner, size, inode)
// and, apart, its times, which a rename inside a folder may change.
struct EntryState {
  std::string identity;
  std::string times;
  bool operator==(const EntryState&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const EntryState& state) {
    return out << state.identity << " " << state.times;
  }
};

// Every path under `root`, relative to it ("" for `root` itself), as lstat sees it.
std::map<std::string, EntryState> snapshot(const std::string& root) {
  const auto stateOf = [](const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path.string());
    const auto nanoseconds = [](const timespec& time) {
      return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
    };
    return EntryState{
        "mode " + std::to_string(status.st_mode) + " owner " + std::to_string(status.st_uid) + ":" +
            std::to_string(status.st_gid) + " size " + std::to_string(status.st_size) + " inode " +
            std::to_string(status.st_ino),
        "mtime " + nanoseconds(status.st_mtim) + " ctime " + nanoseconds(status.st_ctim)};
  };
  std::map<std::string, EntryState> entries{{"", stateOf(root)}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    entries[entry.path().lexically_relative(root).string()] = stateOf(entry.path());
  }
  return entries;
}

TEST(WindowWrites, NothingButTheRenameAskedForInTheHomeFolderOrTheFoldersShown) {
  testing::TempFolder t;
  t.makeFile("work/a.b");
  t.makeFile("work/.hidden");
  t.makeFile("docs/c.d");
  t.makeFile("docs/sub/e.f");
  const std::vector<std::string> emptyFolders = {"home", "config", "cache", "data", "state", "tmp"};
  for (const std::string& name : emptyFolders) t.makeFolder(name);
  t.makeFolder("runtime", 0700);
  const std::map<std::string, EntryState> before = snapshot(t.path());
  const std::string childFailure = testing::runChildProcessTest(
      "FreshHomeWindowInChildProcess.AFewRefreshesARenameAndTheAboutBox", t / "work", false,
      {{"HOME", t / "home"},
       {"XDG_CONFIG_HOME", t / "config"},
       {"XDG_CACHE_HOME", t / "cache"},
       {"XDG_DATA_HOME", t / "data"},
       {"XDG_STATE_HOME", t / "state"},
       {"XDG_RUNTIME_DIR", t / "runtime"},
       {"TMPDIR", t / "tmp"}});
  ASSERT_EQ(childFailure, "");
  std::map<std::string, EntryState> after = snapshot(t.path());

  // The rename moves "sub" and all it holds, the same inodes, and may touch the times
  // of the renamed folder and of the folder it is in.
  const std::string renamedFrom = "docs/sub";
  const std::string renamedTo = "docs/renamed";
  std::map<std::string, EntryState> expected;
  for (const auto& [path, state] : before) {
    std::string now = path;
    if (platform::isAtOrUnder(path, renamedFrom)) now.replace(0, renamedFrom.size(), renamedTo);
    expected[now] = state;
  }
  const auto allowNewTimes = [&](const std::string& path) {
    if (after.contains(path) && expected.contains(path)) {
      expected[path].times = after[path].times;
    }
  };
  allowNewTimes("docs");
  allowNewTimes(renamedTo);

  // fontconfig keeps a cache of its own in the cache folder; it is fontconfig's to write.
  const std::string fontconfigCache = "cache/fontconfig";
  if (std::erase_if(after, [&](const auto& entry) {
        return platform::isAtOrUnder(entry.first, fontconfigCache);
      }) > 0) {
    allowNewTimes("cache");
  }
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace tallyrix::ui
