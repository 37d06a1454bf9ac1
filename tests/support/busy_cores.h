// SPDX-License-Identifier: MIT
// A machine that is busy where the test runs: the test keeps to the first
// cores it may use, and busy loops compete there with it and with every
// program it starts meanwhile.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <vector>

class BusyCores {
 public:
  // Narrows this process to the first cores of those it may use, at most
  // cores of them, and starts loops_per_core busy loops for each; throws
  // std::runtime_error when it cannot.
  BusyCores(int cores, int loops_per_core);
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  // Ends the loops and gives the process its cores back.
  ~BusyCores();

 private:
  void End();

  cpu_set_t allowed_{};
  std::vector<pid_t> loops_;
};
