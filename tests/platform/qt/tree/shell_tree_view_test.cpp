// SPDX-License-Identifier: MIT
// The folder tree as a real widget on the offscreen platform and real folders: what it
// shows, how it is moved through and selected, and renaming in place.
#include "platform/qt/tree/shell_tree_view.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "tests/platform/qt/tree/tree_test_support.h"
#include "tests/support/deep_folder.h"
#include "tests/support/injected_faults.h"
#include "tests/support/message_box_closer.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace tallyrix::platform {
namespace {

using testing::CountedRefreshes;
using testing::DeepFolder;
using testing::expandedAndRead;
using testing::leaveTestFolders;
using testing::MessageBoxCloser;
using testing::settled;
using testing::TempFolder;
using testing::waitUntil;

// A name as the tree shows it: isolated, U+2068 ... U+2069.
QString isolated(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }

// The names shown below `parent`, without the isolation marks around each.
QStringList childTexts(const QAbstractItemModel& model, const QModelIndex& parent) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    texts << model.index(row, 0, parent)
                 .data()
                 .toString()
                 .remove(QChar(0x2068))
                 .remove(QChar(0x2069));
  }
  return texts;
}

// Counts the context-menu events that reach a widget.
class ContextMenuCounter final : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu) ++count;
    return false;
  }
};

// A tree on its root, then on `temp`, the folder holding what the test made.
struct OpenTree {
  QWidget window;
  TShellTreeView* tree = new TShellTreeView(&window);
  CountedRefreshes refreshes{*tree};

  explicit OpenTree(const TempFolder& temp) {
    window.resize(400, 600);
    tree->resize(400, 600);
    tree->createRoot();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) qFatal("window not exposed");
    if (!tree->selectFolder(temp.path()) || !settled(*tree)) qFatal("temporary folder not shown");
    if (!expandedAndRead(*tree, tree->currentIndex())) qFatal("temporary folder not read");
  }
  QModelIndex selected() const { return tree->currentIndex(); }
  QModelIndex childNamed(const char* name) const {
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0, selected()), Qt::DisplayRole,
                             QString::fromUtf8(name), 1, Qt::MatchExactly);
    return found.value(0);
  }
  // Where to click on the child of that name, once the view has laid it out.
  QPoint pointOn(const char* name) const {
    const QModelIndex index = childNamed(name);
    tree->scrollTo(index);
    QCoreApplication::processEvents();
    const QRect rect = tree->visualRect(index);
    if (!rect.isValid()) qFatal("%s is not on view", name);
    return rect.center();
  }
};

// The editor that F2 or a slow second click opens, where it has the focus.
QLineEdit* focusedEditor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

class ShellTreeView : public ::testing::Test {
 protected:
  // Orders the names the same under every user locale.
  static void SetUpTestSuite() { qputenv("LC_ALL", "C.UTF-8"); }
  void SetUp() override { leaveTestFolders(); }
};

TEST_F(ShellTreeView, StartUpRaisesOneChangeAndSelectsTheComputer) {
  TShellTreeView tree;
  CountedRefreshes refreshes(tree);
  EXPECT_EQ(tree.selectedFolderPath(), std::string());  // no node yet
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);

  tree.createRoot();
  EXPECT_EQ(refreshes.count, 1);
  EXPECT_EQ(tree.selectedFolderPath(), std::string("Компьютер"));
  EXPECT_EQ(refreshes.list.currentFolder(), std::string(cwd));  // the working directory's files

  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  tree.createRoot();
  QTest::qWait(50);
  EXPECT_EQ(refreshes.count, 1);

  const QModelIndex computer = tree.model()->index(0, 0);
  EXPECT_EQ(tree.model()->rowCount(), 1);
  EXPECT_EQ(computer.data().toString(), isolated(QString("Компьютер")));
  EXPECT_EQ(tree.currentIndex(), computer);
  EXPECT_TRUE(tree.selectionModel()->isSelected(computer));
  EXPECT_TRUE(tree.isExpanded(computer));
  EXPECT_EQ(tree.model()->index(0, 0, computer).data().toString(), isolated(QString("/")));
  EXPECT_FALSE(tree.rootIsDecorated());
  EXPECT_EQ(tree.indentation(), 19);
  EXPECT_FALSE(computer.data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(computer.data(Qt::ToolTipRole).isValid());
}

