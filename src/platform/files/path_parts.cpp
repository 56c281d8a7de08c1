// SPDX-License-Identifier: MIT
#include "platform/files/path_parts.h"

namespace tallyrix::platform {

PathParts splitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  const std::string_view folder = path.substr(0, slash);
  return {folder.empty() ? std::string("/") : std::string(folder),
          std::string(path.substr(slash + 1))};
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

bool isAtOrUnder(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

}  // namespace tallyrix::platform
