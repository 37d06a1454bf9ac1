// SPDX-License-Identifier: MIT
// Work handed to worker threads, a few at a time, whose results are taken in
// the order it was handed out: the encoders' frames, written in order as they
// are done.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform_error.h"

namespace platform {

// Each job carries a note of the caller's (a frame's start, say) that can be
// read while the job runs.
//
// A worker is started when a job finds all others busy, up to Workers(), and
// lives as long as the work: a thread made for every job would get whichever
// of the allocator's arenas is free as it starts and, over a long run,
// whenever the jobs overlap, more of them, each keeping the memory its peak
// left in it. A set of threads that only grows to a bound keeps a set of
// arenas that does, and work that keeps up with few threads uses few.
template <typename Result, typename Note = int>
class OrderedWork {
 public:
  // part names the work in error lines, such as "--record: GIF".
  explicit OrderedWork(std::string part)
      : part_(std::move(part)),
        workers_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MostWorkers)) {}
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  // Jobs not yet begun are dropped; those running are waited for.
  ~OrderedWork() { Stop(); }

  // How many jobs are meant to run at once.
  size_t Workers() const { return workers_; }
  size_t Size() const { return jobs_.size(); }
  bool Empty() const { return jobs_.empty(); }
  // The note of the job handed out index-th of those not yet taken.
  const Note& NoteAt(size_t index) const { return jobs_[index].second; }

  // Hands job to the next free worker. Throws OutputError naming the part
  // when there is none and no thread can be started; with some, they go on.
  template <typename Job>
  void Start(Job job, Note note = {}) {
    std::packaged_task<Result()> task(std::move(job));
    std::future<Result> result = task.get_future();
    {
      const std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(task));
      if (waiting_.size() > idle_ && threads_.size() < workers_) {
        try {
          threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error& error) {
          if (threads_.empty()) {
            waiting_.clear();
            throw OutputError(part_ + ": cannot start a worker thread: " + error.code().message());
          }
        }
      }
    }
    jobs_.emplace_back(std::move(result), std::move(note));
    wake_.notify_one();
  }

  // Waits for the oldest job and takes its result; a job that ran out of
  // memory is a PlatformError naming the part.
  Result TakeOldest() {
    std::future<Result> oldest = std::move(jobs_.front().first);
    jobs_.pop_front();
    try {
      return oldest.get();
    } catch (const std::bad_alloc&) {
      throw OutputError(part_ + ": out of memory");
    }
  }

 private:
  static constexpr size_t MostWorkers = 8;

  void Work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      --idle_;
      if (stopping_) {
        return;
      }
      std::packaged_task<Result()> task = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      waiting_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  const std::string part_;
  const size_t workers_;
  std::deque<std::pair<std::future<Result>, Note>> jobs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Result()>> waiting_;  // handed out, not yet begun
  size_t idle_ = 0;                                   // workers waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