TEST_F(ShellTreeView, SelectedFolderPathOfADriveRootAndAFolder) {
  TempFolder temp;
  temp.makeFolder("Docs");
  OpenTree open(temp);
  const QModelIndex root = open.tree->model()->index(0, 0, open.tree->model()->index(0, 0));
  open.tree->setCurrentIndex(root);
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), std::string("/"));
  EXPECT_EQ(open.refreshes.list.currentFolder(), std::string("/"));

  ASSERT_TRUE(open.tree->selectFolder(temp / "Docs"));
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "Docs");
  EXPECT_EQ(open.refreshes.list.currentFolder(), temp / "Docs");
  EXPECT_FALSE(open.tree->selectFolder(temp / "missing"));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "Docs");
}

TEST_F(ShellTreeView, ShowsHiddenFoldersAndLinksToFoldersInOrderButNeverFiles) {
  TempFolder temp;
  for (const char* name : {"beta", "Alpha", ".config", "Ёж", "gamma"}) temp.makeFolder(name);
  temp.makeFolder("gamma/inner");
  temp.makeFile("notes.txt");
  temp.makeFile(".profile");
  temp.makeLink("beta-link", temp / "beta");
  OpenTree open(temp);
  const QStringList expected = {".config", "Alpha", "beta", "beta-link", "gamma", "Ёж"};
  EXPECT_EQ(childTexts(*open.tree->model(), open.selected()), expected);

  // A folder shows an expand button until it is found to hold no folders.
  const QModelIndex alpha = open.childNamed("Alpha");
  const QModelIndex gamma = open.childNamed("gamma");
  EXPECT_TRUE(open.tree->model()->hasChildren(alpha));
  ASSERT_TRUE(expandedAndRead(*open.tree, alpha));
  ASSERT_TRUE(expandedAndRead(*open.tree, gamma));
  EXPECT_TRUE(waitUntil([&] { return !open.tree->model()->hasChildren(alpha); }));
  EXPECT_EQ(childTexts(*open.tree->model(), gamma), QStringList{"inner"});
}

TEST_F(ShellTreeView, ARightClickOpensNothingAndKeepsTheSelection) {
  TempFolder temp;
  temp.makeFolder("one");
  temp.makeFolder("two");
  OpenTree open(temp);
  ContextMenuCounter parentMenus;
  open.window.installEventFilter(&parentMenus);
  const int before = open.refreshes.count;
  const QPoint onTwo = open.pointOn("two");

  QTest::mouseClick(open.tree->viewport(), Qt::RightButton, {}, onTwo);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onTwo,
                              open.tree->viewport()->mapToGlobal(onTwo));
  QApplication::sendEvent(open.tree->viewport(), &menuEvent);
  QTest::qWait(20);

  EXPECT_EQ(open.tree->selectedFolderPath(), temp.path());
  EXPECT_EQ(open.refreshes.count, before);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(open.window.findChildren<QMenu*>().isEmpty());
  EXPECT_EQ(parentMenus.count, 0);
}

TEST_F(ShellTreeView, TheKeyboardMovesExpandsAndSearchesEachMoveAChange) {
  TempFolder temp;
  for (const char* name : {"apple", "banana", "cherry"}) temp.makeFolder(name);
  temp.makeFolder("apple/seed");
  OpenTree open(temp);
  int changes = open.refreshes.count;

  QTest::keyClick(open.tree, Qt::Key_Down);
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "apple");
  EXPECT_EQ(open.refreshes.count, ++changes);
  QTest::keyClick(open.tree, Qt::Key_Right);  // expands
  ASSERT_TRUE(expandedAndRead(*open.tree, open.tree->currentIndex()));
  QTest::keyClick(open.tree, Qt::Key_Right);  // into the first child
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "apple/seed");
  EXPECT_EQ(open.refreshes.count, ++changes);
  QTest::keyClick(open.tree, Qt::Key_Left);  // back to the parent
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "apple");
  EXPECT_EQ(open.refreshes.count, ++changes);
  QTest::keyClick(open.tree, Qt::Key_Down, Qt::ControlModifier);  // selects, too
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "apple/seed");

  open.tree->keyboardSearch("ch");
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "cherry");
  EXPECT_EQ(open.refreshes.count, changes + 2);
}

