// SPDX-License-Identifier: MIT
#include "platform/census/tree_census.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>
#include <utility>

#include "platform/census/repeated_names.h"
#include "platform/files/directory_records.h"
#include "platform/files/entry_filter.h"
#include "platform/files/long_path.h"
#include "platform/sys/descriptor_budget.h"
#include "platform/sys/interrupted_call.h"
#include "platform/sys/system_calls.h"
#include "platform/threads/work_stealing_queues.h"
#include "platform/threads/workers.h"

namespace tallyrix::platform {

namespace {

// Most folders fit in one read; a folder of a million entries takes a few hundred.
constexpr std::size_t readBufferSize = 64 * 1024;

// A folder found by the walk. It lives while its own task or any folder below it does,
// so that a folder's path can be named and its ancestors checked; its descriptor stays
// open only until every subfolder found in it has been opened, and only while the
// descriptor limit leaves room: otherwise its subfolders are opened through the nearest
// folder above that is still open. The frontier of the walk is all that is ever held.
struct FolderNode {
  FolderNode* parent;
  std::atomic<std::uint32_t> references{1};  // its task, and each folder node below it
  // Subfolders found and not yet opened, and one more while the folder is being read.
  std::atomic<std::uint32_t> unopenedChildren{1};
  // Shared by the opens made through `fd`, taken alone to close it early.
  std::shared_mutex fdLock;
  int fd = -1;
  bool holdsSpare = false;  // kept open after its read on one of the walk's spare descriptors
  bool throughLink;         // reached by following a link, so opened following it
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

// How the walk spends the descriptors the process has left: the root's, two for each
// walker (the folder it opens, and one on the way down where it opens a folder through
// an ancestor), and the rest spare, for folders kept open for their subfolders.
struct DescriptorPlan {
  unsigned walkers;
  std::int64_t spare;
};

DescriptorPlan planDescriptors(std::size_t counters) {
  // A few for what else the process opens meanwhile (a progress line, a locale's data).
  constexpr std::size_t elsewhere = 4;
  const std::size_t left = descriptorsLeft();
  const std::size_t budget = left > elsewhere ? left - elsewhere : 0;
  // A walker on four descriptors at the least, so that folders kept open for their
  // subfolders do not all have to be opened again from above.
  const std::size_t walkers =
      std::clamp<std::size_t>((budget > 1 ? budget - 1 : 0) / 4, 1, counters);
  const auto spare = static_cast<std::int64_t>(budget) - 1 - 2 * static_cast<std::int64_t>(walkers);
  return {static_cast<unsigned>(walkers), spare > 0 ? spare : 0};
}

class TreeWalk {
 public:
  TreeWalk(const TreeCensusOptions& options, const std::vector<EntryCounter*>& counters,
           const CensusProblem& problem, TreeCensusProgress* progress)
      : options_(options),
        counters_(counters),
        problem_(problem),
        progress_(progress),
        plan_(planDescriptors(counters.size())),
        queues_(plan_.walkers),
        figures_(plan_.walkers),
        spare_(plan_.spare) {}

  TreeCensusResult run(const std::string& root) {
    // Opened here, where a relative root means what the caller meant: a worker may have a
    // current directory of its own.
    FolderNode* rootNode = FolderNode::make(nullptr, root, true);
    rootNode->fd = openLongPath(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rootOpenError_ = errno;
    // Held to the end: a folder whose own folder has been closed is opened through it.
    rootNode->references.fetch_add(1, std::memory_order_relaxed);
    queues_.push(0, rootNode);
    // A walker that starts late, or not at all, leaves the work to the others.
    workers::parallelFor(queues_.threads(), queues_.threads(),
                         [this](std::size_t walker) { walk(static_cast<unsigned>(walker)); });
    if (failure_) {
      drainAfterAbort();
      closeRoot(rootNode);
      std::rethrow_exception(failure_);
    }
    closeRoot(rootNode);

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

  void closeRoot(FolderNode* root) {
    if (root->fd >= 0) systemCalls().closeDescriptor(root->fd);
    root->fd = -1;
    release(root);
  }

  // Gives up one hold on the node's descriptor, closing it with the last.
  void dropOpenHold(FolderNode* node) {
    if (node->unopenedChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) closeHeld(node);
  }

  void closeHeld(FolderNode* node) {
    if (node->parent == nullptr) return;  // the root's stays open to the end
    bool spareBack = false;
    {
      const std::unique_lock lock(node->fdLock);
      if (node->fd >= 0) systemCalls().closeDescriptor(node->fd);
      node->fd = -1;
      spareBack = std::exchange(node->holdsSpare, false);
    }
    if (spareBack) {
      {
        const std::lock_guard lock(spareMutex_);
        ++spare_;
      }
      spareBack_.notify_all();
    }
  }

  // After its read: a folder whose subfolders are still to be opened keeps its descriptor
  // for them where a spare one is left, and closes it now where none is.
  void afterRead(FolderNode* node) {
    if (node->parent == nullptr || node->unopenedChildren.load(std::memory_order_acquire) <= 1) {
      return;
    }
    {
      const std::lock_guard lock(spareMutex_);
      if (spare_ > 0) {
        --spare_;
        node->holdsSpare = true;
        return;
      }
    }
    closeHeld(node);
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
      TreeWalk& walk;
      FolderNode* node;
      bool open = false;
      ~Held() {
        if (open) walk.dropOpenHold(node);
        release(node);
      }
    } held{*this, node};
    WalkerFigures& figures = figures_[walker];
    if (!enter(node, figures)) return;
    held.open = true;
    readEntries(walker, node, buffer, repeated, figures);
    afterRead(node);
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
      fd = openWaitingForADescriptor(node);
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
      node->fd = -1;
      return false;
    }
    node->device = static_cast<std::uint64_t>(status.st_dev);
    node->inode = static_cast<std::uint64_t>(status.st_ino);
    if (parent == nullptr) rootDevice_ = node->device;
    if (!worthEntering(node)) {
      systemCalls().closeDescriptor(fd);
      node->fd = -1;
      return false;
    }
    return true;
  }

