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
  con_.print(line + "        ");
  con_.flush();
}

}  // namespace gridelle