TEST_F(ShellTreeView, AConfirmedEditRenamesTheFolder) {
  TempFolder temp;
  for (const char* name : {"alpha", "old", "zeta"}) temp.makeFolder(name);
  temp.makeFile("old/inside.txt");
  OpenTree open(temp);
  const QModelIndex old = open.childNamed("old");
  open.tree->setCurrentIndex(old);
  ASSERT_TRUE(settled(*open.tree));
  const int changes = open.refreshes.count;

  QTest::keyClick(open.tree, Qt::Key_F2);
  QLineEdit* editor = focusedEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QString("old"));
  editor->setText("Новое имя");
  QTest::keyClick(editor, Qt::Key_Return);

  // Renamed on a worker: the tree follows when the answer comes.
  EXPECT_TRUE(waitUntil([&] { return open.tree->selectedFolderPath() == temp / "Новое имя"; }));
  EXPECT_TRUE(isExistingFolder(temp / "Новое имя"));
  EXPECT_FALSE(isExistingFolder(temp / "old"));
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.refreshes.list.currentFolder(), temp / "Новое имя");
  EXPECT_EQ(open.refreshes.count, changes + 1);
  EXPECT_EQ(childTexts(*open.tree->model(), open.tree->currentIndex().parent()),
            (QStringList{"alpha", "zeta", "Новое имя"}));
}

TEST_F(ShellTreeView, RefusedNamesAndFailuresShowTheErrorBoxAndKeepTheOldName) {
  struct Case {
    const char* name;
    QString newName;
    QString messagePart;
  };
  const std::vector<Case> cases = {
      {"empty", "", "cannot be empty"},
      {"dot dot", "..", "cannot be given"},
      {"slash", "a/b", "cannot contain"},
      {"taken", "taken", "File exists"},
      {"up and out", "../tallyrix-never-made", "cannot contain"},
      {"a file's name", "taken-file", "File exists"},
      {"300 bytes", QString(300, 'n'), "(300 bytes): File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.makeFolder("old");
    temp.makeFolder("taken");
    temp.makeFile("taken-file");
    QApplication::setApplicationDisplayName("Tallyrix 1.0");
    OpenTree open(temp);
    open.tree->setCurrentIndex(open.childNamed("old"));
    ASSERT_TRUE(settled(*open.tree));
    const int changes = open.refreshes.count;
    MessageBoxCloser closer;

    QTest::keyClick(open.tree, Qt::Key_F2);
    QLineEdit* editor = focusedEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(c.newName);
    QTest::keyClick(editor, Qt::Key_Return);

    waitUntil([&] { return closer.shown.size() == 1; });
    ASSERT_EQ(closer.shown.size(), std::size_t{1});
    EXPECT_EQ(closer.shown[0].title, QString("Tallyrix 1.0"));
    EXPECT_EQ(closer.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(closer.shown[0].text.contains(c.messagePart)) << closer.shown[0].text.toStdString();
    EXPECT_LT(closer.shown[0].text.size(), 160) << "a name too long to read is cut short";
    EXPECT_TRUE(isExistingFolder(temp / "old"));
    EXPECT_EQ(open.tree->currentIndex().data().toString(), isolated(QString("old")));
    EXPECT_EQ(open.tree->selectedFolderPath(), temp / "old");
    EXPECT_EQ(open.refreshes.count, changes);
    // Nothing made anywhere: not beside the folder holding it, not a folder "a".
    EXPECT_FALSE(isExistingFolder(temp / "../tallyrix-never-made"));
    EXPECT_FALSE(isExistingFolder(temp / "a"));
    EXPECT_EQ(childTexts(*open.tree->model(), open.tree->currentIndex().parent()),
              (QStringList{"old", "taken"}));
  }
}

TEST_F(ShellTreeView, ANameThatIsNotUtf8KeepsItsBytes) {
  TempFolder temp;
  const std::string bytes = "bad\xFFname";
  temp.makeFolder(bytes);
  OpenTree open(temp);
  const QModelIndex bad = open.tree->model()->index(0, 0, open.selected());
  EXPECT_EQ(bad.data().toString(), isolated(QString("bad\\xffname")));
  open.tree->setCurrentIndex(bad);
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / bytes);
  EXPECT_EQ(open.refreshes.list.currentFolder(), temp / bytes);

  // Confirming the shown text unchanged renames nothing.
  QTest::keyClick(open.tree, Qt::Key_F2);
  QLineEdit* editor = focusedEditor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_TRUE(isExistingFolder(temp / bytes));
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / bytes);
}

