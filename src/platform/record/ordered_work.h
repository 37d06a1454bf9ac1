// SPDX-License-Identifier: MIT
// Work handed to worker threads, a few at a time, whose results are taken in
// the order it was handed out: the encoders' frames, written in order as they
// are done.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <future>
#include <thread>
#include <utility>

namespace platform {

// Each job carries a note of the caller's (a frame's start, say) that can be
// read while the job runs.
template <typename Result, typename Note = int>
class OrderedWork {
 public:
  OrderedWork()
      : workers_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MostWorkers)) {}
  // Jobs still running are waited for by their futures.
  ~OrderedWork() = default;

  // How many jobs are meant to run at once.
  size_t Workers() const { return workers_; }
  size_t Size() const { return jobs_.size(); }
  bool Empty() const { return jobs_.empty(); }
  // The note of the job handed out index-th of those not yet taken.
  const Note& NoteAt(size_t index) const { return jobs_[index].second; }

  // Starts job on a thread of its own.
  template <typename Job>
  void Start(Job job, Note note = {}) {
    jobs_.emplace_back(std::async(std::launch::async, std::move(job)), std::move(note));
  }

  // Waits for the oldest job and takes its result.
  Result TakeOldest() {
    Result result = jobs_.front().first.get();
    jobs_.pop_front();
    return result;
  }

 private:
  static constexpr size_t MostWorkers = 8;

  const size_t workers_;
  std::deque<std::pair<std::future<Result>, Note>> jobs_;
};

}  // namespace platform
