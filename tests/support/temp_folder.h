// SPDX-License-Identifier: MIT
// A folder made for one test under the system's temporary directory, removed with all
// it holds when the test ends, and open to every user so that a test can drop its
// privileges and still reach it.
#pragma once

#include <string>
#include <string_view>

namespace tallyrix::testing {

// The system's temporary directory: TMPDIR, else /tmp.
std::string temporaryDirectory();

class TempFolder {
 public:
  TempFolder();
  // The same under the folder `base`.
  explicit TempFolder(const std::string& base);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's physical path, as getcwd would report it.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  // Each makes what it names, relative to the folder, and its parents where missing.
  void makeFolder(std::string_view relative, unsigned mode = 0755) const;
  void makeFile(std::string_view relative) const;
  void makeLink(std::string_view relative, std::string_view target) const;
  void makeFifo(std::string_view relative) const;
  void makeSocket(std::string_view relative) const;

 private:
  std::string path_;
};

// Keeps the process's current directory and goes back to it at the end of the scope.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

 private:
  int fd_;
};

void enterFolder(const std::string& path);

// Writes `content` to the file at `path`, made or emptied first, making the folders it
// needs.
void writeFile(const std::string& path, std::string_view content);

}  // namespace tallyrix::testing
