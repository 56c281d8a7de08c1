// The main window as a user meets it, on the offscreen platform and real folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <string>

#include "Unit1.h"
#include "about_text.h"
#include "chart.h"
#include "current_directory.h"
#include "file_list_box.h"
#include "font_aliases.h"
#include "message_box_closer.h"
#include "shell_tree_view.h"
#include "temp_folder.h"
#include "unprivileged.h"

namespace tallyrix::ui {
namespace {

using platform::testing::MessageBoxCloser;

std::string text(const QString& qt) { return qt.toStdString(); }

std::string summaryOf(const std::string& folder, int files, int extensions) {
  return " Выбрана папка: " + folder + "; всего файлов: " + std::to_string(files) +
         "; различных расширений: " + std::to_string(extensions);
}

class Window : public ::testing::Test {
 protected:
  // Opens the window on the working directory `start`, as the program does.
  void open(const std::string& start) {
    testing::enterFolder(start);
    window = std::make_unique<TForm1>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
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
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(folder / "docs", 2, 1));
  EXPECT_EQ(window->Series1->labels()[0], "txt - 2 шт. - 100.00 %");
  EXPECT_EQ(window->FileListBox1->model()->rowCount(), 2);
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "empty"));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(folder / "empty", 0, 0));
  EXPECT_EQ(window->Series1->count(), 0u);
}

TEST_F(Window, AFileCreatedInTheSelectedFolderIsCountedWithoutAClick) {
  folder.makeFile("work/a.b");
  folder.makeFile("docs/one.txt");
  open(folder / "work");
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / "docs"));
  folder.makeFile("docs/two.md");
  const std::string expected = summaryOf(folder / "docs", 2, 2);
  for (int waited = 0; waited < 5000 && text(window->Labeldir->text()) != expected; waited += 10) {
    QTest::qWait(10);
  }
  EXPECT_EQ(text(window->Labeldir->text()), expected);
  EXPECT_EQ(window->FileListBox1->model()->rowCount(), 2);
}

// Run by the test below in a child process as an ordinary user, from a folder it can
// enter but not list, which holds a file named like the computer node.
TEST_F(Window, DISABLED_AsAnOrdinaryUser) {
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
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(parent + "/shown", 1, 1));
  // A folder that cannot be entered leaves the strip on the folder shown.
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(parent + "/locked"));
  EXPECT_EQ(text(window->Labeldir->text()), summaryOf(parent + "/shown", 1, 1));
}

TEST(WindowErrors, ARefreshErrorShowsTheErrorBoxAndTheWindowGoesOn) {
  testing::TempFolder folder;
  folder.makeFolder("blind", 0311);
  folder.makeFile("blind/Компьютер");
  folder.makeFile("shown/a.b");
  folder.makeFolder("locked", 0700);
  const auto result = testing::runProgram(
      "/proc/self/exe",
      {"--gtest_also_run_disabled_tests", "--gtest_filter=Window.DISABLED_AsAnOrdinaryUser"},
      folder / "blind", true);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

// Run by the test below in a child process with a home folder of its own, from the folder
// "work" of a fixture that also holds "docs".
TEST_F(Window, DISABLED_AFewRefreshesAndTheAboutBox) {
  const std::string work = platform::currentDirectory();
  const std::string docs = work.substr(0, work.rfind('/')) + "/docs";
  open(work);
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(docs));
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(work));
  MessageBoxCloser closer;
  window->btnAbout->click();
  ASSERT_EQ(closer.shown.size(), 1u);
}

// Every path under `root` with its type, size and modification time.
std::set<std::string> snapshot(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto status = entry.symlink_status();
    std::string line = entry.path().string();
    line += " " + std::to_string(static_cast<int>(status.type()));
    if (entry.is_regular_file()) line += " " + std::to_string(entry.file_size());
    line += " " + std::to_string(entry.last_write_time().time_since_epoch().count());
    entries.insert(line);
  }
  return entries;
}

TEST(WindowWrites, NothingInTheHomeFolderOrTheFoldersShown) {
  testing::TempFolder t;
  t.makeFile("work/a.b");
  t.makeFile("docs/c.d");
  t.makeFolder("home");
  t.makeFolder("runtime", 0700);
  const std::set<std::string> before = snapshot(t.path());
  const auto result = testing::runProgram(
      "/proc/self/exe",
      {"--gtest_also_run_disabled_tests", "--gtest_filter=Window.DISABLED_AFewRefreshes*"},
      t / "work", false,
      {{"HOME", t / "home"},
       {"XDG_RUNTIME_DIR", t / "runtime"},
       {"XDG_CONFIG_HOME", std::nullopt},
       {"XDG_CACHE_HOME", std::nullopt},
       {"XDG_DATA_HOME", std::nullopt},
       {"XDG_STATE_HOME", std::nullopt}});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;

  // fontconfig keeps a cache of its own under ~/.cache/fontconfig; nothing else may appear.
  std::set<std::string> after;
  for (const std::string& entry : snapshot(t.path())) {
    if (entry.starts_with(t / "home/.cache ") || entry.starts_with(t / "home/.cache/fontconfig")) {
      continue;
    }
    after.insert(entry);
  }
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tallyrix::ui

int main(int argc, char** argv) {
  // Test discovery runs this too, without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tallyrix::platform::installFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tallyrix 1.0"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
