// SPDX-License-Identifier: MIT
#include "platform/tree_census.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/interrupted_call.h"
#include "platform/long_path.h"
#include "platform/repeated_names.h"
#include "platform/system_calls.h"
#include "platform/work_stealing_queues.h"
#include "platform/workers.h"

namespace tallyrix::platform {

namespace {

// Most folders fit in one read; a folder of a million entries takes a few hundred.
constexpr std::size_t readBufferSize = 64 * 1024;

// A folder found by the walk. It lives while its own task or any folder below it does,
// so that a folder's path can be named and its ancestors checked; its descriptor stays
// open only until every subfolder found in it has been opened. The frontier of the walk
// is all that is ever held.
struct FolderNode {
  FolderNode* parent;
  std::atomic<std::uint32_t> references{1};  // its task, and each folder node below it
  // Subfolders found and not yet opened, and one more while the folder is being read.
  std::atomic<std::uint32_t> unopenedChildren{1};
  int fd = -1;
  bool throughLink;  // reached by following a link, so opened following it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t nameLength;

  FolderNode(FolderNode* parentNode, std::size_t length, bool link)
      : parent(parentNode), throughLink(link), nameLength(static_cast<std::uint32_t>(length)) {}

  char* name() { return reinterpret_cast<char*>(this + 1); }
  std::string_view nameView() const {
    return {reinterpret_cast<const char*>(this + 1), nameLength};
  }

  static FolderNode* make(FolderNode* parent, std::string_view name, bool throughLink) {
    void* memory = ::operator new(sizeof(FolderNode) + name.size() + 1);
    auto* node = new (memory) FolderNode(parent, name.size(), throughLink);
    std::memcpy(node->name(), name.data(), name.size());
    node->name()[name.size()] = '\0';
    if (parent != nullptr) parent->references.fetch_add(1, std::memory_order_relaxed);
    return node;
  }
};

void release(FolderNode* node) {
  while (node != nullptr && node->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    FolderNode* parent = node->parent;
    node->~FolderNode();
    ::operator delete(node);
    node = parent;
  }
}

// Gives up one hold on the node's descriptor, closing it with the last.
void dropOpenHold(FolderNode* node) {
  if (node->unopenedChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    systemCalls().closeDescriptor(node->fd);
  }
}

std::string pathOf(const FolderNode* node, std::string_view entry = {}) {
  std::vector<const FolderNode*> chain;
  for (; node != nullptr; node = node->parent) chain.push_back(node);
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty() && path.back() != '/') path += '/';
    path.append((*at)->nameView());
  }
  if (!entry.empty()) {
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(entry);
  }
  return path;
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryStatus statusOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_size),
          static_cast<std::uint64_t>(status.st_blocks) * 512,
          static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_nlink)};
}

struct Identity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& identity) const {
    return std::hash<std::uint64_t>{}(identity.inode * 0x9e3779b97f4a7c15ull ^ identity.device);
  }
};

// What one walker counted, apart from its counter, on a cache line of its own.
struct alignas(64) WalkerFigures {
  std::int64_t foldersRead = 0;
  std::int64_t foldersNotRead = 0;
  std::int64_t entriesNotReported = 0;  // counted since the progress was last told
  std::int64_t foldersNotReported = 0;
};

class TreeWalk {
 public:
  TreeWalk(const TreeCensusOptions& options, const std::vector<EntryCounter*>& counters,
           const CensusProblem& problem, TreeCensusProgress* progress)
      : options_(options),
        counters_(counters),
        problem_(problem),
        progress_(progress),
        queues_(static_cast<unsigned>(counters.size())),
        figures_(counters.size()) {}