// Two names of different ill-formed bytes: each shows its own byte's code, and selects,
// and renames, its own.
TEST_F(ShellTreeView, TwoNamesThatAreNotUtf8AndShowAlikeStayApart) {
  TempFolder temp;
  const std::string first = "bad\xFEname";
  const std::string second = "bad\xFFname";
  temp.makeFolder(first);
  temp.makeFolder(second);
  temp.makeFile(second + "/one.txt");
  temp.makeFile(second + "/two.txt");
  OpenTree open(temp);
  const QPersistentModelIndex parent = open.selected();
  ASSERT_EQ(open.tree->model()->rowCount(parent), 2);
  for (int row = 0; row < 2; ++row) {
    const QModelIndex index = open.tree->model()->index(row, 0, parent);
    const QString shown = index.data().toString();
    EXPECT_TRUE(shown == isolated(QString("bad\\xfename")) ||
                shown == isolated(QString("bad\\xffname")))
        << shown.toStdString();
    EXPECT_NE(shown, open.tree->model()->index(1 - row, 0, parent).data().toString());
    open.tree->setCurrentIndex(index);
    ASSERT_TRUE(settled(*open.tree));
    const std::string expected = temp / (row == 0 ? first : second);
    EXPECT_EQ(open.tree->selectedFolderPath(), expected);
    EXPECT_EQ(open.refreshes.list.currentFolder(), expected);
    EXPECT_EQ(open.refreshes.lastItemCount, row == 0 ? 0 : 2);
  }

  QTest::keyClick(open.tree, Qt::Key_F2);
  QLineEdit* editor = focusedEditor();
  ASSERT_NE(editor, nullptr);
  editor->setText("good");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return open.tree->selectedFolderPath() == temp / "good"; }));
  EXPECT_TRUE(isExistingFolder(temp / "good"));
  EXPECT_FALSE(isExistingFolder(temp / second));
  EXPECT_TRUE(isExistingFolder(temp / first));
  EXPECT_EQ(open.refreshes.lastItemCount, 2);
}

// Children are read only when asked for, so a loop is followed one level a time, as
// far as the kernel resolves the path (ELOOP ends it), and never all at once.
TEST_F(ShellTreeView, ALinkLoopIsFollowedOnlyAsFarAsItIsExpanded) {
  TempFolder temp;
  temp.makeLink("loop", ".");
  OpenTree open(temp);
  const int changesBefore = open.refreshes.count;
  std::string path = temp.path();
  int depth = 0;
  for (; depth < 100; ++depth) {
    const QModelIndex loop = open.tree->model()
                                 ->match(open.tree->model()->index(0, 0, open.selected()),
                                         Qt::DisplayRole, "loop", 1, Qt::MatchExactly)
                                 .value(0);
    if (!loop.isValid()) break;
    open.tree->setCurrentIndex(loop);
    ASSERT_TRUE(settled(*open.tree));
    ASSERT_TRUE(expandedAndRead(*open.tree, loop));
    path += "/loop";
    ASSERT_EQ(open.tree->selectedFolderPath(), path);
  }
  EXPECT_GE(depth, 20);
  EXPECT_LT(depth, 100) << "the loop goes on without end";
  EXPECT_EQ(open.refreshes.count, changesBefore + depth);
  EXPECT_FALSE(open.tree->model()->hasChildren(open.selected()));
}

// Paths longer than the system takes whole: the tree reads, selects, watches and
// renames there all the same.
TEST_F(ShellTreeView, AFolderDeeperThanPathMax) {
  TempFolder temp;
  const DeepFolder deep(temp.path(), PATH_MAX + 100);
  deep.makeFile("a.txt");
  deep.makeFile("b.txt");
  deep.makeFolder("inner");
  OpenTree open(temp);
  ASSERT_TRUE(open.tree->selectFolder(deep.path()));
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), deep.path());
  EXPECT_EQ(open.refreshes.list.currentFolder(), deep.path());
  EXPECT_EQ(open.refreshes.lastItemCount, 2);
  EXPECT_EQ(open.tree->watchMode(), WatchMode::Inotify);

  deep.makeFile("c.txt");
  waitUntil([&] { return open.refreshes.lastItemCount == 3; });
  EXPECT_EQ(open.refreshes.lastItemCount, 3);

  ASSERT_TRUE(expandedAndRead(*open.tree, open.selected()));
  waitUntil([&] { return open.tree->model()->rowCount(open.selected()) == 1; });
  ASSERT_EQ(open.tree->model()->rowCount(open.selected()), 1);
  open.tree->setCurrentIndex(open.childNamed("inner"));
  ASSERT_TRUE(settled(*open.tree));
  EXPECT_EQ(open.tree->selectedFolderPath(), deep.path() + "/inner");
  MessageBoxCloser closer;  // a failed rename reports rather than waits for a click
  QTest::keyClick(open.tree, Qt::Key_F2);
  QLineEdit* editor = focusedEditor();
  ASSERT_NE(editor, nullptr);
  editor->setText("renamed");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] {
    return open.tree->selectedFolderPath() == deep.path() + "/renamed" || !closer.shown.empty();
  }));
  if (!closer.shown.empty()) FAIL() << closer.shown.front().text.toStdString();
  EXPECT_TRUE(isExistingFolder(deep.path() + "/renamed"));
  EXPECT_FALSE(isExistingFolder(deep.path() + "/inner"));
}

