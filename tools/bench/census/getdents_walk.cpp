// SPDX-License-Identifier: MIT
// tallyrix-bench-getdents-walk FOLDER: the floor of a census on one core. Walks the tree
// depth first on one thread, one openat and getdents64 per folder, and prints how many
// entries that are not folders it met; no names are kept, no extension is looked at.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char buffer[64 * 1024];

std::uint64_t entries = 0;
std::uint64_t folders = 0;

void walk(int fd) {
  ++folders;
  // Subfolders are opened once the folder is read, so only one buffer is needed.
  char* names = nullptr;
  std::size_t used = 0;
  std::size_t room = 0;
  for (;;) {
    const long filled = getdents64(fd, buffer, sizeof buffer);
    if (filled <= 0) break;
    for (long offset = 0; offset < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (entry->d_type != DT_DIR) {
        ++entries;
        continue;
      }
      const std::size_t length = std::strlen(name) + 1;
      if (used + length > room) {
        room = (room + length) * 2;
        names = static_cast<char*>(std::realloc(names, room));
      }
      std::memcpy(names + used, name, length);
      used += length;
    }
  }
  for (std::size_t at = 0; at < used; at += std::strlen(names + at) + 1) {
    const int child = openat(fd, names + at, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (child < 0) continue;
    walk(child);
  }
  std::free(names);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tallyrix-bench-getdents-walk FOLDER\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  walk(fd);
  std::printf("%llu entries in %llu folders\n", static_cast<unsigned long long>(entries),
              static_cast<unsigned long long>(folders));
  return 0;
}
