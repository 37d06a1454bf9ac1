// SPDX-License-Identifier: MIT
#include "support/busy_cores.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

// Loads a few cores with forked children that spin until they are killed. The constructor saves
// the process's affinity mask before narrowing it, and forks only afterwards because children
// inherit the narrowed mask. End kills and reaps them, then restores the saved mask.
BusyCores::BusyCores(int cores, int loops_per_core) {
  if (sched_getaffinity(0, sizeof(allowed_), &allowed_) != 0) {
    throw std::runtime_error("cannot read the cores this process may use");
  }
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&narrowed) < cores; ++cpu) {
    if (CPU_ISSET(cpu, &allowed_)) {
      CPU_SET(cpu, &narrowed);
    }
  }
  if (sched_setaffinity(0, sizeof(narrowed), &narrowed) != 0) {
    throw std::runtime_error("cannot keep this process to its first cores");
  }
  const pid_t parent = getpid();
  for (int i = 0; i < CPU_COUNT(&narrowed) * loops_per_core; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The loop ends with the test, also when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no death signal would come, so the child
      // checks for that itself.
      if (getppid() != parent) {
        _exit(0);
      }
      // volatile keeps the compiler from dropping the counting.
      volatile unsigned long spins = 0;
      for (;;) {
        spins = spins + 1;
      }
    }
    if (pid < 0) {
      // A destructor does not run for a constructor that throws, so the loops already started are
      // ended here.
      End();
      throw std::runtime_error("cannot start a busy loop");
    }
    loops_.push_back(pid);
  }
}

BusyCores::~BusyCores() {
  End();
}

void BusyCores::End() {
  for (const pid_t pid : loops_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  loops_.clear();
  sched_setaffinity(0, sizeof(allowed_), &allowed_);
}
