#include "common/console.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <vector>

namespace gridelle {

Console::Console(std::ostream& out, std::ostream& err, std::istream& in, bool terminal)
    : out_(out),
      err_(err),
      in_(in),
      terminal_(terminal),
      interactive_(&in == &std::cin && isatty(STDIN_FILENO) != 0) {}

Console& Console::standard() {
  static Console console(std::cout, std::cerr, std::cin, isatty(STDOUT_FILENO) != 0);
  return console;
}

void Console::print(std::string_view text) { out_ << text; }

void Console::printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  out_ << vformat(fmt, args);
  va_end(args);
}

void Console::eprint(std::string_view text) { err_ << text; }

void Console::error(std::string_view text) {
  out_ << text;
  err_ << text;
}

void Console::errorf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  error(vformat(fmt, args));
  va_end(args);
}

void Console::gotoxy(int x, int y) {
  if (terminal_) out_ << "\x1b[" << (y + 1) << ';' << (x + 1) << 'H';
}

void Console::erase_line_end() {
  if (terminal_) out_ << "\x1b[K";
}

void Console::clear() {
  if (terminal_) out_ << "\x1b[2J\x1b[H" << std::flush;
}

void Console::flush() {
  out_.flush();
  if (terminal_ && &in_ == &std::cin && isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

void Console::wait_key() {
  out_.flush();
  err_.flush();
  if (in_.good()) in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

void Console::wait_after_error() {
  if (interactive_) out_ << "\n...Press ENTER to close the window...";
  wait_key();
}

void Console::pause_after_warning() {
  if (!interactive_) return;
  out_ << "Press ENTER to continue....\n";
  wait_key();
}

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = vformat(fmt, args);
  va_end(args);
  return text;
}

}  // namespace gridelle
