// SPDX-License-Identifier: MIT
// The platform's worker threads: for everything that may wait on a file system (a dead
// network mount waits for ever), and for work that several cores share (keys and sort of
// a big folder, a walk of a folder tree).
//
// - `post` never waits for a worker: when every worker is busy, or hung in a system call
//   that never returns, another thread is started for the job. A hung call costs the one
//   thread it hangs and nothing else.
// - Each worker has a current directory of its own (unshare(CLONE_FS)): a job may chdir,
//   getcwd and open relative paths without moving the process's current directory, which
//   stays the file list's folder. A job finds it where an earlier job left it: set it
//   (fchdir) before using a relative path.
// - Workers are never joined: the process ends at once even while one is hung.
#pragma once

#include <cstddef>
#include <functional>

namespace tallyrix::platform::workers {

// Runs `job` on a worker thread, soon. An exception that leaves the job ends the process
// (as on any thread): catch inside the job, and hand results back yourself.
void post(std::function<void()> job);

// Calls `body(i)` once for each i in [0, count), spread over up to `threads` threads, the
// calling thread among them, and returns when every call has returned. Indexes are taken
// in increasing order, one at a time, by whichever thread is free: give each index a
// share of work worth a thread's start (a chunk of names, a subtree). The first exception
// a call throws is thrown here once all have returned; the indexes not yet taken are
// then skipped.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& body);

// The cores this process may run on (its affinity mask, so `taskset -c 0,1` gives 2).
unsigned cores();

// Whether the calling thread is one of the workers (with a current directory of its own).
bool onWorker();

}  // namespace tallyrix::platform::workers
