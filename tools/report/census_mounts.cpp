// SPDX-License-Identifier: MIT
#include "tools/report/census_mounts.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/shell/mount_info.h"

namespace tallyrix::report {

namespace {

bool isBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

std::vector<platform::ListedFolder> otherFileSystemsBelow(const std::string& root,
                                                          std::string_view mountInfo) {
  std::vector<platform::ListedFolder> found;
  const std::unique_ptr<char, decltype(&free)> physical(realpath(root.c_str(), nullptr), &free);
  struct stat rootStatus;
  if (!physical || stat(physical.get(), &rootStatus) != 0) return found;
  const std::string rootPath = physical.get();

  // Where mounts are stacked on one point, the last one mounted is the one seen there.
  std::map<std::string, dev_t> deviceAt;
  for (const platform::MountEntry& mount : platform::parseMountInfo(mountInfo)) {
    if (!isBelow(mount.mountPoint, rootPath)) continue;
    deviceAt[mount.mountPoint] = makedev(mount.deviceMajor, mount.deviceMinor);
  }
  // In path order a mount comes after every mount above it: one below a mount left out
  // is never reached, and its folder is not to be looked up.
  std::vector<std::string> leftOut;
  for (const auto& [mountPoint, device] : deviceAt) {
    if (device == rootStatus.st_dev) continue;
    if (std::any_of(leftOut.begin(), leftOut.end(),
                    [&](const std::string& above) { return isBelow(mountPoint, above); })) {
      continue;
    }
    leftOut.push_back(mountPoint);
    const std::size_t slash = mountPoint.rfind('/');
    const std::string parent = slash == 0 ? "/" : mountPoint.substr(0, slash);
    struct stat parentStatus;
    if (stat(parent.c_str(), &parentStatus) != 0) continue;
    found.push_back({static_cast<std::uint64_t>(parentStatus.st_dev),
                     static_cast<std::uint64_t>(parentStatus.st_ino),
                     mountPoint.substr(slash + 1)});
  }
  return found;
}

}  // namespace tallyrix::report
