#include "common/interrupt.hpp"

#include <signal.h>

#include <atomic>

namespace gridelle {

namespace {

// The one mutable variable of static storage in the program: a signal
// handler can hand its news to the run only through such a variable. A
// lock-free atomic may be written by the handler and read by every thread
// of the run (the worker threads of independent data sets among them).
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void record_signal(int signal) { received_signal.store(signal, std::memory_order_relaxed); }

}  // namespace

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on; a second signal takes the default
  // action and ends the process at once.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int interrupt_signal() { return received_signal.load(std::memory_order_relaxed); }

const char* interrupt_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "a signal";
}

}  // namespace gridelle
