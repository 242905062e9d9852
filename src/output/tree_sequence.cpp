#include "output/tree_sequence.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "genealogy/phases.hpp"
#include "mutation/dna_sites.hpp"
#include "output/vcf.hpp"

#ifndef GRIDELLE_VERSION
#define GRIDELLE_VERSION "unknown"
#endif

namespace gridelle {

namespace {

std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }

// ---- kastore container ----------------------------------------------------

// Array types of the container, by their numeric codes.
enum class KasType : std::uint8_t { Int8 = 0, UInt8 = 1, Int32 = 4, UInt32 = 5, UInt64 = 7, Float64 = 9 };

std::uint64_t type_size(KasType t) {
  switch (t) {
    case KasType::Int8:
    case KasType::UInt8: return 1;
    case KasType::Int32:
    case KasType::UInt32: return 4;
    case KasType::UInt64:
    case KasType::Float64: return 8;
  }
  return 1;
}

constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kDescriptorSize = 64;
constexpr std::uint64_t kAlign = 8;

// Buffered little-endian output that hashes what it writes (two 64-bit
// mixes over 8-byte words), so that the file's UUID can follow its content.
class Sink {
 public:
  // The buffers filled are hashed and written by a thread of their own while
  // the next ones are filled (in the calling thread when no thread can be
  // had): the columns' values and the file's writing overlap.
  explicit Sink(std::ostream& out) : out_(out) {
    for (std::size_t i = 0; i < kBuffers; ++i) {
      pool_[i].resize(kBuffer);
      if (i > 0) free_.push_back(i);
    }
    try {
      writer_ = std::thread([this] { write_filled(); });
    } catch (const std::system_error&) {
      // No thread: each buffer is hashed and written when it is full.
    }
  }
  ~Sink() { finish(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void bytes(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      const std::size_t k = std::min(kBuffer - size_, n);
      std::memcpy(pool_[current_].data() + size_, c, k);
      size_ += k;
      c += k;
      n -= k;
      if (size_ == kBuffer) flush();
    }
  }
  template <class T>
  void put(T v) {
    static_assert(std::endian::native == std::endian::little, "the container is little-endian");
    // The buffer is flushed exactly when full, as by bytes(), so that the
    // digest sees the same blocks whichever way the bytes came.
    if (size_ + sizeof v < kBuffer) {
      std::memcpy(pool_[current_].data() + size_, &v, sizeof v);
      size_ += sizeof v;
      return;
    }
    bytes(&v, sizeof v);
  }
  void zeros(std::size_t n) {
    static constexpr std::array<char, 64> z{};
    while (n > 0) {
      const std::size_t k = std::min(n, z.size());
      bytes(z.data(), k);
      n -= k;
    }
  }
  // Bytes written so far (flushed or not).
  std::uint64_t position() const { return written_ + size_; }
  // Hands the bytes so far to the writing (hashed in 8-byte words from the
  // start of each buffer, the bytes after the last whole word one by one).
  void flush() {
    if (size_ == 0) return;
    written_ += size_;
    if (!writer_.joinable()) {
      write_buffer(current_, size_);
      size_ = 0;
      return;
    }
    std::unique_lock<std::mutex> lock(m_);
    filled_.push_back({current_, size_});
    changed_.notify_all();
    changed_.wait(lock, [this] { return !free_.empty(); });
    current_ = free_.back();
    free_.pop_back();
    size_ = 0;
  }
  std::array<std::uint64_t, 2> digest() {
    flush();
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return filled_.empty() && !busy_; });
    return {h1_, h2_};
  }
  // Everything handed to the writing is written; the thread ends.
  void finish() {
    flush();
    if (!writer_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;
  static constexpr std::size_t kBuffers = 4;
  struct Filled {
    std::size_t buffer, size;
  };
  void mix(std::uint64_t w) {
    h1_ = (h1_ ^ w) * 0x100000001B3ULL;
    h1_ ^= h1_ >> 29;
    h2_ = (h2_ + w + 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
    h2_ ^= h2_ >> 31;
  }
  void write_buffer(std::size_t b, std::size_t size) {
    const std::vector<char>& buf = pool_[b];
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, buf.data() + i, 8);
      mix(w);
    }
    for (; i < size; ++i) mix(static_cast<unsigned char>(buf[i]));
    out_.write(buf.data(), static_cast<std::streamsize>(size));
  }
  // The writing thread: the buffers in the order filled.
  void write_filled() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      changed_.wait(lock, [this] { return done_ || !filled_.empty(); });
      if (filled_.empty()) return;
      const Filled f = filled_.front();
      filled_.pop_front();
      busy_ = true;
      lock.unlock();
      write_buffer(f.buffer, f.size);
      lock.lock();
      busy_ = false;
      free_.push_back(f.buffer);
      changed_.notify_all();
    }
  }

  std::ostream& out_;
  std::array<std::vector<char>, kBuffers> pool_;
  std::size_t current_ = 0;  // the buffer being filled
  std::size_t size_ = 0;
  std::uint64_t written_ = 0;  // bytes handed to the writing
  // Shared with the writing thread, under m_ (the hashes are read once it
  // is idle).
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<Filled> filled_;
  std::vector<std::size_t> free_;
  bool busy_ = false;
  bool done_ = false;
  std::uint64_t h1_ = 0xCBF29CE484222325ULL;
  std::uint64_t h2_ = 0x94D049BB133111EBULL;
  std::thread writer_;
};

