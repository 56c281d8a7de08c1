// SPDX-License-Identifier: MIT
#include "platform/shell/shell_node.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/injected_faults.h"
#include "tests/support/repeating_first_read.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::platform {
namespace {

using tallyrix::testing::InjectedFaults;
using tallyrix::testing::InjectedFaultsInUse;
using tallyrix::testing::TempFolder;

// Checks that every announced change matches what the node then holds, as an item
// model would need it.
class RecordingListener final : public ChildrenChangeListener {
 public:
  // One entry for each announcement, with inclusive rows as they are before the change. Tests
  // clear it after their setup.
  std::vector<std::string> log;

  void aboutToRemoveChildren(const ShellNode& parent, int first, int last) override {
    log.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
    countBefore_ = parent.childCount();
    // The announcement comes while the children are still there: removing rows 2-3 of 5 has to
    // leave 5 - (3 - 2 + 1) = 3.
    expectedAfter_ = countBefore_ - (last - first + 1);
    parent_ = &parent;
  }
  void childrenRemoved() override { EXPECT_EQ(parent_->childCount(), expectedAfter_); }
  void aboutToInsertChildren(const ShellNode& parent, int first, int last) override {
    log.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
    expectedAfter_ = parent.childCount() + (last - first + 1);
    parent_ = &parent;
  }
  void childrenInserted() override {
    EXPECT_EQ(parent_->childCount(), expectedAfter_);
    // An insertion shifts the rows behind it, so each child is asked whether it knows its new row.
    for (int row = 0; row < parent_->childCount(); ++row)
      EXPECT_EQ(parent_->child(row)->row(), row);
  }
  // The target row is counted with the child still in its old place, so "before 3" among three
  // children means the end. A move leaves the count alone, so none is noted.
  void aboutToMoveChild(const ShellNode&, int from, int to) override {
    log.push_back("move " + std::to_string(from) + " before " + std::to_string(to));
  }
  void childMoved() override {}

 private:
  // Carried from the announcement to the call that follows the change, since that one gets no
  // arguments. This relies on the two calls coming in pairs.
  const ShellNode* parent_ = nullptr;
  int countBefore_ = 0;
  int expectedAfter_ = 0;
};

// Only describes wanted children; nothing is made on disk, so tests can build trees of folders
// that do not exist.
std::vector<WantedChild> folders(std::initializer_list<const char*> names) {
  std::vector<WantedChild> specs;
  for (const char* name : names) specs.push_back({ShellNodeKind::Folder, name});
  return specs;
}

std::vector<std::string> childNames(const ShellNode& node) {
  std::vector<std::string> names;
  for (int row = 0; row < node.childCount(); ++row) names.push_back(node.child(row)->name());
  return names;
}

class ShellNamespace : public ::testing::Test {
 protected:
  // The computer with one drive: the temporary folder, standing in for a mount point.
  ShellNode& driveOver(const TempFolder& folder) {
    // The drive is named by the temporary folder's path, so reading its children reads that
    // folder.
    computer->replaceChildren({{ShellNodeKind::Drive, folder.path(), DriveKind::Fixed}}, listener);
    return *computer->child(0);
  }