TEST_F(ShellTreeView, ASlowSecondClickStartsTheEditAndEscapeKeepsTheName) {
  TempFolder temp;
  temp.makeFolder("clicked");
  OpenTree open(temp);
  const QPoint on = open.pointOn("clicked");
  QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, on);
  EXPECT_EQ(open.tree->selectedFolderPath(), temp / "clicked");
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // a second click, not a double
  QTest::mouseClick(open.tree->viewport(), Qt::LeftButton, {}, on);
  ASSERT_TRUE(waitUntil([] { return focusedEditor() != nullptr; }));
  QLineEdit* editor = focusedEditor();
  editor->setText("never");
  QTest::keyClick(editor, Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_TRUE(isExistingFolder(temp / "clicked"));
  EXPECT_FALSE(isExistingFolder(temp / "never"));
}

// The tree keeps the user's place in view, as tree views usually do: a renamed folder
// that sorts far away, and the first children of a folder expanded near the bottom.
TEST_F(ShellTreeView, ARenamedFolderThatSortsElsewhereIsScrolledIntoView) {
  TempFolder temp;
  temp.makeFolder("aaa");
  for (int i = 10; i < 70; ++i) temp.makeFolder("f" + std::to_string(i));
  OpenTree open(temp);
  open.tree->resize(300, 160);
  const QPersistentModelIndex folder = open.selected();
  open.tree->setCurrentIndex(open.childNamed("aaa"));
  open.tree->scrollTo(open.tree->currentIndex());
  QTest::keyClick(open.tree, Qt::Key_F2);
  QLineEdit* editor = focusedEditor();
  ASSERT_NE(editor, nullptr);
  editor->setText("zzz");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return open.tree->selectedFolderPath() == temp / "zzz"; }));
  const QModelIndex renamed = open.tree->currentIndex();
  EXPECT_EQ(renamed.data().toString(), isolated(QString("zzz")));
  EXPECT_EQ(renamed.parent(), QModelIndex(folder));
  EXPECT_EQ(renamed.row(), 60);
  EXPECT_TRUE(open.tree->viewport()->rect().contains(open.tree->visualRect(renamed)));
}

TEST_F(ShellTreeView, ExpandingAFolderNearTheBottomShowsItsFirstChildren) {
  TempFolder temp;
  for (int i = 10; i < 50; ++i) temp.makeFolder("d" + std::to_string(i));
  for (const char* name : {"d49/c1", "d49/c2", "d49/c3", "d49/c4", "d49/c5"}) {
    temp.makeFolder(name);
  }
  OpenTree open(temp);
  open.tree->resize(300, 160);
  const QModelIndex last = open.childNamed("d49");
  open.tree->setCurrentIndex(last);
  open.tree->scrollTo(last, QAbstractItemView::PositionAtBottom);
  QCoreApplication::processEvents();
  QTest::keyClick(open.tree, Qt::Key_Right);
  ASSERT_TRUE(expandedAndRead(*open.tree, last));
  QCoreApplication::processEvents();
  ASSERT_TRUE(open.tree->isExpanded(last));
  const QRect view = open.tree->viewport()->rect();
  EXPECT_TRUE(view.contains(open.tree->visualRect(last)));
  for (int row = 0; row < 5; ++row) {
    const QModelIndex child = open.tree->model()->index(row, 0, last);
    EXPECT_TRUE(view.contains(open.tree->visualRect(child))) << row;
  }
}

