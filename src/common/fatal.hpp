#pragma once
// The one way a run ends early. The place that detects a fatal condition
// prints its lines, then throws FatalError with the exit status; only main
// waits for the key and returns the status.
//
// A place that has no console at hand, or that detects what should never
// happen, raises the error with its text unprinted (fatal_unprinted): main
// then prints that text, on standard output and on standard error, so that
// no run ends without a word. The error knows which of the two it is, so
// the lines of the places that print their own are never printed twice.
#include <stdexcept>
#include <string>

#include "common/console.hpp"

namespace gridelle {

class FatalError : public std::runtime_error {
 public:
  // `what` names the condition; `printed`: the place that detected it has
  // printed its lines (otherwise `what` is the text for the user, which
  // main prints).
  explicit FatalError(int status, const std::string& what = "fatal condition", bool printed = true)
      : std::runtime_error(what), status_(status), printed_(printed) {}
  int status() const noexcept { return status_; }
  bool printed() const noexcept { return printed_; }

 private:
  int status_;
  bool printed_;
};

// The condition's lines are printed: `what` only names it.
[[noreturn]] inline void fatal(int status, const std::string& what = "fatal condition") {
  throw FatalError(status, what);
}

// Nothing is printed yet: `text` is what the user reads (main prints it).
[[noreturn]] inline void fatal_unprinted(int status, const std::string& text) {
  throw FatalError(status, text, false);
}

// What main does with a FatalError that reaches it: the text of an error
// raised unprinted, on both streams (with a line end), then the pause after
// an error. Returns the exit status.
inline int end_after_fatal_error(Console& con, const FatalError& e) {
  if (!e.printed()) {
    std::string text = e.what();
    if (text.empty() || text.back() != '\n') text += '\n';
    con.error(text);
  }
  con.wait_after_error();
  return e.status();
}

}  // namespace gridelle
