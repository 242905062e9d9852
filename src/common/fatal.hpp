#pragma once
// The one way a run ends early. The place that detects a fatal condition
// prints its lines, then throws FatalError with the exit status; only main
// waits for the key and returns the status.
#include <stdexcept>
#include <string>

namespace gridelle {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(int status, const std::string& what = "fatal condition")
      : std::runtime_error(what), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

[[noreturn]] inline void fatal(int status, const std::string& what = "fatal condition") {
  throw FatalError(status, what);
}

}  // namespace gridelle
