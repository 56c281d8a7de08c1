// SPDX-License-Identifier: MIT
// The main window as a user meets it, on the offscreen platform and real folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/current_directory.h"
#include "platform/files/path_parts.h"
#include "platform/qt/chart/chart.h"
#include "platform/qt/filelist/file_list_box.h"
#include "platform/qt/fonts/font_aliases.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "tests/support/child_process_test.h"
#include "tests/support/drawn_text.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/virtual_display.h"
#include "tests/support/wait_until.h"
#include "tests/ui/shown_summary.h"
#include "ui/Unit1.h"
#include "ui/about_text.h"
#include "ui/command_line.h"
#include "ui/start_folder.h"
#include "ui/start_up.h"
#include "ui/summary_strip.h"
#include "ui/window_fit.h"

namespace tallyrix::ui {
namespace {

using testing::MessageBoxCloser;
using testing::waitUntil;

std::string text(const QString& qt) { return qt.toStdString(); }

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
  EXPECT_EQ(text(window->ShellTreeView1->currentIndex().data().toString()),
            "\u2068Компьютер\u2069");
}

// The folder on the command line, by bytes that need not be UTF-8, relative to where the
// program was started: the window shows it as if the program had started there, and the
// tree selects it, so that a file created in it is counted as in any folder selected.
TEST_F(Window, StartsInTheFolderGivenOnTheCommandLineAndWatchesIt) {
  const std::string given = "giv\xff en";
  folder.makeFile("work/" + given + "/a.doc");
  testing::enterFolder(folder / "work");
  std::string program = "tallyrix", argument = given;
  char* argv[] = {program.data(), argument.data(), nullptr};
  const CommandLineOutcome outcome = readCommandLine(2, argv);
  EXPECT_EQ(outcome.exitStatus, std::nullopt);
  ASSERT_EQ(outcome.folder, given);
  StartFolder start(*outcome.folder);
  ASSERT_EQ(start.enterWithin(std::chrono::seconds(30)), StartFolder::Outcome::Entered);
  window.reset(&openMainWindow(true));
  ASSERT_TRUE(window->ShellTreeView1->waitForChange(std::chrono::seconds(30)));
  const auto summaryEnds = [&](const char* counts) {
    return window->Labeldir->text().endsWith(QString::fromUtf8(counts));
  };
  EXPECT_TRUE(summaryEnds(" en\u2069; всего файлов: 1; различных расширений: 1"));
  EXPECT_EQ(platform::currentDirectory(), folder / "work/" + given);
  EXPECT_EQ(window->ShellTreeView1->selectedFolderPath(), folder / "work/" + given);
  EXPECT_EQ(text(window->ShellTreeView1->currentIndex().data().toString()),
            "\u2068giv\\xff en\u2069");

  folder.makeFile("work/" + given + "/n.md");
  EXPECT_TRUE(waitUntil([&] { return summaryEnds("; всего файлов: 2; различных расширений: 2"); }))
      << text(window->Labeldir->text());
}

// A folder too deep or too long for the strip gives way in its middle on screen, on one
// line, so that the counts always show; the strip's text and tooltip keep the whole line.
TEST_F(Window, TheStripShowsItsCountsHoweverLongTheFolder) {
  std::string deep = "work";
  for (int level = 0; level < 30; ++level) deep += "/level" + std::to_string(level);
  const std::string longName = "work/" + std::string(200, 'n');
  for (const std::string& start : {deep, longName}) {
    folder.makeFile(start + "/a.doc");
    folder.makeFile(start + "/b.txt");
    open(folder / start);
    auto* strip = dynamic_cast<SummaryStrip*>(window->Labeldir);
    ASSERT_NE(strip, nullptr);
    const std::string whole = summaryOf(folder / start, 2, 2);
    EXPECT_EQ(text(strip->text()), whole);
    QTextDocument toolTip;
    toolTip.setHtml(strip->toolTipText());
    // Broken into lines inside the screen's width where it must be, at spaces if it can.
    const auto withoutSpaces = [](QString line) {
      return line.remove(u' ').remove(QChar(0x00A0)).remove(u'\n');
    };
    EXPECT_EQ(withoutSpaces(toolTip.toPlainText()), withoutSpaces(QString::fromStdString(whole)));
    const double screen = strip->screen()->availableGeometry().width();
    for (const QString& line : toolTip.toPlainText().split(u'\n'))
      EXPECT_LE(QFontMetricsF(QToolTip::font()).horizontalAdvance(line), screen);
    const QString shown = strip->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" Выбрана папка: \u2068"))) << text(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2069; всего файлов: 2; различных расширений: 2")))
        << text(shown);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << text(shown);
    EXPECT_LE(QFontMetricsF(strip->font(), strip).horizontalAdvance(shown),
              strip->contentsRect().width());
    // Drawn on one line: the strip's top and bottom rows hold nothing but its yellow.
    QImage image(strip->size(), QImage::Format_RGB32);
    strip->render(&image);
    int inked = 0;
    for (int x = 0; x < image.width(); ++x)
      for (int y : {0, 1, image.height() - 2, image.height() - 1})
        inked += image.pixelColor(x, y) != QColor(255, 255, 128);
    EXPECT_EQ(inked, 0);
    window.reset();
  }
}

