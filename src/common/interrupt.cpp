#include "common/interrupt.hpp"

#include <signal.h>

#include <csignal>

namespace gridelle {

namespace {

// The one mutable variable of static storage in the program: a signal
// handler can hand its news to the run only through such a variable, and a
// flag of type volatile std::sig_atomic_t is all it may safely write.
volatile std::sig_atomic_t received_signal = 0;

extern "C" void record_signal(int signal) { received_signal = signal; }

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

int interrupt_signal() { return static_cast<int>(received_signal); }

const char* interrupt_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "a signal";
}

}  // namespace gridelle