// Elements of one type gathered a few thousand at a time and handed to the
// sink in one piece: a loop that puts them one by one into the sink's bytes
// would reload the sink's state after every element.
template <class T>
class Staged {
 public:
  explicit Staged(Sink& sink) : sink_(sink) {}
  ~Staged() { flush(); }
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  void put(T v) {
    buf_[size_++] = v;
    if (size_ == kSize) flush();
  }
  void flush() {
    if (size_ > 0) sink_.bytes(buf_.data(), size_ * sizeof(T));
    size_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 2048;
  Sink& sink_;
  std::array<T, kSize> buf_;
  std::size_t size_ = 0;
};

// One array of the container: its key, type and length, and what writes its
// `count` elements.
struct Column {
  std::string key;
  KasType type;
  std::uint64_t count;
  std::function<void(Sink&)> fill;
};

// The container: header, descriptors, keys (sorted, packed), then the arrays
// in key order, each starting on an 8-byte boundary, the file ending with the
// last array.
void write_container(std::ostream& out, std::vector<Column>& cols) {
  std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.key < b.key; });
  const std::uint64_t n = cols.size();
  std::vector<std::uint64_t> key_start(n), array_start(n);
  std::uint64_t offset = kHeaderSize + n * kDescriptorSize;
  for (std::size_t j = 0; j < n; ++j) {
    key_start[j] = offset;
    offset += cols[j].key.size();
  }
  for (std::size_t j = 0; j < n; ++j) {
    offset = (offset + kAlign - 1) / kAlign * kAlign;
    array_start[j] = offset;
    offset += cols[j].count * type_size(cols[j].type);
  }
  const std::uint64_t file_size = offset;

  Sink sink(out);
  static constexpr unsigned char kMagic[8] = {0x89, 'K', 'A', 'S', '\r', '\n', 0x1A, '\n'};
  sink.bytes(kMagic, sizeof kMagic);
  sink.put<std::uint16_t>(1);  // format version 1.0
  sink.put<std::uint16_t>(0);
  sink.put<std::uint32_t>(static_cast<std::uint32_t>(n));
  sink.put<std::uint64_t>(file_size);
  sink.zeros(40);
  for (std::size_t j = 0; j < n; ++j) {
    sink.put<std::uint8_t>(static_cast<std::uint8_t>(cols[j].type));
    sink.zeros(7);
    sink.put<std::uint64_t>(key_start[j]);
    sink.put<std::uint64_t>(cols[j].key.size());
    sink.put<std::uint64_t>(array_start[j]);
    sink.put<std::uint64_t>(cols[j].count);
    sink.zeros(24);
  }
  for (const Column& c : cols) sink.bytes(c.key.data(), c.key.size());
  for (std::size_t j = 0; j < n; ++j) {
    sink.zeros(at(static_cast<std::int64_t>(array_start[j] - sink.position())));
    cols[j].fill(sink);
    if (sink.position() != array_start[j] + cols[j].count * type_size(cols[j].type))
      throw std::logic_error("tree sequence writer: array " + cols[j].key + " has the wrong length");
  }
  sink.flush();
}

std::string state_text(const Settings& s, int locus, int state) {
  if (traits_of(s.model_mut).states == StateRange::biallelic) return std::string(1, state == 1 ? vcf_ref(locus, 1) : vcf_alt(locus, 1));
  return std::to_string(state);
}

constexpr std::int64_t kMaxId = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void too_large() {
  throw std::length_error("tree sequence writer: more than 2^31 - 1 nodes, edges or mutations");
}

// A row of a ragged text column: its text appended, its length kept (the
// offsets are summed when the column is written).
void append_row(std::vector<char>& text, std::vector<std::uint8_t>& lengths, const std::string& row) {
  text.insert(text.end(), row.begin(), row.end());
  lengths.push_back(static_cast<std::uint8_t>(row.size()));
}

TreeSequenceNode fields_of(const NodeRecord& r) {
  return {r.parent_node, r.generation, r.allele, r.child_count, r.deme_x, r.deme_y};
}

// Rows read in an order far from their own (parents in id order lie apart
// in the columns of addition) are fetched this many rows ahead.
constexpr std::uint64_t kAhead = 16;