  // Opens the folder; where the process is out of descriptors while folders of the walk
  // hold spare ones, waits for one of those to close, and tries again.
  int openWaitingForADescriptor(FolderNode* node) {
    for (;;) {
      const int fd = openFolder(node);
      if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
      const int error = errno;
      std::unique_lock lock(spareMutex_);
      if (spare_ >= plan_.spare) {  // none held: the system truly refuses
        errno = error;
        return -1;
      }
      const std::int64_t before = spare_;
      spareBack_.wait_for(lock, std::chrono::milliseconds(20), [&] { return spare_ > before; });
    }
  }

  static int openFlags(const FolderNode* node, bool onTheWay) {
    const int follow = node->throughLink ? 0 : O_NOFOLLOW;
    return (onTheWay ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC | follow;
  }

  // Opens the folder through its folder's descriptor, or where that has been closed,
  // through the nearest open folder above (the root's, at the last), name by name.
  int openFolder(FolderNode* node) {
    std::vector<FolderNode*> below;  // on the way down, the nearest open one's first
    FolderNode* from = node->parent;
    std::shared_lock lock(from->fdLock);
    while (from->fd < 0) {
      lock.unlock();
      below.push_back(from);
      from = from->parent;
      lock = std::shared_lock(from->fdLock);
    }
    if (below.empty()) {
      return retryingInterrupted(
          [&] { return systemCalls().openAt(from->fd, node->name(), openFlags(node, false)); });
    }
    FolderNode* next = below.back();
    int at = retryingInterrupted(
        [&] { return systemCalls().openAt(from->fd, next->name(), openFlags(next, true)); });
    lock.unlock();
    below.pop_back();
    while (at >= 0 && !below.empty()) {
      next = below.back();
      const int deeper = retryingInterrupted(
          [&] { return systemCalls().openAt(at, next->name(), openFlags(next, true)); });
      closeKeepingErrno(at);
      at = deeper;
      below.pop_back();
    }
    if (at < 0) return -1;
    const int fd = retryingInterrupted(
        [&] { return systemCalls().openAt(at, node->name(), openFlags(node, false)); });
    closeKeepingErrno(at);
    return fd;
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
    DirectoryRecords records(fd, buffer, readBufferSize);
    DirectoryRecord record;
    while (records.next(record)) {
      if (repeated.firstTime(record.name)) {
        entryFound(walker, node, counter, record.name, record.type, figures);
      }
    }
    if (records.failed()) {
      // What was read until then is counted; the folder still counts as not read.
      notRead(node, errno, figures);
      return;
    }
    ++figures.foldersRead;
  }

  void entryFound(unsigned walker, FolderNode* node, EntryCounter& counter, const char* name,
                  unsigned char type, WalkerFigures& figures) {
    const std::string_view nameView(name);
    if (!options_.notOpened.empty() && notToBeOpened(node, nameView)) return;
    const int fd = node->fd;
    struct stat status;
    const TypedEntry entry = typeOfEntry(fd, name, type, options_.followLinks, status);
    if (entry.type == EntryType::Gone || entry.type == EntryType::Unknown) {
      statusMissing(node, counter, nameView, errno, figures);
      return;
    }
    if (entry.type == EntryType::Folder) {
      addSubfolder(walker, node, nameView, entry.throughLink);
      return;
    }
    // The file a link leads to, which a name of its own may count too: its sizes count
    // once, as for any file with several names.
    if (entry.throughLink && status.st_nlink < 2) status.st_nlink = 2;
    if (options_.withStatus && !entry.haveStatus) {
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
  const DescriptorPlan plan_;
  WorkStealingQueues<FolderNode*> queues_;
  std::vector<WalkerFigures> figures_;
  std::mutex spareMutex_;
  std::condition_variable spareBack_;
  std::int64_t spare_;  // spare descriptors not held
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
