#pragma once
// The console the program writes to: standard output and error, and standard
// input for the pauses. On a terminal the screen is cleared and the cursor
// placed with ANSI escape sequences; otherwise no escape sequence is written
// and only the texts appear, in their order.
#include <cstdarg>
#include <iosfwd>
#include <string>
#include <string_view>

namespace gridelle {

class Console {
 public:
  // `terminal` turns the escape sequences on.
  Console(std::ostream& out, std::ostream& err, std::istream& in, bool terminal);

  // The process's own streams; escape sequences only when stdout is a tty.
  static Console& standard();

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  void print(std::string_view text);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void eprint(std::string_view text);
  // Errors and warnings: on standard output, in their place among the other
  // texts, and on standard error, which batch logs often keep alone.
  void error(std::string_view text);
  void errorf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Cursor to column x, row y (0-based).
  void gotoxy(int x, int y);
  // Erases the rest of the cursor's line (terminal only).
  void erase_line_end();
  void clear();
  // Flushes standard output and, on a terminal, discards pending key presses.
  void flush();
  // Waits for ENTER: reads standard input up to and including a line end
  // (what was typed before it goes with it); end of input returns at once.
  void wait_key();
  // The pause after a fatal condition: when standard input is a terminal,
  // says first that ENTER closes the window (redirected input gets no
  // prompt, so logs end with the error lines).
  void wait_after_error();
  // The pause after a start-up warning, so that it can be read before the
  // screen is cleared: a prompt, then ENTER, when standard input is a
  // terminal; nothing at all otherwise (no prompt, no input read).
  void pause_after_warning();

  bool terminal() const { return terminal_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::istream& in_;
  bool terminal_;
  bool interactive_;  // standard input is the process's own terminal
};

// printf-style formatting into a string (C locale number formats).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

}  // namespace gridelle