template <class T>
std::uint64_t capacity_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// ---- Text of the metadata and provenance --------------------------------------

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// A JSON string literal; a text that is not UTF-8 is read as Latin-1.
std::string json_string(const std::string& s) {
  const bool utf8 = valid_utf8(s);
  std::string out = "\"";
  char hex[8];
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x80 && !utf8)) {
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

constexpr const char* kPopulationSchema =
    "{\"codec\":\"json\",\"type\":\"object\",\"properties\":{"
    "\"name\":{\"type\":\"string\",\"description\":\"p<phase>_x<x>_y<y>\"},"
    "\"phase\":{\"type\":\"integer\",\"description\":\"demographic phase whose lattice holds the deme\"},"
    "\"x\":{\"type\":\"integer\",\"description\":\"lattice coordinate x (1-based)\"},"
    "\"y\":{\"type\":\"integer\",\"description\":\"lattice coordinate y (1-based)\"},"
    "\"lattice\":{\"type\":\"array\",\"items\":{\"type\":\"integer\"},"
    "\"description\":\"size of the phase's lattice along x and y\"}},"
    "\"required\":[\"name\",\"phase\",\"x\",\"y\",\"lattice\"]}";

constexpr const char* kIndividualSchema =
    "{\"codec\":\"json\",\"type\":\"object\",\"properties\":{"
    "\"name\":{\"type\":\"string\",\"description\":\"sample name of the VCF files: x<x>y<y>i<number in the deme>\"}},"
    "\"required\":[\"name\"]}";

std::string population_metadata(const Settings& s, int phase, int dx, int dy) {
  const PhaseSettings& ph = s.phase[at(phase)];
  const std::string p = std::to_string(phase), x = std::to_string(dx), y = std::to_string(dy);
  std::string out = "{\"name\":\"p";
  out += p;
  out += "_x";
  out += x;
  out += "_y";
  out += y;
  out += "\",\"phase\":";
  out += p;
  out += ",\"x\":";
  out += x;
  out += ",\"y\":";
  out += y;
  out += ",\"lattice\":[";
  out += std::to_string(ph.phase_lattice_x);
  out += ',';
  out += std::to_string(ph.phase_lattice_y);
  out += "]}";
  return out;
}

std::string provenance_record(const Settings& s, const RunCounters& rc) {
  return std::string("{\"schema_version\":\"1.0.0\",\"software\":{\"name\":\"Gridelle\",\"version\":\"") +
         GRIDELLE_VERSION + "\"},\"parameters\":{\"command\":\"simulate\",\"settings_file\":" +
         json_string(s.SettingsFilename) + ",\"random_seed\":" + std::to_string(static_cast<std::uint32_t>(s.Seeds)) +
         ",\"independent_data_sets\":" + (s.independent_data_sets ? "true" : "false") +
         ",\"data_set\":" + std::to_string(rc.rep) + ",\"settings\":" + json_string(s.settings_text) +
         "},\"environment\":{}}";
}

std::string uuid_text(const std::array<std::uint64_t, 2>& h) {
  std::uint64_t hi = h[0], lo = h[1];
  hi = (hi & ~0xF000ULL) | 0x8000ULL;  // version 8: a custom, content-derived UUID
  lo = (lo & ~(3ULL << 62)) | (2ULL << 62);  // RFC variant
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

// ---- Columns ----------------------------------------------------------------------

void put_text(Sink& k, const std::string& s) { k.bytes(s.data(), s.size()); }

Column text_column(std::string key, KasType type, std::string text) {
  const std::uint64_t size = text.size();
  return {std::move(key), type, size, [text = std::move(text)](Sink& k) { put_text(k, text); }};
}

template <class T>
Column vector_column(std::string key, KasType type, const std::vector<T>& v) {
  return {std::move(key), type, v.size(), [&v](Sink& k) {
            if (!v.empty()) k.bytes(v.data(), v.size() * sizeof(T));
          }};
}

// An offset column of a ragged column, UINT32 when the data fit, UINT64
// otherwise: `rows` rows, row j starting at offset_of(j).
Column offset_column(std::string key, std::uint64_t rows, std::uint64_t total,
                     std::function<std::uint64_t(std::uint64_t)> offset_of) {
  const bool wide = total > std::numeric_limits<std::uint32_t>::max();
  return {std::move(key), wide ? KasType::UInt64 : KasType::UInt32, rows + 1, [=](Sink& k) {
            Staged<std::uint64_t> wide_out(k);
            Staged<std::uint32_t> narrow_out(k);
            for (std::uint64_t j = 0; j <= rows; ++j) {
              const std::uint64_t o = j == rows ? total : offset_of(j);
              if (wide)
                wide_out.put(o);
              else
                narrow_out.put(static_cast<std::uint32_t>(o));
            }
          }};
}

// A ragged column with no data in any of its rows, with its offsets.
void empty_ragged(std::vector<Column>& cols, const std::string& key, std::uint64_t rows) {
  cols.push_back({key, KasType::UInt8, 0, [](Sink&) {}});
  cols.push_back(offset_column(key + "_offset", rows, 0, [](std::uint64_t) { return std::uint64_t{0}; }));
}

void empty_schema(std::vector<Column>& cols, const std::string& table) {
  cols.push_back({table + "/metadata_schema", KasType::UInt8, 0, [](Sink&) {}});
}

// The offsets of a ragged column whose row lengths are kept: `total` bytes
// in all.
Column length_offset_column(std::string key, const std::vector<std::uint8_t>& lengths, std::uint64_t total) {
  const bool wide = total > std::numeric_limits<std::uint32_t>::max();
  return {std::move(key), wide ? KasType::UInt64 : KasType::UInt32, lengths.size() + 1, [&lengths, wide](Sink& k) {
            Staged<std::uint64_t> wide_out(k);
            Staged<std::uint32_t> narrow_out(k);
            std::uint64_t o = 0;
            for (std::size_t j = 0; j <= lengths.size(); ++j) {
              if (wide)
                wide_out.put(o);
              else
                narrow_out.put(static_cast<std::uint32_t>(o));
              if (j < lengths.size()) o += lengths[j];
            }
          }};
}

}  // namespace

// ---- Deme numbers -------------------------------------------------------------

void TreeSequenceColumns::DemeIndex::clear() {
  std::fill(values_.begin(), values_.end(), -1);
  count_ = 0;
}

std::size_t TreeSequenceColumns::DemeIndex::slot(std::uint64_t key) const {
  std::uint64_t h = key * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 29;
  const std::size_t mask = keys_.size() - 1;
  std::size_t i = static_cast<std::size_t>(h) & mask;
  while (values_[i] >= 0 && keys_[i] != key) i = (i + 1) & mask;
  return i;
}

std::int32_t TreeSequenceColumns::DemeIndex::find_or_add(std::uint64_t key, std::int32_t next, bool& added) {
  if (2 * (count_ + 1) > keys_.size()) {
    // Twice as many slots (a power of two), the demes placed again.
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::int32_t> values = std::move(values_);
    keys_.assign(std::max<std::size_t>(64, 2 * keys.size()), 0);
    values_.assign(keys_.size(), -1);
    for (std::size_t j = 0; j < keys.size(); ++j)
      if (values[j] >= 0) {
        const std::size_t i = slot(keys[j]);
        keys_[i] = keys[j];
        values_[i] = values[j];
      }
  }
  const std::size_t i = slot(key);
  added = values_[i] < 0;
  if (added) {
    keys_[i] = key;
    values_[i] = next;
    ++count_;
  }
  return values_[i];
}

std::uint64_t TreeSequenceColumns::DemeIndex::bytes() const { return capacity_bytes(keys_) + capacity_bytes(values_); }

std::int32_t TreeSequenceColumns::deme_of(int phase, int x, int y) {
  const std::uint64_t key = static_cast<std::uint64_t>(phase) << 62 |
                            static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 31 |
                            static_cast<std::uint32_t>(y);
  bool added = false;
  const std::int32_t d = deme_index_.find_or_add(key, static_cast<std::int32_t>(demes_.size()), added);
  if (added) demes_.push_back({phase, x, y});
  return d;
}

// ---- Taking the loci ------------------------------------------------------------

void TreeSequenceColumns::start(const Settings& s, const RunCounters& rc) {
  n_ = rc.n_genes;
  ploidy_ = s.ploidy;
  n_locus_ = s.n_locus;
  loci_ = 0;
  span_ = traits_of(s.model_mut).sequence_sites ? s.seq_length : 1;
  time_.clear();
  deme_.clear();
  first_child_.assign(1, 0);
  child_.clear();
  locus_start_.assign(1, 0);
  deme_index_.clear();
  demes_.clear();
  site_position_.clear();
  ancestral_.clear();
  ancestral_length_.clear();
  mut_site_.clear();
  mut_node_.clear();
  mut_parent_.clear();
  mut_time_.clear();
  derived_.clear();
  derived_length_.clear();
}

void TreeSequenceColumns::add_locus(const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                    const NodeTable& node_table, int locus) {
  view_.resize(at(2 * static_cast<std::int64_t>(n_) + 1));
  for (int c = 0; c <= 2 * n_; ++c) view_[at(c)] = fields_of(node_table(c, locus));
  add_locus(s, rc, ds, view_.data(), locus);
}

void TreeSequenceColumns::add_locus(const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                    const TreeSequenceNode* v, int l) {
  if (rc.n_genes != n_ || l != loci_ + 1 || l > n_locus_)
    throw std::logic_error("tree sequence writer: locus " + std::to_string(l) + " out of turn");
  const int n = n_;
  const bool dna = traits_of(s.model_mut).sequence_sites;

  // Merger nodes are numbered n + 1, n + 2, ... as they are created: the
  // last one is the root.
  int root = 1;
  for (int c = 2 * n; c > n; --c)
    if (v[c].child_count > 0) {
      root = c;
      break;
    }
  // Whether merger node `c` (not the root) was created in the generation of
  // its parent: it is then folded into the parent.
  auto folded = [&](int c) { return c != root && v[v[c].parent_node].generation == v[c].generation; };

  // The kept merger nodes, by time then creation.
  kept_.clear();
  for (int c = n + 1; c <= root; ++c)
    if (!folded(c)) kept_.push_back(static_cast<std::int64_t>(v[c].generation) * (std::int64_t{1} << 32) + c);
  if (!std::is_sorted(kept_.begin(), kept_.end())) std::sort(kept_.begin(), kept_.end());
  const std::int64_t base = static_cast<std::int64_t>(time_.size());
  const std::int64_t kept = static_cast<std::int64_t>(kept_.size());
  if (base + kept + n > kMaxId) too_large();
  // The reference of each node: genes their id, kept merger nodes n + their
  // place, a folded node that of the node it folds into (met first: parents
  // have the larger numbers).
  code_.assign(at(2 * static_cast<std::int64_t>(n) + 1), -1);
  for (int c = 0; c <= n; ++c) code_[at(c)] = c - 1;
  for (std::int64_t k = 0; k < kept; ++k) {
    const int c = static_cast<int>(kept_[at(k)] & 0xFFFFFFFF);
    code_[at(c)] = static_cast<std::int32_t>(n + base + k);
    time_.push_back(v[c].generation);
    deme_.push_back(deme_of(phase_of_generation(s, v[c].generation), v[c].deme_x, v[c].deme_y));
  }
  for (int c = root - 1; c > n; --c)
    if (folded(c)) code_[at(c)] = code_[at(v[c].parent_node)];

  // Edges: the children of each kept merger node, by reference (ordered as
  // the ids will be).
  fill_.assign(at(kept), 0);
  auto parent_place = [&](int c) {
    const std::int64_t k = static_cast<std::int64_t>(code_[at(v[c].parent_node)]) - n - base;
    if (k < 0 || k >= kept) throw std::logic_error("tree sequence writer: a branch of locus " + std::to_string(l) +
                                                   " has no merger node above it");
    return at(k);
  };
  std::int64_t edges = 0;
  for (int c = 1; c < root; ++c)
    if (c <= n || !folded(c)) {
      ++fill_[parent_place(c)];
      ++edges;
    }
  const std::size_t e0 = child_.size();
  if (static_cast<std::int64_t>(e0) + edges > kMaxId) too_large();
  for (std::int64_t k = 0; k < kept; ++k) {
    const std::uint32_t start = first_child_.back();
    first_child_.push_back(start + fill_[at(k)]);
    fill_[at(k)] = start;
  }
  child_.resize(e0 + at(edges));
  for (int c = 1; c < root; ++c)
    if (c <= n || !folded(c)) child_[fill_[parent_place(c)]++] = code_[at(c)];
  for (std::int64_t k = 0; k < kept; ++k) {
    const auto first = child_.begin() + first_child_[at(base + k)];
    const auto last = child_.begin() + first_child_[at(base + k + 1)];
    if (last - first == 2) {
      if (first[1] < first[0]) std::swap(first[0], first[1]);
    } else {
      std::sort(first, last);
    }
  }
  locus_start_.push_back(static_cast<std::uint32_t>(time_.size()));

  // Sites and mutations.
  const double start = static_cast<double>(l - 1) * span_;
  auto branch_middle = [&](int c) {
    return 0.5 * (static_cast<double>(v[c].generation) + static_cast<double>(v[v[c].parent_node].generation));
  };
  if (dna) {
    // One site per segregating site, each hit by one mutation.
    for (const DnaSite& d : ds.dna.sites(l)) {
      if (static_cast<std::int64_t>(mut_site_.size()) >= kMaxId) too_large();
      mut_site_.push_back(static_cast<std::int32_t>(site_position_.size()));
      site_position_.push_back(start + static_cast<double>(d.position - 1));
      append_row(ancestral_, ancestral_length_, std::string(1, vcf_ref(l, d.position)));
      mut_node_.push_back(code_[at(d.node)]);
      mut_time_.push_back(branch_middle(d.node));
      mut_parent_.push_back(-1);
      append_row(derived_, derived_length_, std::string(1, vcf_alt(l, d.position)));
    }
    taken(l);
    return;
  }
  const auto site = static_cast<std::int32_t>(site_position_.size());
  site_position_.push_back(start);
  append_row(ancestral_, ancestral_length_, state_text(s, l, v[root].allele));
  const std::size_t slots = at(2 * static_cast<std::int64_t>(n) + 1);
  if (mutation_of_.size() != slots) {
    mutation_of_.assign(slots, -1);
    nearest_.assign(slots, -1);
    previous_.assign(slots, -1);
  }
  found_.clear();
  // The mutation pass's record of every mutation, when it was kept for this
  // locus (tables made otherwise hold one mutation per change of state).
  if (traits_of(s.model_mut).logs_branch_states && ds.branch_states.loci() >= l) {
    // The k mutations of a branch from the parent's time down to the
    // child's, the j-th (in the order applied) at k + 1 - j (k + 1)ths of
    // the branch above the child: the older first, all strictly inside.
    const std::vector<BranchState>& log = ds.branch_states.of(l);
    for (std::size_t a = 0; a < log.size();) {
      std::size_t b = a;
      while (b < log.size() && log[b].node == log[a].node) ++b;
      const int c = log[a].node;
      const double child = static_cast<double>(v[c].generation);
      const double length = static_cast<double>(v[v[c].parent_node].generation) - child;
      const auto k = static_cast<int>(b - a);
      for (int j = 1; j <= k; ++j)
        found_.push_back({child + length * static_cast<double>(k + 1 - j) / static_cast<double>(k + 1),
                          code_[at(c)], c, j, log[a + at(j - 1)].state});
      a = b;
    }
  } else {
    for (int c = 1; c < root; ++c) {
      if (c > n && folded(c)) continue;
      if (v[c].allele == v[v[c].parent_node].allele) continue;
      found_.push_back({branch_middle(c), code_[at(c)], c, 1, v[c].allele});
    }
  }
  // Older mutations first, so that a parent mutation comes before its
  // children; ties by node, then by order on the branch. References order
  // the nodes of a locus as their ids do.
  std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.node != b.node ? a.node < b.node : a.j < b.j;
  });
  const std::int64_t first = static_cast<std::int64_t>(mut_site_.size());
  if (first + static_cast<std::int64_t>(found_.size()) > kMaxId) too_large();
  for (std::size_t k = 0; k < found_.size(); ++k)
    mutation_of_[at(found_[k].local)] = static_cast<std::int32_t>(first + static_cast<std::int64_t>(k));
  // The nearest mutation on the path from each node up to the root, top
  // down (parents have the larger numbers).
  nearest_[at(root)] = mutation_of_[at(root)];
  for (int c = root - 1; c >= 1; --c) {
    const std::int32_t above = nearest_[at(v[c].parent_node)];
    nearest_[at(c)] = mutation_of_[at(c)] >= 0 ? mutation_of_[at(c)] : above;
  }
  // The parent of a branch's first mutation is the nearest one above the
  // branch, that of each next one the one before it on the branch.
  for (std::size_t k = 0; k < found_.size(); ++k) {
    const Found& f = found_[k];
    std::int32_t& before = previous_[at(f.local)];
    mut_site_.push_back(site);
    mut_node_.push_back(f.node);
    mut_time_.push_back(f.time);
    mut_parent_.push_back(before >= 0 ? before : nearest_[at(v[f.local].parent_node)]);
    before = static_cast<std::int32_t>(first + static_cast<std::int64_t>(k));
    append_row(derived_, derived_length_, state_text(s, l, f.state));
  }
  for (const Found& f : found_) mutation_of_[at(f.local)] = previous_[at(f.local)] = -1;
  taken(l);
}

