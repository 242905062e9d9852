#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a run. The handler only records the
// signal; the data-set loops read it between loci and between data sets,
// and the genealogy reads it every kInterruptCheckGenerations generations
// of a locus, so that a locus of millions of generations does not hold the
// run. The data set in progress is dropped and the run ends with the files
// of the data sets completed, saying how to resume. A second signal ends
// the process at once (the handler is reset to the default after the
// first).
namespace gridelle {

// Installs the handler for SIGINT and SIGTERM. Called by main only: a run
// made inside another program (the tests, the benchmark) never sees a
// signal recorded.
void install_interrupt_handler();

// The signal received (SIGINT or SIGTERM), or 0: one relaxed atomic load,
// cheap enough for the genealogy's loops.
int interrupt_signal();

// The genealogy reads the signal at the generations that are multiples of
// this (a power of two): a few microseconds of a run apart at most, and
// nothing the loops would notice.
inline constexpr int kInterruptCheckGenerations = 4096;
inline bool interrupt_check_due(int generation) {
  return (generation & (kInterruptCheckGenerations - 1)) == 0;
}

// Exit status of a run stopped by `signal`: 128 + the signal number, as
// shells report a process ended by it (130 for SIGINT, 143 for SIGTERM).
inline int interrupt_status(int signal) { return 128 + signal; }

// The signal's name for the messages ("SIGINT", "SIGTERM").
const char* interrupt_name(int signal);

}  // namespace gridelle
