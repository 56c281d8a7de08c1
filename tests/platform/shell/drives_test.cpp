// SPDX-License-Identifier: MIT
#include "platform/shell/drives.h"

#include <gtest/gtest.h>

namespace tallyrix::platform {
namespace {

// Feeds hand-written mount tables, in the format of /proc/self/mountinfo, through
// drivesFromMountInfo and compares the drives that come out, so the results do not depend on what
// the test machine has mounted. The fixed "root" collation keeps the order independent of the
// user's locale. Most of the rules are checked through mount points alone; the desktop table also
// checks the kind of each drive. One last test reads the machine's real table and can therefore
// check only what holds everywhere.
std::vector<Drive> drivesOf(const std::string& text) {
  return drivesFromMountInfo(text, Collation::forLocale("root"));
}

// Keeps the order of the drives but drops their kinds, so a comparison through it checks which
// mounts stay and in what order, not how they are classified.
std::vector<std::string> mountPointsOf(const std::string& text) {
  std::vector<std::string> points;
  for (const Drive& drive : drivesOf(text)) points.push_back(drive.mountPoint);
  return points;
}

// A desktop as it typically stands: what a user recognises among what the kernel has.
const char* const desktop =
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "23 28 0:22 / /sys rw - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
    "25 24 0:23 / /dev/pts rw - devpts devpts rw\n"
    "26 28 0:24 / /run rw - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
    "29 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "30 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "31 28 0:30 / /tmp rw - tmpfs tmpfs rw\n"
    "32 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
    "33 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "34 26 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "35 34 0:41 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "36 34 0:42 / /run/user/1000/doc rw - fuse.portal portal rw\n"
    "37 26 8:17 / /run/media/user/STICK rw - vfat /dev/sdb1 rw\n"
    "38 28 8:33 / /media/user/My\\040Disk rw - ntfs3 /dev/sdc1 rw\n"
    "39 32 0:43 / /home/user/.cache/doc rw - fuse.sshfs host:/x rw\n"
    "40 28 0:44 / /mnt/nas rw - nfs4 nas:/export rw\n"
    "41 28 0:45 / /mnt/archive rw - cifs //server/archive rw\n"
    "42 28 0:46 / /mnt/box rw - fuse.sshfs user@box:/ rw\n"
    "43 28 0:47 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "44 28 8:4 / /data rw - xfs /dev/sda4 rw\n";

TEST(Drives, ADesktopShowsRootThenLocalThenNetworkDrives) {
  // The order is part of the expectation: by path alone /mnt/nas would come before
  // /run/media/user/STICK, yet it follows it because network drives come last. The escaped \040 in
  // the table arrives as a space, and /home/user/.cache/doc is missing although it is the same
  // fuse.sshfs type as /mnt/box, since it lies under a hidden folder.
  const std::vector<Drive> expected = {
      {"/", DriveKind::Fixed},
      {"/data", DriveKind::Fixed},
      {"/home", DriveKind::Fixed},
      {"/media/user/My Disk", DriveKind::Removable},
      {"/run/media/user/STICK", DriveKind::Removable},
      {"/mnt/archive", DriveKind::Network},
      {"/mnt/box", DriveKind::Network},
      {"/mnt/nas", DriveKind::Network},
  };
  EXPECT_EQ(drivesOf(desktop), expected);
}

TEST(Drives, TableOfRules) {
  struct Case {
    const char* what;
    std::string mountInfo;
    std::vector<std::string> mountPoints;
  };
  // In each row the third field is the device, the fourth the root within its file system and the
  // fifth the mount point. With 8:5 mounted three times, root /a beats /a/b, and mount 62 beats 63
  // on the lower id. System folders match by whole path components: /boot and /tmp are left out,
  // /bootstrap and /tmpdata are not.
  const Case cases[] = {
      {"a bind mount of a folder folds into the whole file system",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
       "32 28 8:3 / /home rw - ext4 /dev/sda3 rw\n"
       "50 28 8:3 /user/shared /srv/shared rw - ext4 /dev/sda3 rw\n",
       {"/", "/home"}},
      {"of two binds of one device the shorter root stays, ties to the lower id",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
       "61 28 8:5 /a/b /mnt/deep rw - ext4 /dev/sda5 rw\n"
       "62 28 8:5 /a /mnt/shallow rw - ext4 /dev/sda5 rw\n"
       "63 28 8:5 /a /mnt/twin rw - ext4 /dev/sda5 rw\n",
       {"/", "/mnt/shallow"}},
      {"subvolumes of one device side by side all stay",
       "28 1 0:31 /@ / rw - btrfs /dev/sda2 rw\n"
       "32 28 0:31 /@home /home rw - btrfs /dev/sda2 rw\n",
       {"/", "/home"}},
      {"root stays even when it is a system type or a bind",
       "28 1 0:31 /var/lib/containers/x / rw - overlay overlay rw\n"
       "29 28 0:31 / /mnt/whole rw - overlay overlay rw\n",
       {"/"}},
      {"a mount on top of another hides it",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
       "70 28 0:50 / /mnt/data rw - nfs server:/data rw\n"
       "71 70 8:6 / /mnt/data rw - ext4 /dev/sda6 rw\n",
       {"/", "/mnt/data"}},
      {"system folders and hidden components leave their mounts out",
       "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
       "80 28 8:7 / /var/tmp rw - ext4 /dev/sda7 rw\n"
       "81 28 8:8 / /var/lib/snapd/x rw - ext4 /dev/sda8 rw\n"
       "82 28 8:9 / /srv/.hidden/x rw - ext4 /dev/sda9 rw\n"
       "83 28 8:10 / /run/media rw - ext4 /dev/sda10 rw\n"
       "84 28 8:11 / /bootstrap rw - ext4 /dev/sda11 rw\n"
       "85 28 8:12 / /tmpdata rw - ext4 /dev/sda12 rw\n",
       {"/", "/bootstrap", "/tmpdata"}},
      {"an empty or unreadable table still has root", "", {"/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mountPointsOf(c.mountInfo), c.mountPoints) << c.what;
}

TEST(Drives, EscapedMountPointsAreTheKernelsBytes) {
  // The doubled backslashes put the octal escapes into the text as the kernel writes them:
  // \320\224 becomes the bytes D0 94, the letter Д in UTF-8. \377 becomes the lone byte FF, which
  // is not valid UTF-8 and must still come through unchanged, or the path would no longer name the
  // folder.
  const auto drives = drivesOf(
      "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
      "90 28 8:17 / /media/u/\\320\\224\\320\\270\\321\\201\\320\\272 rw - vfat /dev/sdb1 rw\n"
      "91 28 8:18 / /media/u/bad\\377name rw - vfat /dev/sdb2 rw\n");
  // Stops the test here if a drive is missing, since the lines below index into the vector.
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[1].mountPoint, "/media/u/bad\xFFname");
  EXPECT_EQ(drives[2].mountPoint, "/media/u/Диск");
}

TEST(Drives, ThisMachinesDrivesStartWithRoot) {
  const auto drives = currentDrives(Collation::forLocale("root"));
  // front() on an empty vector is undefined, so this has to end the test rather than only record a
  // failure.
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front().mountPoint, "/");
  for (const Drive& drive : drives) {
    EXPECT_FALSE(drive.mountPoint.starts_with("/proc") || drive.mountPoint.starts_with("/sys"))
        << drive.mountPoint;
  }
}

}  // namespace
}  // namespace tallyrix::platform