// At twice the scale on a 1920 x 1080 screen (960 x 540 logical, less a panel) the window
// shrinks as a whole to fit; on any larger screen it keeps its size.
TEST_F(Window, ShrinksAsAWholeOnlyWhereTheScreenCannotHoldIt) {
  EXPECT_EQ(shrinkToFit(QSize(592, 531), QSize(8, 40), QRect(0, 0, 1920, 1080)), 1.0);
  EXPECT_EQ(shrinkToFit(QSize(592, 531), QSize(8, 40), QRect(0, 0, 600, 571)), 1.0);
  folder.makeFile("work/a.doc");
  open(folder / "work");
  const QRect available(0, 27, 960, 513);
  const double factor = shrinkToFit(window->size(), QSize(8, 40), available);
  ASSERT_LT(factor, 1.0);
  const QRect aboutBefore = window->btnAbout->geometry();
  const QRect listBefore = window->FileListBox1->geometry();
  const double fontBefore = QFontInfo(window->font()).pointSizeF();
  shrinkWindow(*window, factor, available);
  EXPECT_LE(window->height() + 40, available.height());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_TRUE(available.contains(window->geometry()));
  // Every control in its place, in proportion: the About button still inside the chart,
  // in its lower right corner.
  EXPECT_NEAR(window->btnAbout->geometry().left(), aboutBefore.left() * factor, 1);
  EXPECT_NEAR(window->btnAbout->geometry().width(), aboutBefore.width() * factor, 1);
  EXPECT_TRUE(window->Chart1->rect().contains(window->btnAbout->geometry()));
  EXPECT_NEAR(window->FileListBox1->geometry().right(), (listBefore.right() + 1) * factor - 1, 1);
  EXPECT_TRUE(window->rect().contains(window->Panel2->geometry()));
  EXPECT_LT(QFontInfo(window->font()).pointSizeF(), fontBefore);
  EXPECT_EQ(window->Chart1->layoutFor(1).shownMarks.size(), 1u);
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
  // By keyboard too, wherever the focus is: the button itself never takes it.
  EXPECT_EQ(window->btnAbout->focusPolicy(), Qt::NoFocus);
  for (QWidget* focus : {static_cast<QWidget*>(window->FileListBox1),
                         static_cast<QWidget*>(window->ShellTreeView1)}) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F1);
  }
  ASSERT_EQ(closer.shown.size(), 3u);
  EXPECT_EQ(closer.shown[2].title, QStringLiteral("О программе"));
  EXPECT_EQ(closer.shown[0].title, QStringLiteral("О программе"));
  EXPECT_EQ(closer.shown[0].icon, QMessageBox::Information);
  EXPECT_EQ(closer.shown[0].buttonCount, 1);
  EXPECT_EQ(text(closer.shown[0].text), aboutText());
  EXPECT_TRUE(aboutText().starts_with("Tallyrix версия 1.0 (7.12.2003)\r\n\r\n"));
  EXPECT_FALSE(aboutText().ends_with("\n"));
  EXPECT_EQ(window->Labeldir->text(), stripBefore);
  EXPECT_EQ(window->Series1->count(), 1u);
}