// Locus l is in. The columns take about the same room at every locus: after
// loci 16, 32, 64, ... each is given the room the loci so far foretell for
// the whole data set, with a little to spare, so that it is not grown by
// doubling to up to twice what it holds.
void TreeSequenceColumns::taken(int l) {
  loci_ = l;
  if (l < 16 || (l & (l - 1)) != 0 || l >= n_locus_) return;
  auto plan = [this, l](auto& v) {
    const double want = static_cast<double>(v.size()) / l * n_locus_ * 1.05 + 64;
    if (static_cast<double>(v.capacity()) < want) v.reserve(static_cast<std::size_t>(want));
  };
  plan(time_);
  plan(deme_);
  plan(first_child_);
  plan(child_);
  plan(locus_start_);
  plan(site_position_);
  plan(ancestral_);
  plan(ancestral_length_);
  plan(mut_site_);
  plan(mut_node_);
  plan(mut_parent_);
  plan(mut_time_);
  plan(derived_);
  plan(derived_length_);
}

// ---- The file -------------------------------------------------------------------

// Node ids: the kept merger nodes by time, then locus, then creation, which
// is their order of addition sorted stably by time (a counting sort on 16
// bits of the time, twice when the times span more).
void TreeSequenceColumns::assign_ids() {
  const std::size_t N = time_.size();
  // Working arrays of the exact size (resize alone would grow them by
  // doubling), kept for the next data set.
  auto size = [](auto& v, std::size_t k) {
    if (v.capacity() < k) {
      v = {};
      v.reserve(k);
    }
    v.resize(k);
  };
  size(order_, N);
  size(id_, N);
  size(edge_start_, N + 1);
  size(locus_of_, N);
  edge_start_[0] = 0;
  if (N == 0) return;
  const auto [lo, hi] = std::minmax_element(time_.begin(), time_.end());
  const std::int64_t t0 = *lo;
  const bool two_passes = *hi - t0 >= (std::int64_t{1} << 16);
  auto key = [&](std::size_t a) { return static_cast<std::uint32_t>(time_[a] - t0); };
  const std::size_t buckets = two_passes ? std::size_t{1} << 16 : at(*hi - t0 + 1);
  auto starts = [&](auto&& digit_of) {
    counts_.assign(buckets, 0);
    for (std::size_t a = 0; a < N; ++a) ++counts_[digit_of(a)];
    std::uint32_t sum = 0;
    for (std::uint32_t& c : counts_) {
      const std::uint32_t k = c;
      c = sum;
      sum += k;
    }
  };
  const int L = loci_;
  if (!two_passes) {
    starts([&](std::size_t a) { return key(a); });
    for (int l = 1; l <= L; ++l)
      for (std::uint32_t a = locus_start_[at(l - 1)]; a < locus_start_[at(l)]; ++a) {
        const std::uint32_t d = counts_[key(a)]++;
        order_[d] = a;
        locus_of_[d] = l;
      }
  } else {
    // Low half first, into id_ (places) and edge_start_ (loci), then the
    // high half.
    starts([&](std::size_t a) { return key(a) & 0xFFFF; });
    for (int l = 1; l <= L; ++l)
      for (std::uint32_t a = locus_start_[at(l - 1)]; a < locus_start_[at(l)]; ++a) {
        const std::uint32_t d = counts_[key(a) & 0xFFFF]++;
        id_[d] = static_cast<std::int32_t>(a);
        edge_start_[d] = static_cast<std::uint32_t>(l);
      }
    starts([&](std::size_t a) { return key(a) >> 16; });
    for (std::size_t i = 0; i < N; ++i) {
      const auto a = static_cast<std::uint32_t>(id_[i]);
      const std::uint32_t d = counts_[key(a) >> 16]++;
      order_[d] = a;
      locus_of_[d] = static_cast<std::int32_t>(edge_start_[i]);
    }
  }
  edge_start_[0] = 0;
  for (std::size_t p = 0; p < N; ++p) {
    const std::uint32_t a = order_[p];
    id_[a] = static_cast<std::int32_t>(static_cast<std::int64_t>(n_) + static_cast<std::int64_t>(p));
    edge_start_[p + 1] = edge_start_[p] + (first_child_[a + 1] - first_child_[a]);
  }
}

