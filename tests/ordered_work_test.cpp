// SPDX-License-Identifier: MIT
// The encoders' worker threads: results taken in the order the work was
// handed out whatever order it finishes in, a set of threads that never grows
// past Workers() however long the work goes on, and a job that runs out of
// memory told by the part's name.
#include "platform/record/ordered_work.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_error.h"

namespace {

using platform::OrderedWork;

// Jobs that each wait until the test lets them finish, so the order they
// finish in is the test's.
class Gate {
 public:
  void Open(int job) {
    {
      const std::lock_guard lock(mutex_);
      open_.insert(job);
    }
    opened_.notify_all();
  }
  void WaitFor(int job) {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_.contains(job); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::set<int> open_;
};

struct FinishOrder {
  std::string name;
  std::vector<int> order;  // the jobs, as they are let finish
};

void PrintTo(const FinishOrder& finish, std::ostream* out) {
  *out << finish.name;
}

class OrderedWorkTest : public testing::TestWithParam<FinishOrder> {};

TEST_P(OrderedWorkTest, ResultsComeInTheOrderHandedOut) {
  const FinishOrder& finish = GetParam();
  OrderedWork<int, int> work("test");
  Gate gate;
  const int jobs = static_cast<int>(finish.order.size());
  // A job can only finish once a worker has it: all must run at once.
  if (jobs > static_cast<int>(work.Workers())) {
    GTEST_SKIP() << "fewer workers here than the case needs";
  }
  for (int job = 0; job < jobs; ++job) {
    work.Start(
        [&gate, job] {
          gate.WaitFor(job);
          return job * 10;
        },
        job);
  }
  for (const int job : finish.order) {
    gate.Open(job);
  }
  for (int job = 0; job < jobs; ++job) {
    EXPECT_EQ(work.NoteAt(0), job);
    EXPECT_EQ(work.TakeOldest(), job * 10);
  }
  EXPECT_TRUE(work.Empty());
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderedWorkTest,
                         testing::Values(FinishOrder{"InOrder", {0, 1, 2}},
                                         FinishOrder{"Reversed", {2, 1, 0}},
                                         FinishOrder{"MiddleFirst", {1, 2, 0}}),
                         [](const testing::TestParamInfo<FinishOrder>& info) {
                           return info.param.name;
                         });

// A long run hands out thousands of jobs, a few at a time as the recorders
// do: they all run on the same few threads (each keeps the allocator's arena
// it was given, so memory settles), never more than Workers().
TEST(OrderedWork, ALongRunUsesNoMoreThreadsThanWorkers) {
  constexpr int Jobs = 2000;
  OrderedWork<std::thread::id> work("test");
  std::set<std::thread::id> threads;
  for (int job = 0; job < Jobs; ++job) {
    work.Start([] { return std::this_thread::get_id(); });
    if (work.Size() > work.Workers()) {
      threads.insert(work.TakeOldest());
    }
  }
  while (!work.Empty()) {
    threads.insert(work.TakeOldest());
  }
  EXPECT_LE(threads.size(), work.Workers());
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(OrderedWork, AJobOutOfMemoryIsToldByThePartsName) {
  OrderedWork<int> work("--record: GIF");
  work.Start([]() -> int { throw std::bad_alloc(); });
  try {
    work.TakeOldest();
    FAIL() << "no error";
  } catch (const platform::OutputError& error) {
    EXPECT_STREQ(error.what(), "--record: GIF: out of memory");
  }
}

}  // namespace
