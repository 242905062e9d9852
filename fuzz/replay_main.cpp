// A driver for the fuzz targets that needs no libFuzzer: any compiler builds
// a target with it (the test suite does, with the compiler of the build).
//
//   <target>_replay [-seconds=S] [-seed=N] [-dict=FILE] [-crash=FILE] PATH...
//
// Every file of the PATHs (a file, or a directory and the files in it) is
// given to the target once, in name order; then, for S seconds (0 by
// default), inputs made by mutating them at random: bytes flipped, set,
// inserted, erased or repeated, dictionary words put in, two inputs spliced.
// Nothing guides the mutations (no coverage), so they find the faults near
// the corpus, not deep ones: `make fuzz` runs libFuzzer for that. A crash
// ends the driver with the target's signal; the input that made it is
// written to the crash file first (crash-<target> in the working directory
// by default), and its name printed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef GRIDELLE_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// What a crash handler may read: the input being run, and where it goes.
// Set before every run and read only by the handler.
struct Current {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  char crash_file[4096] = {};
};
Current& current() {
  static Current c;
  return c;
}

void save_current_input() {
  const Current& c = current();
  const int fd = ::open(c.crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  for (std::size_t done = 0; done < c.size;) {
    const ssize_t n = ::write(fd, c.data + done, c.size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const char said[] = "\nreplay: the input that failed is in ";
  (void)!::write(2, said, sizeof said - 1);
  (void)!::write(2, c.crash_file, std::strlen(c.crash_file));
  (void)!::write(2, "\n", 1);
}

void on_crash(int sig) {
  save_current_input();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void run(const Bytes& input) {
  current().data = input.data();
  current().size = input.size();
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

Bytes read_bytes(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The words of a libFuzzer dictionary: one "quoted" word a line, with \\,
// \" and \xNN escapes; other lines are skipped.
std::vector<Bytes> read_dictionary(const fs::path& file) {
  std::vector<Bytes> words;
  std::ifstream f(file);
  for (std::string line; std::getline(f, line);) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes w;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close) {
        w.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
        i += 3;
      } else if (line[i] == '\\' && i + 1 < close) {
        w.push_back(static_cast<std::uint8_t>(line[++i]));
      } else {
        w.push_back(static_cast<std::uint8_t>(line[i]));
      }
    }
    if (!w.empty()) words.push_back(std::move(w));
  }
  return words;
}

class Mutator {
 public:
  Mutator(std::uint64_t seed, const std::vector<Bytes>& corpus, const std::vector<Bytes>& dictionary)
      : g_(seed), corpus_(corpus), dictionary_(dictionary) {}

  Bytes next() {
    Bytes b = corpus_[below(corpus_.size())];
    const std::size_t steps = 1 + below(8);
    for (std::size_t i = 0; i < steps; ++i) mutate(b);
    return b;
  }

 private:
  std::mt19937_64 g_;
  const std::vector<Bytes>& corpus_;
  const std::vector<Bytes>& dictionary_;

  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(g_() % n); }
  std::uint8_t byte() {
    // Mostly the characters of text files, sometimes any byte.
    static const char kText[] = " \t\n\r=()+-*/.,;%#[]0123456789eE_aAzZ";
    return below(4) == 0 ? static_cast<std::uint8_t>(g_())
                         : static_cast<std::uint8_t>(kText[below(sizeof kText - 1)]);
  }
  void insert(Bytes& b, std::size_t at, const Bytes& w, std::size_t times) {
    for (std::size_t t = 0; t < times && b.size() < (1u << 20); ++t)
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), w.begin(), w.end());
  }

  void mutate(Bytes& b) {
    const std::size_t at = below(b.size() + 1);
    switch (below(8)) {
      case 0:
        if (at < b.size()) b[at] ^= static_cast<std::uint8_t>(1u << below(8));
        break;
      case 1:
        if (at < b.size()) b[at] = byte();
        break;
      case 2: insert(b, at, Bytes{byte()}, 1 + below(4)); break;
      case 3:
        if (at < b.size())
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + below(16))));
        break;
      case 4: {
        // A piece repeated: long words, deep nesting, many lines.
        if (at >= b.size()) break;
        const Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + below(8))));
        insert(b, at, piece, below(3) == 0 ? 1 + below(2000) : 1 + below(8));
        break;
      }
      case 5:
      case 6:
        if (!dictionary_.empty())
          insert(b, at, dictionary_[below(dictionary_.size())], 1);
        else if (at < b.size())
          b[at] = byte();
        break;
      default: {
        // The head of this input and the tail of another.
        const Bytes& other = corpus_[below(corpus_.size())];
        const std::size_t from = below(other.size() + 1);
        b.resize(at);
        b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  double seconds = 0;
  std::uint64_t seed = 1;
  std::vector<Bytes> dictionary;
  std::string target = fs::path(argv[0]).filename().string();
  std::string crash_file = "crash-" + target;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-seconds=", 0) == 0)
      seconds = std::atof(a.c_str() + 9);
    else if (a.rfind("-seed=", 0) == 0)
      seed = std::strtoull(a.c_str() + 6, nullptr, 10);
    else if (a.rfind("-dict=", 0) == 0)
      dictionary = read_dictionary(a.substr(6));
    else if (a.rfind("-crash=", 0) == 0)
      crash_file = a.substr(7);
    else if (fs::is_directory(a)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& e : fs::directory_iterator(a))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.emplace_back(a);
    }
  }
  crash_file = fs::absolute(crash_file).string();
  std::snprintf(current().crash_file, sizeof current().crash_file, "%s", crash_file.c_str());
  for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
#ifdef GRIDELLE_SANITIZED
    // The sanitizers report these themselves (and call the death callback).
    if (sig != SIGABRT) continue;
#endif
    ::signal(sig, on_crash);
  }
#ifdef GRIDELLE_SANITIZED
  __sanitizer_set_death_callback(save_current_input);
#endif

  std::vector<Bytes> corpus;
  for (const fs::path& p : inputs) {
    corpus.push_back(read_bytes(p));
    run(corpus.back());
  }
  if (corpus.empty()) corpus.emplace_back();
  std::printf("%s: %zu inputs replayed\n", target.c_str(), inputs.size());
  if (seconds > 0) {
    Mutator m(seed, corpus, dictionary);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
      run(m.next());
      ++runs;
    }
    std::printf("%s: %lld mutated inputs in %g s (seed %llu)\n", target.c_str(), runs, seconds,
                static_cast<unsigned long long>(seed));
  }
  return 0;
}
