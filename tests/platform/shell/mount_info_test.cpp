// SPDX-License-Identifier: MIT
#include "platform/shell/mount_info.h"

#include <gtest/gtest.h>

namespace tallyrix::platform {
namespace {

// Feeds handwritten lines in the format of Linux's mountinfo to the parser and compares the fields
// that come out, so the result does not depend on the machine's own mounts. The decoding of
// escapes is checked by itself first; parseMountInfo then has to apply it to the mount points it
// returns.
TEST(MountInfoEscapes, DecodeOctalEscapesToBytesAndLeaveTheRest) {
  struct Case {
    const char* field;
    std::string decoded;
  };
  // The doubled backslashes are C++ escapes: "\\040" is a backslash and three octal digits, 4 * 8
  // = 32, the space. Likewise 134 is 92, the backslash itself, and 377 is 255.
  const Case cases[] = {
      {"/media/user/My\\040Disk", "/media/user/My Disk"},
      {"/a\\011tab\\012line", "/a\ttab\nline"},
      {"/back\\134slash", "/back\\slash"},
      {"/bytes\\377\\300", "/bytes\xFF\xC0"},  // not UTF-8: kept as the bytes they are
      {"/short\\04", "/short\\04"},            // too few digits
      {"/not\\089octal", "/not\\089octal"},
      {"/end\\", "/end\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeMountInfoEscapes(c.field), c.decoded) << c.field;
}

TEST(MountInfoParser, ReadsEveryFieldAroundTheOptionalOnes) {
  const auto mounts = parseMountInfo(
      "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:7 - ext3 /dev/root "
      "rw,errors=continue\n"
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 28 0:45 / /mnt/share rw - cifs //server/share rw\n"
      "41 28 0:46 / /mnt/no\\040source rw - tmpfs  rw\n");  // mounted with "" as its source
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[0].mountId, 36);
  EXPECT_EQ(mounts[0].parentId, 35);
  EXPECT_EQ(mounts[0].deviceMajor, 98u);
  EXPECT_EQ(mounts[0].deviceMinor, 0u);
  EXPECT_EQ(mounts[0].root, "/mnt1");
  EXPECT_EQ(mounts[0].mountPoint, "/mnt/parent dir");
  // The first line has two optional fields before the lone "-", the others none, so the type is
  // found from that separator and not by counting.
  EXPECT_EQ(mounts[0].type, "ext3");
  EXPECT_EQ(mounts[0].source, "/dev/root");
  EXPECT_EQ(mounts[1].mountPoint, "/");
  EXPECT_EQ(mounts[2].source, "//server/share");
  EXPECT_EQ(mounts[3].mountPoint, "/mnt/no source");
  EXPECT_EQ(mounts[3].type, "tmpfs");
  // Two spaces follow "tmpfs": the empty field between them is the source, and "rw" must not slip
  // into its place.
  EXPECT_EQ(mounts[3].source, "");
}

TEST(MountInfoParser, SkipsLinesWithoutTheFieldsOfAMount) {
  const auto mounts = parseMountInfo(
      "\n"
      "garbage\n"
      "1 2 3:4 / /no-separator rw ext4 /dev/x rw\n"
      "x 2 3:4 / /bad-id rw - ext4 /dev/x rw\n"
      "1 2 34 / /bad-device rw - ext4 /dev/x rw\n"
      "5 1 8:1 / /good rw - ext4 /dev/sda1 rw");  // the last line needs no newline
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].mountPoint, "/good");
}

}  // namespace
}  // namespace tallyrix::platform