// Right opens the current folder and Down enters its first subfolder, at any depth: here
// 40 levels below the first, far past the tree's width, and the statistics follow.
TEST_F(Window, TheTreeIsWalkedByKeyboardToAnyDepth) {
  std::string deepest = "d0";
  for (int level = 1; level <= 40; ++level) deepest += "/d" + std::to_string(level);
  folder.makeFile(deepest + "/x.deep");
  folder.makeFolder("work");
  open(folder / "work");
  TShellTreeView& tree = *window->ShellTreeView1;
  ASSERT_TRUE(tree.selectFolder(folder / "d0"));
  tree.setFocus();
  std::string expected = folder / "d0";
  for (int level = 1; level <= 40; ++level) {
    QTest::keyClick(&tree, Qt::Key_Right);
    // Opened, with its one subfolder read.
    const QString child =
        QChar(0x2068) + QString::fromStdString("d" + std::to_string(level)) + QChar(0x2069);
    ASSERT_TRUE(waitUntil([&] {
      return tree.model()->index(0, 0, tree.currentIndex()).data().toString() == child;
    })) << "level "
        << level;
    QTest::keyClick(&tree, Qt::Key_Down);
    expected += "/d" + std::to_string(level);
    ASSERT_EQ(tree.selectedFolderPath(), expected) << "level " << level;
  }
  EXPECT_TRUE(waitUntil([&] {
    return text(window->Labeldir->text()) == summaryOf(expected, 1, 1);
  })) << text(window->Labeldir->text());
  // The current folder is in sight, its name included.
  const QRect current = tree.visualRect(tree.currentIndex());
  EXPECT_TRUE(tree.viewport()->rect().contains(current.topLeft())) << current.x();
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

// A name drawn isolated: U+2068 ... U+2069 around it.
QString isolated(const std::string& name) {
  return QChar(0x2068) + QString::fromStdString(name) + QChar(0x2069);
}

QString withoutIsolates(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

QString rowText(const QAbstractItemModel& model, int row, const QModelIndex& parent = {}) {
  return model.index(row, 0, parent).data().toString();
}

// The right-to-left override (U+202E) in a folder's and in files' names, the classic
// extension spoof: the strip, the marks, the list and the tree show each name with "?"
// for its controls, isolated, so that the figures around it stay in their order; the
// bytes stay as they are.
TEST_F(Window, NamesThatCouldReorderTheScreenAreDrawnAlikeWithTheirControlsShown) {
  const std::string override = "\u202e";
  const std::string shown = "bidi" + override + "rid";
  for (int i = 1; i <= 12; ++i) {
    folder.makeFile(shown + "/x" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "." +
                    override + "gpj");
  }
  for (const char* name : {"a.txt", "b.txt", "c\u2067.txt"}) folder.makeFile(shown + "/" + name);
  folder.makeFolder(shown + "/new\nline");
  folder.makeFolder(shown + "/zero\u200bwidth\ufeff");
  open(folder / shown);

  const QString strip = window->Labeldir->text();
  EXPECT_EQ(text(strip), text(" Выбрана папка: " + isolated(folder / "bidi?rid") +
                              "; всего файлов: 15; различных расширений: 2"));
  // The whole line in the tooltip, as text, for a name too long for the strip.
  QTextDocument toolTip;
  toolTip.setHtml(dynamic_cast<SummaryStrip&>(*window->Labeldir).toolTipText());
  EXPECT_EQ(text(toolTip.toPlainText()), text(strip.trimmed()));

  ASSERT_EQ(window->Series1->count(), 2u);
  EXPECT_EQ(window->Series1->labels()[1], override + "gpj - 12 шт. - 80.00 %");  // its bytes
  const QString marks = withoutIsolates(testing::drawnText(*window->Chart1));
  EXPECT_TRUE(marks.contains(QStringLiteral("?gpj - 12 шт. - 80.00 %"))) << text(marks);
  EXPECT_TRUE(marks.contains(QStringLiteral("txt - 3 шт. - 20.00 %"))) << text(marks);

  const QAbstractItemModel& files = *window->FileListBox1->model();
  EXPECT_EQ(text(rowText(files, 2)), text(isolated("c?.txt")));
  EXPECT_EQ(text(rowText(files, 3)), text(isolated("x01.?gpj")));

  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / shown));
  const QModelIndex node = window->ShellTreeView1->currentIndex();
  EXPECT_EQ(text(node.data().toString()), text(isolated("bidi?rid")));
  window->ShellTreeView1->expand(node);
  const QAbstractItemModel& tree = *window->ShellTreeView1->model();
  ASSERT_TRUE(waitUntil([&] { return tree.rowCount(node) == 2; }));  // read on a worker
  EXPECT_EQ(text(rowText(tree, 0, node)), text(isolated("new?line")));
  EXPECT_EQ(text(rowText(tree, 1, node)), text(isolated("zero?width?")));
  // The editor holds the name itself: confirmed unchanged, it renames nothing.
  EXPECT_EQ(text(tree.index(0, 0, node).data(Qt::EditRole).toString()), "new\nline");
}

