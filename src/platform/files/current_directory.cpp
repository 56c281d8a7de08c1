// SPDX-License-Identifier: MIT
#include "platform/files/current_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files/long_path.h"
#include "platform/sys/system_calls.h"

namespace tallyrix::platform {

std::string currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (systemCalls().currentDirectory(buffer.data(), buffer.size()) != nullptr)
      return buffer.data();
    if (errno != ERANGE || buffer.size() >= (1u << 24)) {
      throw std::system_error(errno, std::generic_category(), "The current folder cannot be read");
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string lastNameOfRemovedCurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length =
        systemCalls().readLinkAt(AT_FDCWD, "/proc/self/cwd", buffer.data(), buffer.size());
    if (length < 0 || buffer.size() >= (1u << 24)) return ".";
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string name(buffer.data(), static_cast<std::size_t>(length));
      constexpr std::string_view mark = " (deleted)";
      if (name.ends_with(mark)) name.resize(name.size() - mark.size());
      return name.empty() || name.front() != '/' ? std::string(".") : name;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool changeDirectory(const std::string& path) { return changeDirectoryLongPath(path) == 0; }

}  // namespace tallyrix::platform
