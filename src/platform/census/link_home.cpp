// SPDX-License-Identifier: MIT
#include "platform/census/link_home.h"

#include <fcntl.h>
#include <limits.h>

#include <string_view>

#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int mostLinks = 40;

}  // namespace

std::optional<LinkHome> linkHomeOf(int folderFd, const char* name, const struct stat& target) {
  SystemCalls& calls = systemCalls();
  std::string link = name;
  int from = folderFd;
  int owned = -1;  // the folder reached last, where it is not the caller's
  std::optional<LinkHome> home;
  char text[PATH_MAX];
  for (int hop = 0; hop < mostLinks; ++hop) {
    const ssize_t length = calls.readLinkAt(from, link.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) break;
    const std::string_view leadsTo(text, static_cast<std::size_t>(length));
    const std::size_t slash = leadsTo.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "."
                               : slash == 0                    ? "/"
                                            : std::string(leadsTo.substr(0, slash));
    std::string last(slash == std::string_view::npos ? leadsTo : leadsTo.substr(slash + 1));
    if (last.empty() || last == "." || last == "..") break;  // a folder, not a file
    const int next = retryingInterrupted(
        [&] { return calls.openAt(from, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (owned >= 0) calls.closeDescriptor(owned);
    owned = next;
    if (next < 0) break;
    from = next;
    struct stat status;
    if (calls.statAt(from, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISLNK(status.st_mode)) {
      link = std::move(last);
      continue;
    }
    struct stat folderStatus;
    if (status.st_dev == target.st_dev && status.st_ino == target.st_ino &&
        calls.statAt(from, "", &folderStatus, AT_EMPTY_PATH) == 0) {
      home = LinkHome{{static_cast<std::uint64_t>(folderStatus.st_dev),
                       static_cast<std::uint64_t>(folderStatus.st_ino)},
                      std::move(last)};
    }
    break;
  }
  if (owned >= 0) calls.closeDescriptor(owned);
  return home;
}

}  // namespace tallyrix::platform