// A name that looks like markup is shown as the text it is, in the error box as well.
TEST_F(Window, TheErrorBoxShowsAMarkupNameAsText) {
  const std::string markup = "<font size=7 color=red>HUGE";
  folder.makeFolder("work/" + markup);
  folder.makeFolder("work/taken");
  open(folder / "work");
  ASSERT_TRUE(window->ShellTreeView1->selectFolder(folder / ("work/" + markup)));

  std::vector<QString> shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      shown.push_back(testing::drawnText(*label));
    }
    box->button(QMessageBox::Ok)->click();
  });
  closer.start(10);
  QTest::keyClick(window->ShellTreeView1, Qt::Key_F2);
  auto* editor = window->ShellTreeView1->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("taken"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
  EXPECT_TRUE(shown[0].contains(QString::fromStdString(markup))) << text(shown[0]);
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
  // Not even its owner enters it, so it bites whoever runs the child.
  folder.makeFolder("locked", 0600);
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

// The processes whose parent is this one, `except` left out. With this process a
// subreaper, every process that a child of it leaves behind becomes one of them.
std::vector<std::string> childrenOfThisProcess(pid_t except) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (command) state ppid ...: the command may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    if (parent != getpid() || pid == except) continue;
    std::ifstream commandLine(entry.path() / "cmdline");
    std::string command;
    std::getline(commandLine, command, '\0');
    found.push_back(name + " " + command);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return found;
}

