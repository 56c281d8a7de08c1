// SPDX-License-Identifier: MIT
#include "tools/report/files0_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/text/utf8_lower_casing.h"

namespace tallyrix::report {

namespace {

// Counts one path, looked up where `withSizes`.
void countPath(std::string_view path, bool withSizes, stats::CensusTally& tally,
               const ListingProblem& problem) {
  if (!withSizes) {
    tally.countName(path);  // the key is that of the part after the last "/"
    return;
  }
  const std::string terminated(path);
  struct stat status;
  if (lstat(terminated.c_str(), &status) != 0) {
    problem(terminated, errno);
    tally.countName(path);
    return;
  }
  const stats::FileSizes sizes{static_cast<std::uint64_t>(status.st_size),
                               static_cast<std::uint64_t>(status.st_blocks) * 512};
  if (status.st_nlink > 1 && !S_ISDIR(status.st_mode)) {
    tally.countLinkedName(
        path, sizes,
        {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
  } else {
    tally.countName(path, sizes);
  }
}

// The paths looked up on several threads: the reader hands them on in batches, a few
// batches at most waiting, so that memory stays bounded however long the listing; each
// looker counts into its own tally, and the tallies are added up at the end, which gives
// the figures of one tally whatever the order (a file with several names keeps its least
// key).
class Lookers {
 public:
  Lookers(unsigned count, const ListingProblem& problem) : problem_(problem) {
    tallies_.reserve(count);
    for (unsigned i = 0; i < count; ++i) tallies_.emplace_back(platform::utf8LowerCasing());
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, i] { lookUp(tallies_[i]); });
  }

  ~Lookers() { stop(); }

  void add(std::string_view path) {
    batch_.append(path);
    batch_ += '\0';
    if (batch_.size() >= batchBytes) handOn();
  }

  // Waits for every path to be counted, and adds the lookers' tallies to `tally`.
  void finish(stats::CensusTally& tally) {
    if (!batch_.empty()) handOn();
    stop();
    if (failure_) std::rethrow_exception(failure_);
    for (const stats::CensusTally& counted : tallies_) tally.mergeFrom(counted);
  }

 private:
  static constexpr std::size_t batchBytes = 1 << 16;

  void handOn() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return waiting_.size() < 2 * threads_.size(); });
    waiting_.push_back(std::move(batch_));
    batch_.clear();
    ready_.notify_one();
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  void lookUp(stats::CensusTally& tally) {
    const ListingProblem told = [this](const std::string& path, int error) {
      std::lock_guard<std::mutex> lock(problemMutex_);
      problem_(path, error);
    };
    for (;;) {
      std::string batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return done_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        batch = std::move(waiting_.front());
        waiting_.pop_front();
        room_.notify_one();
      }
      try {
        for (std::size_t at = 0; at < batch.size();) {
          const std::size_t nul = batch.find('\0', at);
          countPath(std::string_view(batch).substr(at, nul - at), true, tally, told);
          at = nul + 1;
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
  }

  const ListingProblem& problem_;
  std::vector<stats::CensusTally> tallies_;
  std::vector<std::thread> threads_;
  std::string batch_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> waiting_;
  bool done_ = false;
  std::exception_ptr failure_;
  std::mutex problemMutex_;
};

}  // namespace

void tallyFiles0(int fd, bool withSizes, unsigned lookers, stats::CensusTally& tally,
                 const ListingProblem& problem) {
  // From a pipe, a larger buffer lets the writer (find) run on without waiting for each
  // read, and reads take more than a page; where the pipe cannot grow (a lower limit), it
  // is read as it is.
  struct stat status;
  const bool fromPipe = fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
  if (fromPipe) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  std::optional<Lookers> lookingUp;
  if (withSizes && lookers > 1) lookingUp.emplace(lookers, problem);
  const auto take = [&](std::string_view path) {
    if (path.empty()) return;  // two NULs in a row name nothing
    if (lookingUp) {
      lookingUp->add(path);
    } else {
      countPath(path, withSizes, tally, problem);
    }
  };
  std::vector<char> buffer(1 << 20);
  std::string path;  // a path cut by the end of a read, until its NUL comes
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ListingError(std::strerror(errno));
    }
    if (got == 0) break;
    // A short read from a pipe means the reader has caught up with the writer: waiting a
    // moment lets the pipe fill, so that the writer's writes seldom have a reader to wake,
    // which costs it more than the write. A writer faster than that fills whole reads.
    if (fromPipe && static_cast<std::size_t>(got) < buffer.size() / 4) {
      const timespec moment{0, 1000000};
      nanosleep(&moment, nullptr);
    }
    const char* at = buffer.data();
    const char* const end = at + got;
    while (at < end) {
      const char* nul =
          static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
      if (nul == nullptr) {
        path.append(at, end);
        break;
      }
      if (path.empty()) {
        take(std::string_view(at, static_cast<std::size_t>(nul - at)));  // where it lies
      } else {
        path.append(at, nul);
        take(path);
        path.clear();
      }
      at = nul + 1;
    }
  }
  take(path);  // the last, without its NUL
  if (lookingUp) lookingUp->finish(tally);
}

}  // namespace tallyrix::report
