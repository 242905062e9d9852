#include "driver/progress.hpp"

#include <string>

namespace gridelle {

namespace {

std::string clock_text(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  if (s < 60) return format("%llds", s);
  if (s < 3600) return format("%lldm%02llds", s / 60, s % 60);
  return format("%lldh%02lldm", s / 3600, (s % 3600) / 60);
}

}  // namespace

void Progress::show(double elapsed, long long done, long long total) {
  if (!con_.terminal() || elapsed < kShowAfterSeconds) return;
  // At most about two updates a second.
  if (last_shown_ >= 0 && elapsed - last_shown_ < 0.5 && done < total) return;
  last_shown_ = elapsed;
  std::string line = "Elapsed: " + clock_text(elapsed);
  if (done > 0 && done < total) {
    const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
    line += "   estimated time left: " + clock_text(left);
  }
  con_.gotoxy(0, 14);
  // The rest of the line goes: the last line is shorter than the ones
  // before it (no time left).
  con_.print(line);
  con_.erase_line_end();
  con_.flush();
}

namespace {

// The columns of the counters on a terminal, where the totals are shown.
constexpr int kTerminalRepColumn = 9;
constexpr int kTerminalLocusLabel = 32;
constexpr int kTerminalLocusColumn = 39;

}  // namespace

void print_counter_header(Console& con) {
  con.gotoxy(0, 13);
  if (con.terminal()) {
    con.print("Dataset:");
    con.gotoxy(kTerminalLocusLabel, 13);
    con.print("Locus:");
  } else {
    con.print("Dataset:          Locus:");
  }
}

void print_data_set_counter(Console& con, int rep, int data_set_count) {
  if (con.terminal()) {
    std::string text = format("%d/%d", rep, data_set_count);
    const std::size_t width = kTerminalLocusLabel - kTerminalRepColumn - 1;
    if (text.size() < width) text.resize(width, ' ');
    con.gotoxy(kTerminalRepColumn, 13);
    con.print(text);
  } else {
    con.gotoxy(8, 13);
    con.printf("%d   ", rep);
  }
}

void print_locus_counter(Console& con, int locus, int n_locus) {
  if (con.terminal()) {
    con.gotoxy(kTerminalLocusColumn, 13);
    con.printf("%d/%d", locus, n_locus);
    con.erase_line_end();
  } else {
    con.gotoxy(25, 13);
    con.printf("%d   ", locus);
  }
}

}  // namespace gridelle
