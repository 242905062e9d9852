#pragma once
// Elapsed time and an estimate of the time left, on row 14 of a terminal,
// below the data-set and locus counters. Nothing is written when standard
// output is not a terminal, and nothing before a run has lasted a few
// seconds.
#include <chrono>

#include "common/console.hpp"

namespace gridelle {

// The counters of row 13. Written to a file or a pipe they keep the texts
// the console has always had ("Dataset:", ten blanks, "Locus:", each number
// followed by three blanks); a terminal shows the totals too
// ("Dataset: 113/300 ... Locus: 4/10"), each in a field of its own.
void print_counter_header(Console& con);
void print_data_set_counter(Console& con, int rep, int data_set_count);
void print_locus_counter(Console& con, int locus, int n_locus);

class Progress {
 public:
  static constexpr double kShowAfterSeconds = 3.0;

  explicit Progress(Console& con) : con_(con), start_(std::chrono::steady_clock::now()) {}

  // `done` loci out of `total` are finished.
  void update(long long done, long long total) {
    if (!con_.terminal()) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    show(elapsed.count(), done, total);
  }

  // The line for a given elapsed time (seconds).
  void show(double elapsed, long long done, long long total);

 private:
  Console& con_;
  std::chrono::steady_clock::time_point start_;
  double last_shown_ = -1;
};

}  // namespace gridelle
