// SPDX-License-Identifier: MIT
// The file list over a file system held in memory: the input builds a tree and applies
// paths to the list, changing the tree between them, and after each step the list is
// checked against the model of the tree. The input is text, one step a line, names with
// "\xHH" for any byte, "\\" for a backslash and "\[TEXT\]N" for TEXT repeated N times:
//   d[rxu] PATH         a folder (and the folders on the way): r not listable, x not
//                       enterable, u its entry's type unknown (DT_UNKNOWN)
//   f[ups] PATH         a file: u type unknown, p a fifo, s a socket
//   l[u] PATH<TAB>TARGET  a symbolic link
//   c PATH              the current directory the list starts in (before its first use)
//   a PATH              the path applied to the list
//   t                   every item selected in turn, as the tally walks the list
//   r PATH              the entry removed with all it holds, the shown folder included
//   m                   the list's items marked out of date, as the folder watch does
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/in_memory_file_system.h"
#include "platform/filelist/file_list.h"
#include "platform/files/path_parts.h"
#include "platform/text/collation.h"

namespace {

using tallyrix::fuzz::InMemoryFileSystem;
using tallyrix::platform::Collation;
using tallyrix::platform::FileList;
using tallyrix::platform::joinPath;
using tallyrix::platform::PathParts;
using tallyrix::platform::splitPath;

constexpr std::size_t stepLimit = 100;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Long paths stay short in the input: "\[TEXT\]N" stands for TEXT N times (N up to 999,
// groups nested), with the whole text kept below a limit.
constexpr std::size_t expandedLimit = 16384;

// Decodes `text` from `at` up to the end or an unmatched "\]", which it leaves `at` on.
std::string unescapeFrom(std::string_view text, std::size_t& at) {
  std::string bytes;
  while (at < text.size() && bytes.size() < expandedLimit) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\\\\")) {
      bytes += '\\';
      at += 2;
    } else if (rest.size() >= 4 && rest.starts_with("\\x") && hexDigit(rest[2]) >= 0 &&
               hexDigit(rest[3]) >= 0) {
      bytes += static_cast<char>(hexDigit(rest[2]) * 16 + hexDigit(rest[3]));
      at += 4;
    } else if (rest.starts_with("\\[")) {
      at += 2;
      const std::string group = unescapeFrom(text, at);
      std::size_t times = 0;
      if (text.substr(at).starts_with("\\]")) {
        at += 2;
        for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '9';
             ++digits) {
          times = times * 10 + static_cast<std::size_t>(text[at++] - '0');
        }
      }
      for (std::size_t i = 0; i < times && bytes.size() < expandedLimit; ++i) bytes += group;
    } else if (rest.starts_with("\\]")) {
      return bytes;
    } else {
      bytes += text[at++];
    }
  }
  return bytes;
}

std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size() && bytes.size() < expandedLimit;) {
    bytes += unescapeFrom(text, at);
    if (at < text.size()) at += 2;  // an unmatched "\]" stands for nothing
  }
  return bytes.substr(0, expandedLimit);
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

std::string currentStep;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "at the step \"%s\": %s\n", printable(currentStep).c_str(), what.c_str());
  std::abort();
}

