// SPDX-License-Identifier: MIT
// The mountinfo parser on arbitrary text, and on well-formed lines built from the input's
// bytes and escaped as the kernel escapes them, which must come back field for field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/mount_info.h"

namespace {

using tallyrix::platform::decodeMountInfoEscapes;
using tallyrix::platform::MountEntry;
using tallyrix::platform::parseMountInfo;

// As the kernel writes a field of mountinfo: space, tab, newline and backslash as "\ooo".
std::string escapeAsKernel(std::string_view field) {
  std::string escaped;
  for (const char c : field) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '\\';
      escaped += static_cast<char>('0' + (byte >> 6));
      escaped += static_cast<char>('0' + ((byte >> 3) & 7));
      escaped += static_cast<char>('0' + (byte & 7));
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::vector<std::string_view> splitAtNul(std::string_view data) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t nul = data.find('\0');
    parts.push_back(data.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    data.remove_prefix(nul + 1);
  }
}

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s for the line: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// A mount whose root, mount point, type and source are the input's first NUL-separated
// parts (the kernel's strings hold no NUL; root, mount point and type are never empty,
// a source may be), with optional fields present or not.
void checkWellFormedLine(std::string_view data) {
  const std::vector<std::string_view> parts = splitAtNul(data);
  const auto part = [&](std::size_t i, std::string_view fallback) {
    return i < parts.size() && !parts[i].empty() ? std::string(parts[i]) : std::string(fallback);
  };
  MountEntry wanted;
  wanted.mountId = static_cast<int>(data.size() % 4096);
  wanted.parentId = static_cast<int>(parts.size());
  wanted.deviceMajor = static_cast<unsigned>(data.size() % 300);
  wanted.deviceMinor = static_cast<unsigned>(parts.size() * 7);
  wanted.root = part(0, "/");
  wanted.mountPoint = part(1, "/mnt");
  wanted.type = part(2, "ext4");
  wanted.source = parts.size() > 3 ? std::string(parts[3]) : "/dev/sda1";
  const bool optionalFields = data.size() % 2 == 0;

  const std::string line =
      std::to_string(wanted.mountId) + " " + std::to_string(wanted.parentId) + " " +
      std::to_string(wanted.deviceMajor) + ":" + std::to_string(wanted.deviceMinor) + " " +
      escapeAsKernel(wanted.root) + " " + escapeAsKernel(wanted.mountPoint) + " rw,relatime" +
      (optionalFields ? " shared:1 master:2" : "") + " - " + escapeAsKernel(wanted.type) + " " +
      escapeAsKernel(wanted.source) + " rw,errors=remount-ro\n";
  const std::vector<MountEntry> entries =
      parseMountInfo("5 1 0:1 / / rw - rootfs rootfs rw\n" + line);
  if (entries.size() != 2) fail("a well-formed line was not parsed", line);
  const MountEntry& got = entries[1];
  if (got.mountId != wanted.mountId || got.parentId != wanted.parentId ||
      got.deviceMajor != wanted.deviceMajor || got.deviceMinor != wanted.deviceMinor) {
    fail("numbers differ", line);
  }
  if (got.root != wanted.root) fail("root differs", line);
  if (got.mountPoint != wanted.mountPoint) fail("mount point differs", line);
  if (got.type != wanted.type) fail("type differs", line);
  if (got.source != wanted.source) fail("source differs", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Any text: no crash, and at most one entry per line.
  const std::vector<MountEntry> entries = parseMountInfo(text);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  if (entries.size() > lines + 1) fail("more entries than lines", text);

  // Escaping as the kernel does and decoding gives back the bytes, whatever they are.
  if (decodeMountInfoEscapes(escapeAsKernel(text)) != text) fail("escapes do not round-trip", text);
  if (text.find('\\') == std::string_view::npos && decodeMountInfoEscapes(text) != text)
    fail("a field without escapes changed", text);

  checkWellFormedLine(text);
  return 0;
}