TEST_F(ShellTreeView, TheComputerAndDrivesCannotBeRenamed) {
  TShellTreeView tree;
  tree.createRoot();
  const QModelIndex computer = tree.model()->index(0, 0);
  EXPECT_FALSE(tree.model()->flags(computer) & Qt::ItemIsEditable);
  EXPECT_FALSE(tree.model()->flags(tree.model()->index(0, 0, computer)) & Qt::ItemIsEditable);
}

// A node whose subfolders are slow to read shows one "…" row, which cannot be selected,
// until they come.
TEST(ShellTreeViewPreparation, ANodeBeingReadShowsALoadingRowUntilItsChildrenCome) {
  leaveTestFolders();
  TempFolder temp;
  temp.makeFolder("slow/inner one");
  temp.makeFolder("slow/inner two");
  QWidget window;
  auto* tree = new TShellTreeView(&window);
  CountedRefreshes refreshes{*tree};
  tree->createRoot();
  ASSERT_TRUE(tree->selectFolder(temp / "slow"));
  ASSERT_TRUE(settled(*tree));

  testing::InjectedFaultsInUse faults;
  faults.hold(testing::InjectedFaults::Call::OpenAt, temp / "slow");
  const QModelIndex slow = tree->currentIndex();
  tree->expand(slow);
  EXPECT_TRUE(waitUntil([&] { return faults.heldCount() == 1; }));
  ASSERT_EQ(tree->model()->rowCount(slow), 1);
  const QModelIndex loading = tree->model()->index(0, 0, slow);
  EXPECT_EQ(loading.data().toString(), QStringLiteral("…"));
  EXPECT_EQ(loading.flags(), Qt::NoItemFlags);
  EXPECT_EQ(loading.parent(), slow);

  faults.release();
  EXPECT_TRUE(
      waitUntil([&] { return tree->model()->index(0, 0, slow).flags() != Qt::NoItemFlags; }));
  EXPECT_EQ(childTexts(*tree->model(), slow), (QStringList{"inner one", "inner two"}));
  EXPECT_EQ(tree->selectedFolderPath(), temp / "slow");
}

// A folder slow to prepare (its look-up held in the fault seam, as a slow server holds
// it) and overtaken by another selection: only the later folder's change comes, the
// pointer shows that something is under way meanwhile, and the slow folder's answer,
// when it comes at last, is dropped.
TEST(ShellTreeViewPreparation, AnOvertakenPreparationNeverRaisesAChange) {
  leaveTestFolders();
  TempFolder temp;
  temp.makeFile("first/one.txt");
  temp.makeFile("slow/two.txt");
  temp.makeFile("fast/three.doc");
  temp.makeFile("fast/four.doc");
  QWidget window;
  auto* tree = new TShellTreeView(&window);
  CountedRefreshes refreshes{*tree};
  std::vector<std::string> changes;
  QObject::connect(tree, &TShellTreeView::change,
                   [&] { changes.push_back(tree->selectedFolderPath()); });
  tree->createRoot();
  ASSERT_TRUE(tree->selectFolder(temp / "first"));
  ASSERT_TRUE(settled(*tree));
  changes.clear();

  testing::InjectedFaultsInUse faults;
  faults.hold(testing::InjectedFaults::Call::StatAt, temp / "slow");
  ASSERT_TRUE(tree->selectFolder(temp / "slow"));
  EXPECT_EQ(tree->selectedFolderPath(), temp / "slow");
  EXPECT_TRUE(waitUntil([&] { return faults.heldCount() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return window.cursor().shape() == Qt::BusyCursor; }));
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "first");

  ASSERT_TRUE(tree->selectFolder(temp / "fast"));
  ASSERT_TRUE(settled(*tree));
  EXPECT_EQ(changes, std::vector<std::string>{temp / "fast"});
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "fast");
  EXPECT_EQ(refreshes.lastItemCount, 2);
  EXPECT_NE(window.cursor().shape(), Qt::BusyCursor);

  faults.release();
  EXPECT_TRUE(waitUntil([&] { return faults.heldCount() == 0; }));
  QTest::qWait(200);
  EXPECT_EQ(changes, std::vector<std::string>{temp / "fast"});
  EXPECT_EQ(refreshes.list.currentFolder(), temp / "fast");
  EXPECT_EQ(tree->selectedFolderPath(), temp / "fast");
}

}  // namespace
}  // namespace tallyrix::platform
