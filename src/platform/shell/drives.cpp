// SPDX-License-Identifier: MIT
#include "platform/shell/drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/files/path_parts.h"
#include "platform/shell/mount_info.h"
#include "platform/shell/mount_table_file.h"

namespace tallyrix::platform {

namespace {

constexpr std::array systemTypes{"proc",         "sysfs",
                                 "devtmpfs",     "devpts",
                                 "tmpfs",        "ramfs",
                                 "cgroup",       "cgroup2",
                                 "configfs",     "debugfs",
                                 "tracefs",      "securityfs",
                                 "pstore",       "bpf",
                                 "mqueue",       "hugetlbfs",
                                 "fusectl",      "binfmt_misc",
                                 "autofs",       "rpc_pipefs",
                                 "nsfs",         "overlay",
                                 "squashfs",     "efivarfs",
                                 "selinuxfs",    "fuse.gvfsd-fuse",
                                 "fuse.portal",  "fuse.lxcfs",
                                 "fuse.kio-fuse"};

constexpr std::array systemFolders{"/proc",
                                   "/sys",
                                   "/dev",
                                   "/run",
                                   "/var/run",
                                   "/var/lock",
                                   "/tmp",
                                   "/var/tmp",
                                   "/boot",
                                   "/efi",
                                   "/snap",
                                   "/var/lib/snapd",
                                   "/var/lib/docker",
                                   "/var/lib/containers"};

constexpr std::array networkTypes{"cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "fuse.rclone"};

bool hasHiddenComponent(std::string_view path) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (slash + 1 < path.size() && path[slash + 1] == '.') return true;
  }
  return false;
}

bool isSystemType(std::string_view type) {
  return std::find(systemTypes.begin(), systemTypes.end(), type) != systemTypes.end();
}

bool isSystemMountPoint(std::string_view mountPoint) {
  if (isAtOrUnder(mountPoint, "/run/media") && mountPoint != "/run/media") return false;
  for (const char* folder : systemFolders) {
    if (isAtOrUnder(mountPoint, folder)) return true;
  }
  return hasHiddenComponent(mountPoint);
}

bool isNetwork(const MountEntry& mount) {
  if (mount.type.starts_with("nfs") || mount.source.starts_with("//")) return true;
  return std::find(networkTypes.begin(), networkTypes.end(), mount.type) != networkTypes.end();
}

bool isRemovableMountPoint(std::string_view mountPoint) {
  return (isAtOrUnder(mountPoint, "/media") && mountPoint != "/media") ||
         (isAtOrUnder(mountPoint, "/run/media") && mountPoint != "/run/media");
}

// Of the mounts on one mount point, the topmost is the one no other of them sits on.
std::vector<const MountEntry*> topmostMounts(const std::vector<MountEntry>& mounts) {
  std::map<std::string_view, std::vector<const MountEntry*>> byMountPoint;
  for (const MountEntry& mount : mounts) byMountPoint[mount.mountPoint].push_back(&mount);
  std::vector<const MountEntry*> topmost;
  for (auto& [point, stack] : byMountPoint) {
    const MountEntry* top = nullptr;
    for (const MountEntry* candidate : stack) {
      const bool covered = std::any_of(stack.begin(), stack.end(), [&](const MountEntry* other) {
        return other != candidate && other->parentId == candidate->mountId;
      });
      if (!covered && (top == nullptr || candidate->mountId > top->mountId)) top = candidate;
    }
    topmost.push_back(top != nullptr ? top : stack.back());
  }
  return topmost;
}

// A bind mount shows a folder of a file system already mounted elsewhere: of the mounts
// of one device, keep those whose root lies under no kept root, preferring short roots
// and then low mount ids. Subvolumes of one device (roots side by side) all stay.
std::vector<const MountEntry*> withoutBindDuplicates(std::vector<const MountEntry*> mounts) {
  std::sort(mounts.begin(), mounts.end(), [](const MountEntry* a, const MountEntry* b) {
    const bool aIsRoot = a->mountPoint == "/";
    const bool bIsRoot = b->mountPoint == "/";
    if (aIsRoot != bIsRoot) return aIsRoot;  // "/" is always kept
    if (a->root.size() != b->root.size()) return a->root.size() < b->root.size();
    return a->mountId < b->mountId;
  });
  std::vector<const MountEntry*> kept;
  for (const MountEntry* mount : mounts) {
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const MountEntry* other) {
      return other->deviceMajor == mount->deviceMajor && other->deviceMinor == mount->deviceMinor &&
             isAtOrUnder(mount->root, other->root);
    });
    if (!duplicate) kept.push_back(mount);
  }
  return kept;
}

}  // namespace

std::vector<Drive> drivesFromMountInfo(std::string_view mountInfoText, const Collation& collation) {
  const std::vector<MountEntry> mounts = parseMountInfo(mountInfoText);
  std::vector<const MountEntry*> candidates;
  for (const MountEntry* mount : topmostMounts(mounts)) {
    if (mount->mountPoint == "/" ||
        (!isSystemType(mount->type) && !isSystemMountPoint(mount->mountPoint))) {
      candidates.push_back(mount);
    }
  }
  std::vector<std::pair<Drive, bool>> drives;  // with "is network"
  for (const MountEntry* mount : withoutBindDuplicates(std::move(candidates))) {
    const bool network = isNetwork(*mount);
    const DriveKind kind = network                                    ? DriveKind::Network
                           : isRemovableMountPoint(mount->mountPoint) ? DriveKind::Removable
                                                                      : DriveKind::Fixed;
    drives.push_back({Drive{mount->mountPoint, kind}, network});
  }
  std::sort(drives.begin(), drives.end(), [&](const auto& a, const auto& b) {
    const bool aIsRoot = a.first.mountPoint == "/";
    const bool bIsRoot = b.first.mountPoint == "/";
    if (aIsRoot != bIsRoot) return aIsRoot;
    if (a.second != b.second) return b.second;  // local before network
    return collation.less(a.first.mountPoint, b.first.mountPoint);
  });
  std::vector<Drive> ordered;
  if (drives.empty() || drives.front().first.mountPoint != "/") ordered.push_back({"/"});
  for (auto& drive : drives) ordered.push_back(std::move(drive.first));
  return ordered;
}

std::string readMountInfoText() {
  MountTableFile file;
  return file.readText();
}

std::vector<Drive> currentDrives(const Collation& collation) {
  return drivesFromMountInfo(readMountInfoText(), collation);
}

}  // namespace tallyrix::platform