  TreeCensusResult run(const std::string& root) {
    // Opened here, where a relative root means what the caller meant: a worker may have a
    // current directory of its own.
    FolderNode* rootNode = FolderNode::make(nullptr, root, true);
    rootNode->fd = openLongPath(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rootOpenError_ = errno;
    queues_.push(0, rootNode);
    // A walker that starts late, or not at all, leaves the work to the others.
    workers::parallelFor(queues_.threads(), queues_.threads(),
                         [this](std::size_t walker) { walk(static_cast<unsigned>(walker)); });
    if (failure_) {
      drainAfterAbort();
      std::rethrow_exception(failure_);
    }

    TreeCensusResult result;
    for (const WalkerFigures& figures : figures_) {
      result.foldersRead += figures.foldersRead;
      result.foldersNotRead += figures.foldersNotRead;
    }
    return result;
  }

 private:
  void walk(unsigned walker) {
    try {
      const auto buffer = std::make_unique_for_overwrite<char[]>(readBufferSize);
      RepeatedNames repeated;
      FolderNode* node = nullptr;
      while (queues_.take(walker, node)) {
        visit(walker, node, buffer.get(), repeated);
        queues_.finished();
      }
    } catch (...) {
      failed();
    }
  }

  // Out of memory, most likely: the walk cannot go on, and every walker stops with it.
  void failed() {
    {
      const std::lock_guard lock(problemMutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    queues_.abort();
  }

  void drainAfterAbort() {
    FolderNode* node = nullptr;
    while (queues_.takeAfterAbort(node)) {
      if (node->parent != nullptr) dropOpenHold(node->parent);
      release(node);
    }
  }

  void visit(unsigned walker, FolderNode* node, char* buffer, RepeatedNames& repeated) {
    struct Held {
      FolderNode* node;
      bool open = false;
      ~Held() {
        if (open) dropOpenHold(node);
        release(node);
      }
    } held{node};
    WalkerFigures& figures = figures_[walker];
    if (!enter(node, figures)) return;
    held.open = true;
    readEntries(walker, node, buffer, repeated, figures);
    if (progress_ != nullptr &&
        (++figures.foldersNotReported >= 64 || figures.entriesNotReported >= 4096)) {
      progress_->entriesCounted.fetch_add(figures.entriesNotReported, std::memory_order_relaxed);
      progress_->foldersLeft.store(queues_.outstanding(), std::memory_order_relaxed);
      figures.entriesNotReported = 0;
      figures.foldersNotReported = 0;
    }
  }

  // Opens the folder and decides whether to read it; true with its descriptor held.
  bool enter(FolderNode* node, WalkerFigures& figures) {
    FolderNode* parent = node->parent;
    int fd;
    if (parent == nullptr) {
      fd = node->fd;
      errno = rootOpenError_;
    } else {
      const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (node->throughLink ? 0 : O_NOFOLLOW);
      fd = retryingInterrupted(
          [&] { return systemCalls().openAt(parent->fd, node->name(), flags); });
      const int error = errno;
      dropOpenHold(parent);
      errno = error;
    }
    if (fd < 0) {
      // A subfolder removed since its folder was read has nothing left to count.
      if (errno == ENOENT && parent != nullptr) return false;
      notRead(node, errno, figures);
      return false;
    }
    node->fd = fd;
    struct stat status;
    if (systemCalls().statAt(fd, "", &status, AT_EMPTY_PATH) != 0) {
      notRead(node, errno, figures);
      closeKeepingErrno(fd);
      return false;
    }
    node->device = static_cast<std::uint64_t>(status.st_dev);
    node->inode = static_cast<std::uint64_t>(status.st_ino);
    if (parent == nullptr) rootDevice_ = node->device;
    if (!worthEntering(node)) {
      systemCalls().closeDescriptor(fd);
      return false;
    }
    return true;
  }

  // Each folder is read once: not one on another file system where that was asked, not
  // one that is its own ancestor (a bind mount, or a followed link, can make a loop),
  // and, where links are followed, not one already reached by another way.
  bool worthEntering(const FolderNode* node) {
    if (options_.oneFileSystem && node->device != rootDevice_) return false;
    for (const FolderNode* above = node->parent; above != nullptr; above = above->parent) {
      if (above->device == node->device && above->inode == node->inode) return false;
    }
    if (!options_.followLinks) return true;
    const std::lock_guard lock(enteredMutex_);
    return entered_.insert({node->device, node->inode}).second;
  }

  void readEntries(unsigned walker, FolderNode* node, char* buffer, RepeatedNames& repeated,
                   WalkerFigures& figures) {
    EntryCounter& counter = *counters_[walker];
    const int fd = node->fd;
    repeated.startFolder();
    for (;;) {
      const ssize_t filled = retryingInterrupted(
          [&] { return systemCalls().readDirectoryEntries(fd, buffer, readBufferSize); });
      if (filled == 0) break;
      if (filled < 0) {
        // What was read until then is counted; the folder still counts as not read.
        notRead(node, errno, figures);
        return;
      }
      for (ssize_t offset = 0; offset < filled;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
        offset += entry->d_reclen;
        const char* name = entry->d_name;
        if (isDotOrDotDot(name) || !repeated.firstTime(name)) continue;
        entryFound(walker, node, counter, name, entry->d_type, figures);
      }
    }
    ++figures.foldersRead;
  }

  void entryFound(unsigned walker, FolderNode* node, EntryCounter& counter, const char* name,
                  unsigned char type, WalkerFigures& figures) {
    const std::string_view nameView(name);
    if (!options_.notOpened.empty() && notToBeOpened(node, nameView)) return;
    const int fd = node->fd;
    if (type == DT_DIR) {
      addSubfolder(walker, node, nameView, false);
      return;
    }
    struct stat status;
    bool haveStatus = false;
    if (type == DT_UNKNOWN) {
      if (statEntry(fd, name, status, AT_SYMLINK_NOFOLLOW) != 0) {
        statusMissing(node, counter, nameView, errno, figures);
        return;
      }
      if (S_ISDIR(status.st_mode)) {
        addSubfolder(walker, node, nameView, false);
        return;
      }
      type = S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
      haveStatus = true;
    }
    if (type == DT_LNK && options_.followLinks) {
      struct stat target;
      if (statEntry(fd, name, target, 0) == 0) {
        if (S_ISDIR(target.st_mode)) {
          addSubfolder(walker, node, nameView, true);
          return;
        }
        // The file the link leads to, which a name of its own may count too: its sizes
        // count once, as for any file with several names.
        if (target.st_nlink < 2) target.st_nlink = 2;
        status = target;
        haveStatus = true;
      }
      // A dangling link, or a loop of links, counts as the link it is.
    }
    if (options_.withStatus && !haveStatus) {
      if (statEntry(fd, name, status, AT_SYMLINK_NOFOLLOW) != 0) {
        statusMissing(node, counter, nameView, errno, figures);
        return;
      }
    }
    if (options_.withStatus) {
      counter.count(nameView, statusOf(status));
    } else {
      counter.count(nameView);  // the entry's type is all the walk needs
    }
    ++figures.entriesNotReported;
  }

  bool notToBeOpened(const FolderNode* node, std::string_view name) const {
    for (const ListedFolder& folder : options_.notOpened) {
      if (folder.parentInode == node->inode && folder.parentDevice == node->device &&
          folder.name == name) {
        return true;
      }
    }
    return false;
  }

  // An entry listed whose status could not be had: one removed since, which is left out,
  // or one the file system cannot tell about, which still counts, without sizes.
  void statusMissing(FolderNode* node, EntryCounter& counter, std::string_view name, int error,
                     WalkerFigures& figures) {
    if (error == ENOENT) return;
    problem(pathOf(node, name), error);
    counter.count(name);
    ++figures.entriesNotReported;
  }

  static int statEntry(int fd, const char* name, struct stat& status, int flags) {
    return retryingInterrupted([&] { return systemCalls().statAt(fd, name, &status, flags); });
  }

  void addSubfolder(unsigned walker, FolderNode* node, std::string_view name, bool throughLink) {
    FolderNode* child = FolderNode::make(node, name, throughLink);
    node->unopenedChildren.fetch_add(1, std::memory_order_relaxed);
    queues_.push(walker, child);
  }

  void notRead(const FolderNode* node, int error, WalkerFigures& figures) {
    ++figures.foldersNotRead;
    problem(pathOf(node), error);
  }

  void problem(const std::string& path, int error) {
    const std::lock_guard lock(problemMutex_);
    if (problem_) problem_(path, error);
  }

  const TreeCensusOptions& options_;
  const std::vector<EntryCounter*>& counters_;
  const CensusProblem& problem_;
  TreeCensusProgress* progress_;
  WorkStealingQueues<FolderNode*> queues_;
  std::vector<WalkerFigures> figures_;
  int rootOpenError_ = 0;
  std::uint64_t rootDevice_ = 0;  // written before any other folder is entered
  std::mutex problemMutex_;
  std::exception_ptr failure_;
  std::mutex enteredMutex_;
  std::unordered_set<Identity, IdentityHash> entered_;
};

}  // namespace

TreeCensusResult censusOfTree(const std::string& root, const TreeCensusOptions& options,
                              const std::vector<EntryCounter*>& counters,
                              const CensusProblem& problem, TreeCensusProgress* progress) {
  if (counters.empty()) throw std::invalid_argument("a census needs at least one walker");
  TreeWalk walk(options, counters, problem, progress);
  TreeCensusResult result = walk.run(root);
  if (progress != nullptr) progress->foldersLeft.store(0);
  return result;
}

}  // namespace tallyrix::platform