void require(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

const Collation& checkingCollation() {
  static const Collation collation = Collation::forLocale("root");
  return collation;
}

class ReadCounter final : public tallyrix::platform::FileListObserver {
 public:
  void itemsAboutToChange() override {}
  void itemsChanged() override { ++reads; }
  void selectionChanged() override {}
  int reads = 0;
};

struct ListState {
  std::string folder;
  std::vector<std::string> items;
  int selected = -1;
  std::string selectedPath;
};

ListState stateOf(FileList& list) {
  ListState state;
  state.folder = list.currentFolder();
  for (int i = 0; i < list.heldItemCount(); ++i) state.items.emplace_back(list.itemName(i));
  state.selected = list.selectedIndex();
  state.selectedPath = std::string(list.selectedFullPath());
  return state;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// What holds after every step: the list shows the process's current directory, in
// collation order, with a selection that names one of its items, and nothing was written
// or left open.
void checkList(const InMemoryFileSystem& files, const ListState& state, bool checkOrder = true) {
  require(files.pathOf(files.currentFolder()) == state.folder,
          "the list shows \"" + printable(state.folder) + "\" but the current directory is \"" +
              printable(files.pathOf(files.currentFolder())) + "\"");
  for (std::size_t i = 1; checkOrder && i < state.items.size(); ++i) {
    require(checkingCollation().less(state.items[i - 1], state.items[i]),
            "items out of order: \"" + printable(state.items[i - 1]) + "\" before \"" +
                printable(state.items[i]) + "\"");
  }
  if (state.selected >= 0) {
    require(static_cast<std::size_t>(state.selected) < state.items.size(),
            "selection past the end");
    require(state.selectedPath ==
                joinPath(state.folder, state.items[static_cast<std::size_t>(state.selected)]),
            "selected full path \"" + printable(state.selectedPath) + "\"");
  } else {
    require(state.selectedPath.empty(), "a selected path without a selection");
  }
  // The list may keep its folder open (O_PATH) to return to it without a path lookup.
  require(files.openDescriptorCount() <= 1 && files.onlyPathDescriptorsOn(files.currentFolder()),
          "descriptors left open");
  require(files.writeAttempts() == 0, "the list tried to write");
}

void checkSplit(std::string_view path, const PathParts& parts) {
  require(parts.lastPart.find('/') == std::string::npos, "a last part with a slash");
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    require(parts.folder.empty() && parts.lastPart == path, "a bare name split");
    require(joinPath(parts.folder, parts.lastPart) == path, "a bare name joined");
    return;
  }
  // Joined again, the path comes back, but for one "/" of a run before the last part.
  std::string expected(path);
  if (slash > 0 && path[slash - 1] == '/') expected.erase(slash, 1);
  require(joinPath(parts.folder, parts.lastPart) == expected,
          "split and joined: \"" + printable(joinPath(parts.folder, parts.lastPart)) + "\"");
}

void applyAndCheck(InMemoryFileSystem& files, FileList& list, ReadCounter& counter,
                   const std::string& path) {
  list.itemCount();  // the refresh's tally reads a list not yet read
  const ListState before = stateOf(list);
  const int shown = files.currentFolder();
  counter.reads = 0;

  std::optional<std::string> thrown;
  try {
    list.applyPath(path);
  } catch (const std::exception& error) {
    thrown = error.what();
  }
  const ListState after = stateOf(list);
  checkList(files, after);
  const int finalNode = files.currentFolder();
  if (counter.reads > 0) {
    require(sorted(after.items) == sorted(files.nonFolderNames(finalNode)),
            "items read differ from the folder's files");
  } else {
    require(after.items == before.items, "items changed without a read");
  }

  if (path.empty() || path == before.selectedPath) {
    require(!thrown && counter.reads == 0 && after.folder == before.folder &&
                after.selected == before.selected,
            "a path that changes nothing changed the list");
    return;
  }
  const PathParts parts = splitPath(path);
  checkSplit(path, parts);
  const std::string folderPart = parts.folder.empty() ? before.folder : parts.folder;

  // The folder a switch starts from: the shown folder entered again by its name, if the
  // name still leads to one that can be entered.
  const InMemoryFileSystem::Resolution byName =
      files.resolve(InMemoryFileSystem::root, before.folder, true, false);
  const int switchStart = byName.error == 0 &&
                                  files.kindOf(byName.node) == InMemoryFileSystem::Kind::Folder &&
                                  files.attributesOf(byName.node).enterable
                              ? byName.node
                              : shown;
  const auto enteredFrom = [&](std::string_view target) {
    const InMemoryFileSystem::Resolution found = files.resolve(switchStart, target, true, false);
    const bool enterable = found.error == 0 &&
                           files.kindOf(found.node) == InMemoryFileSystem::Kind::Folder &&
                           files.attributesOf(found.node).enterable;
    return enterable ? found.node : switchStart;
  };

  if (!parts.lastPart.empty() &&
      files.namesNonFolder(shown, joinPath(folderPart, parts.lastPart), false)) {
    // A path naming a file: its folder is shown and the file selected, or, where the
    // folder cannot be listed, the one error the list raises.
    const int expectedNode = folderPart == before.folder ? shown : enteredFrom(folderPart);
    require(after.folder == files.pathOf(expectedNode),
            "a path naming a file shows \"" + printable(after.folder) + "\", not its folder \"" +
                printable(files.pathOf(expectedNode)) + "\"");
    if (thrown) {
      require(*thrown == "Invalid file name - " + path,
              "unexpected error \"" + printable(*thrown) + "\"");
      const std::vector<std::string> names = files.nonFolderNames(expectedNode);
      require(std::find(names.begin(), names.end(), parts.lastPart) == names.end(),
              "\"Invalid file name\" for a file that the folder lists");
      require(counter.reads > 0, "\"Invalid file name\" without reading the folder again");
    } else {
      require(after.selected >= 0 &&
                  after.items[static_cast<std::size_t>(after.selected)] == parts.lastPart,
              "a path naming a file did not select it");
    }
    return;
  }

  // A path naming a folder, or nothing: an enterable folder is shown, read afresh;
  // anything else leaves the list where it was, read again.
  if (thrown) fail("unexpected error \"" + printable(*thrown) + "\"");
  const std::string target =
      parts.lastPart.empty() ? folderPart : joinPath(folderPart, parts.lastPart);
  if (target == before.folder) {
    require(after.folder == before.folder, "the shown folder named again moved the list");
    return;
  }
  const int expectedNode = enteredFrom(target);
  require(after.folder == files.pathOf(expectedNode),
          "the list shows \"" + printable(after.folder) + "\", not \"" +
              printable(files.pathOf(expectedNode)) + "\"");
  require(counter.reads > 0, "the folder was not read again");
  require(after.selected < 0, "a selection kept across a read");
  (void)finalNode;
}

void walkSelection(InMemoryFileSystem& files, FileList& list) {
  const int count = list.itemCount();
  for (int i = 0; i < count; ++i) {
    list.selectItem(i);
    require(list.selectedIndex() == i &&
                list.selectedFullPath() == joinPath(list.currentFolder(), list.itemName(i)),
            "item " + std::to_string(i) + " not selected");
  }
  checkList(files, stateOf(list), false);
}

InMemoryFileSystem::Attributes attributesFrom(std::string_view flags) {
  InMemoryFileSystem::Attributes attributes;
  for (const char flag : flags) {
    if (flag == 'r') attributes.listable = false;
    if (flag == 'x') attributes.enterable = false;
    if (flag == 'u') attributes.typeUnknown = true;
    if (flag == 'p') attributes.fileType = S_IFIFO;
    if (flag == 's') attributes.fileType = S_IFSOCK;
  }
  return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  InMemoryFileSystem files;
  const tallyrix::platform::SystemCallsReplacement replacement(files);
  std::optional<FileList> list;
  ReadCounter counter;

  std::size_t steps = 0;
  for (std::size_t begin = 0; begin < input.size() && steps < stepLimit; ++steps) {
    std::size_t end = input.find('\n', begin);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    const std::string_view flags = line.substr(1, space == std::string_view::npos ? 0 : space - 1);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // A path holds no NUL: the system would end it there.
    if (unescape(argument).find('\0') != std::string::npos) continue;
    const InMemoryFileSystem::Attributes attributes = attributesFrom(flags);
    currentStep = std::string(line);
    switch (line[0]) {
      case 'd':
        files.addFolder(unescape(argument), attributes);
        break;
      case 'f':
        files.addFile(unescape(argument), attributes);
        break;
      case 'l': {
        const std::size_t tab = argument.find('\t');
        if (tab != std::string_view::npos)
          files.addLink(unescape(argument.substr(0, tab)), unescape(argument.substr(tab + 1)),
                        attributes);
        break;
      }
      case 'c':
        if (!list) files.changeDirectory(unescape(argument).c_str());
        break;
      case 'r':
        files.remove(unescape(argument));
        break;
      case 'm':
        if (list) list->markContentsStale();
        break;
      case 'a':
      case 't':
        if (!list) {
          list.emplace(Collation::forLocale("root"));
          list->setObserver(&counter);
        }
        if (line[0] == 'a') {
          applyAndCheck(files, *list, counter, unescape(argument));
        } else {
          walkSelection(files, *list);
        }
        break;
      default:
        break;
    }
  }
  return 0;
}