void TreeSequenceColumns::write(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                                const std::string& timestamp) {
  if (loci_ != n_locus_)
    throw std::logic_error("tree sequence writer: " + std::to_string(loci_) + " loci of " +
                           std::to_string(n_locus_) + " taken");
  assign_ids();
  const int n = n_;
  const std::uint64_t K = time_.size();
  const std::uint64_t N = static_cast<std::uint64_t>(n) + K;
  const std::uint64_t E = child_.size();
  const std::uint64_t I = static_cast<std::uint64_t>(n / ploidy_);
  const std::uint64_t L = static_cast<std::uint64_t>(n_locus_);
  const double span = span_;
  // A reference (gene id, or n + place) as an id.
  auto id_of = [this, n](std::int32_t r) { return r < n ? r : id_[at(r - n)]; };

  // Populations: the demes in order of first appearance, genes first, then
  // merger nodes by id.
  population_.assign(demes_.size(), -1);
  rows_.clear();
  auto row_of = [this](std::int32_t d) {
    if (at(d) >= population_.size()) population_.resize(at(d) + 1, -1);
    std::int32_t& r = population_[at(d)];
    if (r < 0) {
      r = static_cast<std::int32_t>(rows_.size());
      rows_.push_back(demes_[at(d)]);
    }
    return r;
  };
  sample_row_.resize(at(n));
  for (int g = 1; g <= n; ++g) {
    const Coord& c = ds.sample_positions[at(g)];
    sample_row_[at(g - 1)] = row_of(deme_of(0, c.x(), c.y()));
  }
  for (std::uint64_t p = 0; p < K; ++p) row_of(deme_[order_[p]]);

  std::vector<Column> cols;

  // Top level.
  cols.push_back(text_column("format/name", KasType::Int8, "tskit.trees"));
  cols.push_back({"format/version", KasType::UInt32, 2, [](Sink& k) {
                    k.put<std::uint32_t>(12);
                    k.put<std::uint32_t>(7);
                  }});
  cols.push_back({"sequence_length", KasType::Float64, 1,
                  [L, span](Sink& k) { k.put<double>(static_cast<double>(L) * span); }});
  cols.push_back(text_column("time_units", KasType::Int8, "generations"));
  cols.push_back({"metadata", KasType::Int8, 0, [](Sink&) {}});
  cols.push_back({"metadata_schema", KasType::Int8, 0, [](Sink&) {}});
  // Written last (the greatest key): a digest of everything before it.
  cols.push_back({"uuid", KasType::Int8, 36, [](Sink& k) { put_text(k, uuid_text(k.digest())); }});

  // Nodes.
  cols.push_back({"nodes/flags", KasType::UInt32, N, [n, N](Sink& k) {
                    Staged<std::uint32_t> column(k);
                    for (std::uint64_t j = 0; j < N; ++j) column.put(j < static_cast<std::uint64_t>(n) ? 1 : 0);
                  }});
  cols.push_back({"nodes/time", KasType::Float64, N, [this, n, K](Sink& k) {
                    Staged<double> column(k);
                    for (int g = 0; g < n; ++g) column.put(0.0);
                    for (std::uint64_t p = 0; p < K; ++p) column.put(static_cast<double>(time_[order_[p]]));
                  }});
  cols.push_back({"nodes/population", KasType::Int32, N, [this, K](Sink& k) {
                    Staged<std::int32_t> column(k);
                    for (const std::int32_t r : sample_row_) column.put(r);
                    for (std::uint64_t p = 0; p < K; ++p) column.put(population_[at(deme_[order_[p]])]);
                  }});
  cols.push_back({"nodes/individual", KasType::Int32, N, [this, n, N](Sink& k) {
                    Staged<std::int32_t> column(k);
                    for (std::uint64_t j = 0; j < N; ++j)
                      column.put(j < static_cast<std::uint64_t>(n)
                                              ? static_cast<std::int32_t>(j / static_cast<std::uint64_t>(ploidy_))
                                              : -1);
                  }});
  empty_ragged(cols, "nodes/metadata", N);
  empty_schema(cols, "nodes");

  // Edges (no metadata column: tskit takes an edge table without one),
  // grouped by parent in id order, each parent's children by id.
  auto by_parent = [this, K](Sink& k, auto&& value) {
    Staged<decltype(value(0))> column(k);
    for (std::uint64_t p = 0; p < K; ++p) {
      const auto v = value(p);
      for (std::uint32_t e = edge_start_[p]; e < edge_start_[p + 1]; ++e) column.put(v);
    }
  };
  cols.push_back({"edges/left", KasType::Float64, E, [this, by_parent](Sink& k) {
                    by_parent(k, [this](std::uint64_t p) { return static_cast<double>(locus_of_[p] - 1) * span_; });
                  }});
  cols.push_back({"edges/right", KasType::Float64, E, [this, by_parent](Sink& k) {
                    by_parent(k, [this](std::uint64_t p) { return static_cast<double>(locus_of_[p]) * span_; });
                  }});
  cols.push_back({"edges/parent", KasType::Int32, E, [n, by_parent](Sink& k) {
                    by_parent(k, [n](std::uint64_t p) {
                      return static_cast<std::int32_t>(n + static_cast<std::int64_t>(p));
                    });
                  }});
  cols.push_back({"edges/child", KasType::Int32, E, [this, n, K, id_of](Sink& k) {
                    // The rows of the parents ahead are fetched in three steps:
                    // where their children start, the children, their ids.
                    Staged<std::int32_t> column(k);
                    for (std::uint64_t p = 0; p < K; ++p) {
                      if (p + 2 * kAhead < K) __builtin_prefetch(&first_child_[order_[p + 2 * kAhead]]);
                      if (p + kAhead < K) __builtin_prefetch(&child_[first_child_[order_[p + kAhead]]]);
                      if (p + kAhead / 2 < K) {
                        const std::uint32_t b = order_[p + kAhead / 2];
                        for (std::uint32_t e = first_child_[b]; e < first_child_[b + 1]; ++e)
                          if (child_[e] >= n) __builtin_prefetch(&id_[at(child_[e] - n)]);
                      }
                      const std::uint32_t a = order_[p];
                      for (std::uint32_t e = first_child_[a]; e < first_child_[a + 1]; ++e) column.put(id_of(child_[e]));
                    }
                  }});
  empty_schema(cols, "edges");
  // Insertion order: by locus, then table order (parent time, parent,
  // child): the nodes of a locus in their order of addition. Removal order:
  // by right end, then newest parent first, which is the insertion order of
  // each locus reversed.
  auto first_edge = [this, n](std::uint32_t a) { return edge_start_[at(id_[a] - n)]; };
  auto edge_count = [this](std::uint32_t a) { return first_child_[a + 1] - first_child_[a]; };
  cols.push_back({"indexes/edge_insertion_order", KasType::Int32, E, [this, L, first_edge, edge_count](Sink& k) {
                    Staged<std::int32_t> column(k);
                    for (std::uint64_t l = 1; l <= L; ++l)
                      for (std::uint32_t a = locus_start_[l - 1]; a < locus_start_[l]; ++a) {
                        const std::uint32_t e0 = first_edge(a);
                        for (std::uint32_t e = e0; e < e0 + edge_count(a); ++e) column.put(static_cast<std::int32_t>(e));
                      }
                  }});
  cols.push_back({"indexes/edge_removal_order", KasType::Int32, E, [this, L, first_edge, edge_count](Sink& k) {
                    Staged<std::int32_t> column(k);
                    for (std::uint64_t l = 1; l <= L; ++l)
                      for (std::uint32_t a = locus_start_[l]; a > locus_start_[l - 1]; --a) {
                        const std::uint32_t e0 = first_edge(a - 1);
                        for (std::uint32_t e = e0 + edge_count(a - 1); e > e0; --e) column.put(static_cast<std::int32_t>(e - 1));
                      }
                  }});

  // Sites and mutations.
  cols.push_back(vector_column("sites/position", KasType::Float64, site_position_));
  cols.push_back(vector_column("sites/ancestral_state", KasType::UInt8, ancestral_));
  cols.push_back(length_offset_column("sites/ancestral_state_offset", ancestral_length_, ancestral_.size()));
  const std::uint64_t S = site_position_.size();
  const std::uint64_t M = mut_site_.size();
  empty_ragged(cols, "sites/metadata", S);
  empty_schema(cols, "sites");
  cols.push_back(vector_column("mutations/site", KasType::Int32, mut_site_));
  cols.push_back({"mutations/node", KasType::Int32, M, [this, id_of](Sink& k) {
                    Staged<std::int32_t> column(k);
                    for (const std::int32_t r : mut_node_) column.put(id_of(r));
                  }});
  cols.push_back(vector_column("mutations/parent", KasType::Int32, mut_parent_));
  cols.push_back(vector_column("mutations/time", KasType::Float64, mut_time_));
  cols.push_back(vector_column("mutations/derived_state", KasType::UInt8, derived_));
  cols.push_back(length_offset_column("mutations/derived_state_offset", derived_length_, derived_.size()));
  empty_ragged(cols, "mutations/metadata", M);
  empty_schema(cols, "mutations");

  // Individuals.
  cols.push_back({"individuals/flags", KasType::UInt32, I, [I](Sink& k) {
                    for (std::uint64_t i = 0; i < I; ++i) k.put<std::uint32_t>(0);
                  }});
  cols.push_back({"individuals/location", KasType::Float64, 3 * I, [this, &ds, I](Sink& k) {
                    for (std::uint64_t i = 0; i < I; ++i) {
                      const Coord& c = ds.sample_positions[1 + i * static_cast<std::uint64_t>(ploidy_)];
                      k.put<double>(static_cast<double>(c.x()));
                      k.put<double>(static_cast<double>(c.y()));
                      k.put<double>(0.0);
                    }
                  }});
  cols.push_back(offset_column("individuals/location_offset", I, 3 * I, [](std::uint64_t j) { return 3 * j; }));
  cols.push_back({"individuals/parents", KasType::Int32, 0, [](Sink&) {}});
  cols.push_back(offset_column("individuals/parents_offset", I, 0, [](std::uint64_t) { return std::uint64_t{0}; }));
  // Each individual's name, that of the VCF and sample files.
  std::string individual_text;
  std::vector<std::uint64_t> individual_offset{0};
  for (const std::string& name : vcf_sample_names(s, rc, ds)) {
    individual_text += "{\"name\":";
    individual_text += json_string(name);
    individual_text += '}';
    individual_offset.push_back(individual_text.size());
  }
  const std::uint64_t text_bytes = individual_text.size();
  cols.push_back(text_column("individuals/metadata", KasType::UInt8, std::move(individual_text)));
  cols.push_back(offset_column("individuals/metadata_offset", I, text_bytes,
                               [offsets = std::move(individual_offset)](std::uint64_t j) { return offsets[j]; }));
  cols.push_back(text_column("individuals/metadata_schema", KasType::UInt8, kIndividualSchema));

  // Populations.
  std::string pop_text;
  std::vector<std::uint64_t> pop_offset{0};
  for (const Deme& d : rows_) {
    pop_text += population_metadata(s, d.phase, d.x, d.y);
    pop_offset.push_back(pop_text.size());
  }
  const std::uint64_t P = rows_.size();
  cols.push_back(text_column("populations/metadata", KasType::UInt8, pop_text));
  cols.push_back(offset_column("populations/metadata_offset", P, pop_text.size(),
                               [&pop_offset](std::uint64_t j) { return pop_offset[j]; }));
  cols.push_back(text_column("populations/metadata_schema", KasType::UInt8, kPopulationSchema));

  // Migrations: none.
  for (const char* key : {"migrations/left", "migrations/right", "migrations/time"})
    cols.push_back({key, KasType::Float64, 0, [](Sink&) {}});
  for (const char* key : {"migrations/node", "migrations/source", "migrations/dest"})
    cols.push_back({key, KasType::Int32, 0, [](Sink&) {}});
  empty_ragged(cols, "migrations/metadata", 0);
  empty_schema(cols, "migrations");

  // Provenance.
  const std::string record = provenance_record(s, rc);
  cols.push_back(text_column("provenances/timestamp", KasType::UInt8, timestamp));
  cols.push_back(offset_column("provenances/timestamp_offset", 1, timestamp.size(),
                               [](std::uint64_t) { return std::uint64_t{0}; }));
  cols.push_back(text_column("provenances/record", KasType::UInt8, record));
  cols.push_back(offset_column("provenances/record_offset", 1, record.size(),
                               [](std::uint64_t) { return std::uint64_t{0}; }));

  write_container(out, cols);
}

