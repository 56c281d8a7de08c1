#include "current_directory.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "system_calls.h"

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

bool changeDirectory(const std::string& path) {
  return systemCalls().changeDirectory(path.c_str()) == 0;
}

}  // namespace tallyrix::platform
