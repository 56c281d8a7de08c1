// SPDX-License-Identifier: MIT
#include "platform/shell/folder_rename.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/shell/shell_node.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace tallyrix::platform {
namespace {

using tallyrix::testing::TempFolder;

// Renames real folders in a temporary directory and checks both the outcome on disk and the text
// of the error. A refused rename throws, and this helper turns the exception into its message, so
// an empty string means the rename went through. The refusal tests also look at the disk
// afterwards, because a refusal must leave the folder under its old name.
std::string messageOfRename(const std::string& path, std::string_view newName) {
  try {
    renameFolderInPlace(path, newName);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// Repeats a whole string, which the std::string fill constructor cannot do for a character of
// several bytes such as "ж".
std::string repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(FolderRename, RenamesWithinTheParent) {
  TempFolder temp;
  temp.makeFolder("old");
  temp.makeFile("old/kept.txt");
  EXPECT_EQ(renameFolderInPlace(temp / "old", "Новая папка"), temp / "Новая папка");
  EXPECT_TRUE(isExistingFolder(temp / "Новая папка"));
  EXPECT_FALSE(isExistingFolder(temp / "old"));
  // The file inside must have come along, which tells a rename from a new empty folder.
  struct stat status;
  EXPECT_EQ(stat((temp / "Новая папка/kept.txt").c_str(), &status), 0);
  // NAME_MAX counts bytes, not characters; 'x' takes one byte, so this name lies exactly on the
  // limit.
  const std::string longest(NAME_MAX, 'x');  // the longest a name may be
  EXPECT_EQ(renameFolderInPlace(temp / "Новая папка", longest), temp / longest);
  EXPECT_TRUE(isExistingFolder(temp / longest));
}

TEST(FolderRename, RefusesNamesThatCannotBeAFoldersOwn) {
  TempFolder temp;
  temp.makeFolder("old");
  temp.makeFolder("taken");
  temp.makeFolder("empty");
  temp.makeFile("file");
  struct Case {
    std::string newName;
    std::string messagePart;
  };
  // The NUL case passes its length because a plain literal would end at "a". The message keeps at
  // most 40 bytes of a long name: "a" and 19 "ж" make 39, and a twentieth would make 41 and be
  // split. The full size is still given, 1 + 150 * 2 = 301.
  const Case cases[] = {
      {"", "cannot be empty"},
      {".", "\".\" cannot be given"},
      {"..", "\"..\" cannot be given"},
      {"a/b", "cannot contain \"/\""},
      {std::string("a\0b", 3), "NUL"},
      {"taken", "File exists"},
      {"empty", "File exists"},  // an empty folder is not silently replaced
      {"file", "File exists"},
      // The kernel's own limit; the name is cut short in the message, between characters.
      {std::string(300, 'n'),
       "to \"" + std::string(40, 'n') + "\u2026\" (300 bytes): File name too long"},
      {"a" + repeated("ж", 150), "to \"a" + repeated("ж", 19) + "\u2026\" (301 bytes)"},
  };
  for (const Case& c : cases) {
    const std::string message = messageOfRename(temp / "old", c.newName);
    EXPECT_LT(message.size(), 160u) << message;
    // No expected part is empty, so a rename that wrongly succeeds, giving an empty message, fails
    // here too.
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.newName << ": " << message;
    EXPECT_TRUE(isExistingFolder(temp / "old")) << c.newName;
  }
  // A plain rename() replaces an empty target folder without an error, hence the separate look at
  // this one.
  EXPECT_TRUE(isExistingFolder(temp / "empty"));
}

TEST(FolderRename, AFailureGivesTheSystemsReason) {
  TempFolder temp;
  // The message names both folders by their last component, without the path.
  EXPECT_EQ(messageOfRename(temp / "gone", "new"),
            "Cannot rename \"gone\" to \"new\": No such file or directory");
}

TEST(FolderRename, AParentWithoutWriteAccessRefusesAnUnprivilegedUser) {
  TempFolder temp;
  // With mode 0755 others can reach the folder inside but not change its parent's entries, which
  // is what a rename needs.
  temp.makeFolder("locked", 0755);
  temp.makeFolder("locked/old");
  const std::optional<std::string> message = tallyrix::testing::runUnprivileged(
      [&] { return messageOfRename(temp / "locked/old", "new"); });
  if (!message) GTEST_SKIP() << "no unprivileged user to run as";
  // Unless the test runs as root, the user owns "locked" and may write to it, so no refusal can be
  // expected.
  if (geteuid() != 0) GTEST_SKIP() << "the folder is the test user's own";
  EXPECT_EQ(*message, "Cannot rename \"old\" to \"new\": Permission denied");
  EXPECT_TRUE(isExistingFolder(temp / "locked/old"));
}

}  // namespace
}  // namespace tallyrix::platform