std::uint64_t TreeSequenceColumns::bytes() const {
  return capacity_bytes(time_) + capacity_bytes(deme_) + capacity_bytes(first_child_) + capacity_bytes(child_) +
         capacity_bytes(locus_start_) + deme_index_.bytes() + capacity_bytes(demes_) +
         capacity_bytes(site_position_) + capacity_bytes(ancestral_) + capacity_bytes(ancestral_length_) +
         capacity_bytes(mut_site_) + capacity_bytes(mut_node_) + capacity_bytes(mut_parent_) +
         capacity_bytes(mut_time_) + capacity_bytes(derived_) + capacity_bytes(derived_length_) + capacity_bytes(view_) +
         capacity_bytes(code_) + capacity_bytes(kept_) + capacity_bytes(fill_) + capacity_bytes(found_) +
         capacity_bytes(mutation_of_) + capacity_bytes(nearest_) + capacity_bytes(previous_) +
         capacity_bytes(order_) + capacity_bytes(id_) + capacity_bytes(edge_start_) + capacity_bytes(locus_of_) +
         capacity_bytes(population_) + capacity_bytes(rows_) + capacity_bytes(sample_row_) +
         capacity_bytes(counts_);
}

void write_tree_sequence(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                         const NodeTable& node_table, const std::string& timestamp) {
  TreeSequenceColumns columns;
  columns.start(s, rc);
  for (int l = 1; l <= s.n_locus; ++l) columns.add_locus(s, rc, ds, node_table, l);
  columns.write(out, s, rc, ds, timestamp);
}

std::string tree_sequence_timestamp() {
  std::time_t when = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long v = std::strtoll(epoch, &end, 10);
    if (end != nullptr && *end == '\0') when = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace gridelle