  // A fixed locale keeps the expected orders independent of the user's settings.
  Collation collation = Collation::forLocale("root");
  std::unique_ptr<ShellNode> computer = ShellNode::makeComputer();
  RecordingListener listener;
  TempFolder temp;
};

TEST_F(ShellNamespace, SelectedFolderPathFollowsTheNodeKind) {
  EXPECT_EQ(selectedFolderPathOf(nullptr), "");
  EXPECT_EQ(selectedFolderPathOf(computer.get()), computerDisplayName);
  EXPECT_EQ(computer->name(), "Компьютер");

  computer->replaceChildren(driveChildren({{"/"}, {"/home"}}), listener);
  ShellNode& root = *computer->child(0);
  EXPECT_EQ(selectedFolderPathOf(&root), "/");
  root.replaceChildren(folders({"usr"}), listener);
  root.child(0)->replaceChildren(folders({"share"}), listener);
  // The root's own path already ends in a slash, and joining the names below it must not add a
  // second one.
  EXPECT_EQ(selectedFolderPathOf(root.child(0)->child(0)), "/usr/share");
  EXPECT_EQ(selectedFolderPathOf(computer->child(1)), "/home");
}

TEST_F(ShellNamespace, ChildrenAreSubfoldersWithHiddenOnesAndLinksInCollationOrder) {
  for (const char* name : {"beta", "Alpha", ".hidden", "ёлка", "Zulu", "alpha"})
    temp.makeFolder(name);
  temp.makeFile("file.txt");
  temp.makeFile(".hiddenfile");
  // A link counts by what it leads to: the one to a folder is listed, those to a file and to
  // nothing are not.
  temp.makeLink("link-to-folder", temp / "beta");
  temp.makeLink("link-to-file", temp / "file.txt");
  temp.makeLink("dangling", temp / "nowhere");

  ShellNode& drive = driveOver(temp);
  EXPECT_TRUE(drive.mayHaveChildren());  // until read
  drive.replaceChildren(readChildren(drive, collation), listener);
  EXPECT_EQ(childNames(drive), (std::vector<std::string>{".hidden", "alpha", "Alpha", "beta",
                                                         "link-to-folder", "Zulu", "ёлка"}));
  // Row 0 is ".hidden", which has nothing in it: only after a successful read may the node say
  // that it has no children.
  ShellNode& empty = *drive.child(0);
  empty.replaceChildren(readChildren(empty, collation), listener);
  EXPECT_TRUE(empty.childrenRead());
  EXPECT_FALSE(empty.mayHaveChildren());
}

// A folder whose subfolders cannot be read keeps its expand button and shows what was
// read before the failure; a later failed read takes nothing away. A folder that is gone
// has no subfolders.
TEST_F(ShellNamespace, AFolderThatCannotBeReadIsNotShownEmpty) {
  struct Case {
    const char* what;
    InjectedFaults::Call call;
    int skip;  // calls that go through first
    // The names expected after a failed first read: none if opening fails, but both if the first
    // read call delivered them and the second failed.
    std::vector<std::string> shownFirst;
  };
  const std::vector<Case> cases = {
      {"it cannot be opened", InjectedFaults::Call::OpenAt, 0, {}},
      {"reading it stops part-way", InjectedFaults::Call::ReadDirectoryEntries, 1, {"a", "b"}},
  };
  temp.makeFolder("shaky/a");
  temp.makeFolder("shaky/b");
  ShellNode& drive = driveOver(temp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes through an empty list because replacing "shaky" by "shaky" would keep the old node
    // together with the children it has read.
    drive.replaceChildren(folders({}), listener);  // a fresh, unread node for the folder
    drive.replaceChildren(folders({"shaky"}), listener);
    ShellNode& shaky = *drive.child(0);
    InjectedFaultsInUse faults;
    faults.fail(c.call, EIO, "shaky", c.skip);
    shaky.replaceChildren(readChildren(shaky, collation), listener);
    EXPECT_EQ(childNames(shaky), c.shownFirst);
    // Must hold even with no children shown; otherwise the user could not expand the folder to try
    // again.
    EXPECT_TRUE(shaky.mayHaveChildren());

    faults.clear();
    shaky.replaceChildren(readChildren(shaky, collation), listener);
    EXPECT_EQ(childNames(shaky), (std::vector<std::string>{"a", "b"}));
    // Kept to show below that a failed read leaves the very same node in place, not a new one with
    // an equal name.
    ShellNode* a = shaky.child(0);
    faults.fail(c.call, EIO, "shaky", c.skip);
    shaky.replaceChildren(readChildren(shaky, collation), listener);
    EXPECT_EQ(childNames(shaky), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(shaky.child(0), a);
  }

  // The last case left its node in the drive, and its faults ended with the loop body, so the next
  // read sees the real disk.
  ShellNode& shaky = *drive.child(0);
  // rmdir removes only empty folders, hence the subfolders first.
  ASSERT_EQ(rmdir((temp / "shaky/a").c_str()), 0);
  ASSERT_EQ(rmdir((temp / "shaky/b").c_str()), 0);
  ASSERT_EQ(rmdir((temp / "shaky").c_str()), 0);
  shaky.replaceChildren(readChildren(shaky, collation), listener);
  EXPECT_EQ(shaky.childCount(), 0);
  EXPECT_FALSE(shaky.mayHaveChildren());
}

// The file system hands the folder's entries over twice: each subfolder is shown once.
TEST_F(ShellNamespace, AFolderHandedOverTwiceIsShownOnce) {
  for (const char* name : {"a", "b"}) temp.makeFolder(name);
  ShellNode& drive = driveOver(temp);
  testing::RepeatingFirstRead calls;
  // Declared after the object it refers to, so it is destroyed before it.
  const SystemCallsReplacement replacement(calls);
  drive.replaceChildren(readChildren(drive, collation), listener);
  EXPECT_EQ(childNames(drive), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ShellNamespace, ReplacingChildrenKeepsTheNodesThatStay) {
  ShellNode& drive = driveOver(temp);
  drive.replaceChildren(folders({"a", "b", "c", "d", "e"}), listener);
  ShellNode* b = drive.child(1);
  // Gives b something below it, which would be lost if b were removed and inserted again.
  b->replaceChildren(folders({"inner"}), listener);
  ShellNode* e = drive.child(4);
  listener.log.clear();

  drive.replaceChildren(folders({"a0", "b", "b1", "b2", "e", "f"}), listener);
  EXPECT_EQ(childNames(drive), (std::vector<std::string>{"a0", "b", "b1", "b2", "e", "f"}));
  EXPECT_EQ(drive.child(1), b);
  EXPECT_EQ(b->childCount(), 1);  // what was read below it stays
  EXPECT_EQ(drive.child(4), e);
  // Removals run from the back, c and d before a, so the rows of those still to go stay valid.
  // Insertions run from the front, so each row is already the final one: a0 at 0, b1 and b2 at
  // 2-3, f at 5.
  EXPECT_EQ(listener.log, (std::vector<std::string>{"remove 2-3", "remove 0-0", "insert 0-0",
                                                    "insert 2-3", "insert 5-5"}));
}

TEST_F(ShellNamespace, RenamingMovesTheNodeToItsPlaceAndRenamesWhatLiesBelow) {
  ShellNode& drive = driveOver(temp);
  drive.replaceChildren(folders({"b", "d", "f"}), listener);
  ShellNode* d = drive.child(1);
  d->replaceChildren(folders({"inner"}), listener);
  listener.log.clear();

  // Works on the nodes alone; the temporary folder holds none of these names.
  d->rename("g", collation, listener);
  EXPECT_EQ(childNames(drive), (std::vector<std::string>{"b", "f", "g"}));
  // The child was not touched or read again, yet its path contains the new name of its parent.
  EXPECT_EQ(d->child(0)->path(), temp / "g/inner");
  d->rename("a", collation, listener);
  EXPECT_EQ(childNames(drive), (std::vector<std::string>{"a", "b", "f"}));
  d->rename("A", collation, listener);  // collates right after "a"'s place: stays first
  // From row 1 the node goes behind all three, then from row 2 to the front. The third rename
  // leaves it in row 0 and so announces no move.
  EXPECT_EQ(listener.log, (std::vector<std::string>{"move 1 before 3", "move 2 before 0"}));
}

TEST_F(ShellNamespace, FindingAPathTakesTheDriveWithTheLongestMountPoint) {
  temp.makeFolder("sub");
  temp.makeFolder("sub/deeper");
  // Both mount points contain the paths searched for, so the longer one has to win.
  computer->replaceChildren(driveChildren({{"/"}, {temp.path()}}), listener);
  int reads = 0;
  // The search reads nodes only through this callback, which lets the test count how many it
  // needs.
  const auto read = [&](ShellNode& node) {
    ++reads;
    node.replaceChildren(readChildren(node, collation), listener);
  };
  ShellNode* found = findNodeForPath(*computer, temp / "sub/deeper", read);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->path(), temp / "sub/deeper");
  EXPECT_EQ(found->drive(), computer->child(1));
  EXPECT_EQ(reads, 2);  // the drive and "sub"; nothing of "/"
  EXPECT_EQ(findNodeForPath(*computer, temp / "missing", read), nullptr);
  EXPECT_EQ(findNodeForPath(*computer, "relative", read), nullptr);
  // A folder made after its parent was read is found by reading the parent again.
  temp.makeFolder("sub/later");
  ShellNode* later = findNodeForPath(*computer, temp / "sub/later", read);
  ASSERT_NE(later, nullptr);
  // Reading "sub" again kept its node, so found is still valid and both have the same parent.
  EXPECT_EQ(later->parent(), found->parent());
}

TEST_F(ShellNamespace, TheNearestExistingAncestorSkipsWhatIsGone) {
  temp.makeFolder("a");
  temp.makeFolder("a/b");
  temp.makeFolder("a/b/c");
  const std::vector<Drive> drives = {{"/"}, {temp.path()}};
  computer->replaceChildren(driveChildren(drives), listener);
  const auto read = [&](ShellNode& node) {
    node.replaceChildren(readChildren(node, collation), listener);
  };
  ShellNode* c = findNodeForPath(*computer, temp / "a/b/c", read);
  ASSERT_NE(c, nullptr);

  // The folder of c still exists here and the answer is its parent all the same: the search begins
  // above the node given.
  EXPECT_EQ(nearestExistingAncestor(*c, drives)->path(), temp / "a/b");
  ASSERT_EQ(rmdir((temp / "a/b/c").c_str()), 0);
  ASSERT_EQ(rmdir((temp / "a/b").c_str()), 0);
  // The nodes for c and "a/b" are still in the tree, as nothing was read again, so existence has
  // to be checked on disk.
  EXPECT_EQ(nearestExistingAncestor(*c, drives)->path(), temp / "a");
  // The drive unmounted: the folder may still exist below it, but not on that drive.
  EXPECT_EQ(nearestExistingAncestor(*c, {{"/"}}), computer.get());
}

}  // namespace
}  // namespace tallyrix::platform
