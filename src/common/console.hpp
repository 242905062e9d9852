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

  // Cursor to column x, row y (0-based).
  void gotoxy(int x, int y);
  void clear();
  // Flushes standard output and, on a terminal, discards pending key presses.
  void flush();
  // Waits for one character of standard input; end of input returns at once.
  void wait_key();

  bool terminal() const { return terminal_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::istream& in_;
  bool terminal_;
};

// printf-style formatting into a string (C locale number formats).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

}  // namespace gridelle