// Runs the window's child test on the real xcb platform, on an X server of the test's
// own, with a home, configuration, cache, data and state folder of its own, and with
// the session bus address, the runtime folder and the temporary folder either set to
// folders of the fixture or unset. Unset, Qt and libdbus fall back to /tmp and to
// starting a bus, so the child then sees a folder of the fixture as /tmp, in a mount
// namespace of its own. Afterwards nothing may have changed but the rename asked for,
// and no process of the child's may be left.
TEST(WindowWrites, NothingButTheRenameAskedForAndNoProcessLeftBehind) {
  testing::VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "no Xvfb to run the window on the xcb platform";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string childTest = "FreshHomeWindowInChildProcess.AFewRefreshesARenameAndTheAboutBox";
  const bool ownMounts =
      testing::runProgram("/usr/bin/unshare", {"--mount", "true"}, "/").exitCode == 0;
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const bool environmentSet : {true, false}) {
    if (!environmentSet && !ownMounts) continue;
    SCOPED_TRACE(environmentSet ? "session bus, runtime and temporary folder set"
                                : "session bus, runtime and temporary folder unset");
    testing::TempFolder t;
    t.makeFile("work/a.b");
    t.makeFile("work/.hidden");
    t.makeFile("docs/c.d");
    t.makeFile("docs/sub/e.f");
    for (const char* name : {"home", "config", "cache", "data", "state", "tmp"}) t.makeFolder(name);
    t.makeFolder("runtime", 0700);
    t.makeFolder("tmp-root", 01777);
    t.makeFolder("tmp-root/fixture");
    const std::map<std::string, EntryState> before = snapshot(t.path());

    // The fixture as the child sees it.
    const std::string seen = environmentSet ? t.path() : "/tmp/fixture";
    std::vector<testing::EnvironmentChange> environment = {
        {"HOME", seen + "/home"},
        {"XDG_CONFIG_HOME", seen + "/config"},
        {"XDG_CACHE_HOME", seen + "/cache"},
        {"XDG_DATA_HOME", seen + "/data"},
        {"XDG_STATE_HOME", seen + "/state"},
        {"QT_QPA_PLATFORM", "xcb"},
        {"DISPLAY", display.name()},
        testing::childProcessTestVariable(childTest)};
    testing::ProcessResult result;
    if (environmentSet) {
      environment.push_back({"XDG_RUNTIME_DIR", t / "runtime"});
      environment.push_back({"TMPDIR", t / "tmp"});
      environment.push_back({"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + t / "no-bus-here"});
      result = testing::runProgram(self, {"--gtest_filter=" + childTest}, t / "work", false,
                                   environment);
    } else {
      for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "DBUS_SESSION_BUS_ADDRESS"}) {
        environment.push_back({name, std::nullopt});
      }
      // The test program and the sanitizers' suppressions may lie under /tmp themselves
      // (a clone there): they are opened before /tmp is replaced and reached through
      // their descriptors.
      const std::string script =
          "exec 3<\"$3\" && "
          "case \"${LSAN_OPTIONS:-}\" in *suppressions=*) "
          "  file=${LSAN_OPTIONS#*suppressions=}; file=${file%%:*}; exec 4<\"$file\" && "
          "  LSAN_OPTIONS=$(printf %s \"$LSAN_OPTIONS\" | "
          "    sed 's|suppressions=[^:]*|suppressions=/proc/self/fd/4|') && export LSAN_OPTIONS;; "
          "esac && "
          "case \"${TSAN_OPTIONS:-}\" in *suppressions=*) "
          "  file=${TSAN_OPTIONS#*suppressions=}; file=${file%%:*}; exec 5<\"$file\" && "
          "  TSAN_OPTIONS=$(printf %s \"$TSAN_OPTIONS\" | "
          "    sed 's|suppressions=[^:]*|suppressions=/proc/self/fd/5|') && export TSAN_OPTIONS;; "
          "esac && "
          "mount --bind \"$1\" \"$2/fixture\" && mount --rbind \"$2\" /tmp && "
          "cd /tmp/fixture/work && exec /proc/self/fd/3 --gtest_filter=\"$4\"";
      result = testing::runProgram("/usr/bin/unshare",
                                   {"--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                    "sh", t.path(), t / "tmp-root", self, childTest},
                                   t.path(), false, environment);
    }
    EXPECT_EQ(childrenOfThisProcess(display.pid()), std::vector<std::string>{});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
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
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime makes a file in the temporary folder as the child starts
    // (tsan.rodata.PID) and deletes it at once: the folder's times change, nothing stays.
    allowNewTimes(environmentSet ? "tmp" : "tmp-root");
#endif

    // fontconfig keeps a cache of its own in the cache folder; it is fontconfig's to write.
    const std::string fontconfigCache = "cache/fontconfig";
    if (std::erase_if(after, [&](const auto& entry) {
          return platform::isAtOrUnder(entry.first, fontconfigCache);
        }) > 0) {
      allowNewTimes("cache");
    }
    EXPECT_EQ(after, expected);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  if (!ownMounts)
    GTEST_SKIP() << "no mount namespace of the test's own: the run with the "
                    "session bus, runtime and temporary folder unset was left out";
}

}  // namespace
}  // namespace tallyrix::ui
