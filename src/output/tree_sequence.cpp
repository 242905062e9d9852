#include "output/tree_sequence.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <stdexcept>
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
  explicit Sink(std::ostream& out) : out_(out) { buf_.reserve(kBuffer); }
  ~Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void bytes(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      const std::size_t room = kBuffer - buf_.size();
      const std::size_t k = std::min(room, n);
      buf_.insert(buf_.end(), c, c + k);
      c += k;
      n -= k;
      if (buf_.size() == kBuffer) flush();
    }
  }
  template <class T>
  void put(T v) {
    static_assert(std::endian::native == std::endian::little, "the container is little-endian");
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
  std::uint64_t position() const { return written_ + buf_.size(); }
  void flush() {
    std::size_t i = 0;
    for (; i + 8 <= buf_.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, buf_.data() + i, 8);
      mix(w);
    }
    for (; i < buf_.size(); ++i) mix(static_cast<unsigned char>(buf_[i]));
    out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    written_ += buf_.size();
    buf_.clear();
  }
  std::array<std::uint64_t, 2> digest() {
    flush();
    return {h1_, h2_};
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 16;
  void mix(std::uint64_t w) {
    h1_ = (h1_ ^ w) * 0x100000001B3ULL;
    h1_ ^= h1_ >> 29;
    h2_ = (h2_ + w + 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
    h2_ ^= h2_ >> 31;
  }
  std::ostream& out_;
  std::vector<char> buf_;
  std::uint64_t written_ = 0;
  std::uint64_t h1_ = 0xCBF29CE484222325ULL;
  std::uint64_t h2_ = 0x94D049BB133111EBULL;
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

// ---- The tables of a data set -----------------------------------------------

// A merger node kept in the tree sequence (not folded into its parent).
struct MergerNode {
  std::int32_t time;
  std::int32_t locus;
  std::int32_t local;  // its number in the node table
  std::int32_t deme_x, deme_y;
};

// What the writer reads of the genealogies, copied out of the node table
// locus after locus. The node table holds the records of one node for all
// loci side by side, so walking the nodes of one locus there would touch
// cache lines far apart; the copy is made a few loci at a time, node after
// node, reading the table in its own order.
class Genealogies {
 public:
  struct Record {
    std::int32_t parent_node, generation, allele;
  };
  Genealogies(const NodeTable& node_table, int n, int n_locus)
      : n_(n), stride_(2 * static_cast<std::int64_t>(n)) {
    records_.resize(at(stride_ * n_locus));
    root_.assign(at(n_locus + 1), 1);
    constexpr int kBlock = 64;
    for (int l0 = 1; l0 <= n_locus; l0 += kBlock) {
      const int l1 = std::min(n_locus, l0 + kBlock - 1);
      for (int c = 1; c <= 2 * n; ++c)
        for (int l = l0; l <= l1; ++l) {
          const NodeRecord& r = node_table(c, l);
          (*this)(c, l) = {r.parent_node, r.generation, r.allele};
          // Merger nodes are numbered n + 1, n + 2, ... as they are created:
          // the last one is the root.
          if (c > n && r.child_count > 0) root_[at(l)] = c;
        }
    }
  }
  const Record& operator()(int node, int locus) const { return records_[index(node, locus)]; }
  int root(int locus) const { return root_[at(locus)]; }
  // Whether merger node `c` (not the root) was created in the generation of
  // its parent: it is then folded into the parent.
  bool folded(int c, int locus) const {
    if (c == root(locus)) return false;
    const Record& r = (*this)(c, locus);
    return (*this)(r.parent_node, locus).generation == r.generation;
  }

 private:
  Record& operator()(int node, int locus) { return records_[index(node, locus)]; }
  std::size_t index(int node, int locus) const {
    return at(static_cast<std::int64_t>(locus - 1) * stride_ + (node - 1));
  }
  int n_;
  std::int64_t stride_;
  std::vector<Record> records_;
  std::vector<int> root_;
};

struct Deme {
  int phase, x, y;
};

struct Tables {
  int n = 0;       // sampled genes = sample nodes
  int ploidy = 1;  // genes per individual
  int n_locus = 0;
  double span = 1;  // length of a locus: its sites under DNA, 1 otherwise
  std::vector<int> last_node;            // per locus 1..n_locus: the root's number
  std::vector<MergerNode> mergers;       // kept merger nodes, in node-id order (ids n, n+1, ...)
  std::vector<std::int32_t> merger_id;   // (locus - 1) * n + (local - n - 1): id, or the id of the node it folds into
  std::vector<std::int32_t> population;  // per node id
  std::vector<Deme> demes;               // population rows
  std::vector<std::uint32_t> first_edge; // per kept merger node (and one past the last)
  std::vector<std::int32_t> edge_child;  // per edge, in table order
  std::vector<std::int32_t> insertion;   // edge ids by (left, parent time, parent, child)
  std::vector<std::uint32_t> locus_edges;  // edges of loci 1..l: locus_edges[l]
  // Sites and mutations.
  std::vector<double> site_position;
  std::string ancestral;  // concatenated ancestral states
  std::vector<std::uint64_t> ancestral_offset;
  std::vector<std::int32_t> mut_site, mut_node, mut_parent;
  std::vector<double> mut_time;
  std::string derived;
  std::vector<std::uint64_t> derived_offset;

  std::int64_t nodes() const { return n + static_cast<std::int64_t>(mergers.size()); }
  std::int32_t id(int locus, int local) const {
    return local <= n ? local - 1 : merger_id[at(static_cast<std::int64_t>(locus - 1) * n + (local - n - 1))];
  }
};

std::string state_text(const Settings& s, int locus, int state) {
  if (traits_of(s.model_mut).states == StateRange::biallelic) return std::string(1, state == 1 ? vcf_ref(locus, 1) : vcf_alt(locus, 1));
  return std::to_string(state);
}

[[noreturn]] void too_large() {
  throw std::length_error("tree sequence writer: more than 2^31 - 1 nodes, edges or mutations");
}

Tables build_tables(const Settings& s, const RunCounters& rc, const DataSetTables& ds, const NodeTable& table) {
  Tables t;
  t.n = rc.n_genes;
  t.ploidy = s.ploidy;
  t.n_locus = s.n_locus;
  const bool dna = traits_of(s.model_mut).sequence_sites;
  t.span = dna ? s.seq_length : 1;
  const int n = t.n;
  const int L = t.n_locus;
  constexpr std::int64_t kMaxId = std::numeric_limits<std::int32_t>::max();

  const Genealogies node_table(table, n, L);
  // Roots and kept merger nodes (collected a few loci at a time, node after
  // node, in the node table's order; sorted below).
  t.last_node.assign(at(L + 1), 0);
  for (int l = 1; l <= L; ++l) t.last_node[at(l)] = node_table.root(l);
  constexpr int kBlock = 64;
  for (int l0 = 1; l0 <= L; l0 += kBlock) {
    const int l1 = std::min(L, l0 + kBlock - 1);
    for (int c = n + 1; c < 2 * n; ++c)
      for (int l = l0; l <= l1; ++l)
        if (c <= node_table.root(l) && !node_table.folded(c, l)) {
          const NodeRecord& r = table(c, l);
          t.mergers.push_back({r.generation, l, c, r.deme_x, r.deme_y});
        }
  }
  if (static_cast<std::int64_t>(t.mergers.size()) + n > kMaxId) too_large();
  std::sort(t.mergers.begin(), t.mergers.end(), [](const MergerNode& a, const MergerNode& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.locus != b.locus) return a.locus < b.locus;
    return a.local < b.local;
  });
  t.merger_id.assign(at(static_cast<std::int64_t>(L) * n), -1);
  for (std::size_t k = 0; k < t.mergers.size(); ++k) {
    const MergerNode& m = t.mergers[k];
    t.merger_id[at(static_cast<std::int64_t>(m.locus - 1) * n + (m.local - n - 1))] =
        static_cast<std::int32_t>(n + static_cast<std::int64_t>(k));
  }
  // A folded node takes the id of its parent (met first: parents have the
  // larger numbers).
  for (int l = 1; l <= L; ++l) {
    const int root = t.last_node[at(l)];
    for (int c = root - 1; c > n; --c)
      if (node_table.folded(c, l))
        t.merger_id[at(static_cast<std::int64_t>(l - 1) * n + (c - n - 1))] =
            t.id(l, node_table(c, l).parent_node);
  }

  // Populations.
  std::unordered_map<std::uint64_t, std::int32_t> deme_row;
  auto population_of = [&](int phase, int x, int y) {
    const std::uint64_t key = static_cast<std::uint64_t>(phase) << 62 |
                              static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 31 |
                              static_cast<std::uint32_t>(y);
    const auto [it, added] = deme_row.try_emplace(key, static_cast<std::int32_t>(t.demes.size()));
    if (added) t.demes.push_back({phase, x, y});
    return it->second;
  };
  t.population.resize(at(t.nodes()));
  for (int g = 1; g <= n; ++g) {
    const Coord& c = ds.sample_positions[at(g)];
    t.population[at(g - 1)] = population_of(0, c.x(), c.y());
  }
  for (std::size_t k = 0; k < t.mergers.size(); ++k) {
    const MergerNode& m = t.mergers[k];
    t.population[at(n) + k] = population_of(phase_of_generation(s, m.time), m.deme_x, m.deme_y);
  }

  // Edges: the children of each kept merger node, by child id.
  const std::size_t I = t.mergers.size();
  std::vector<std::uint32_t> fill(I + 1, 0);
  std::int64_t edges = 0;
  auto for_each_branch = [&](auto&& visit) {
    for (int l = 1; l <= L; ++l) {
      const int root = t.last_node[at(l)];
      for (int c = 1; c < root; ++c)
        if (c <= n || !node_table.folded(c, l))
          visit(l, c, t.id(l, node_table(c, l).parent_node), t.id(l, c));
    }
  };
  for_each_branch([&](int, int, std::int32_t parent, std::int32_t) {
    ++fill[at(parent - n)];
    ++edges;
  });
  if (edges > kMaxId) too_large();
  t.first_edge.assign(I + 1, 0);
  for (std::size_t k = 0; k < I; ++k) t.first_edge[k + 1] = t.first_edge[k] + fill[k];
  std::copy(t.first_edge.begin(), t.first_edge.end() - 1, fill.begin());
  t.edge_child.resize(at(edges));
  for_each_branch([&](int, int, std::int32_t parent, std::int32_t child) {
    t.edge_child[fill[at(parent - n)]++] = child;
  });
  for (std::size_t k = 0; k < I; ++k)
    std::sort(t.edge_child.begin() + t.first_edge[k], t.edge_child.begin() + t.first_edge[k + 1]);
  // Insertion order: by locus, then table order (parent time, parent, child).
  t.locus_edges.assign(at(L + 1), 0);
  for (std::size_t k = 0; k < I; ++k)
    t.locus_edges[at(t.mergers[k].locus)] += t.first_edge[k + 1] - t.first_edge[k];
  for (int l = 1; l <= L; ++l) t.locus_edges[at(l)] += t.locus_edges[at(l - 1)];
  std::vector<std::uint32_t> next(t.locus_edges.begin(), t.locus_edges.end() - 1);
  t.insertion.resize(at(edges));
  for (std::size_t k = 0; k < I; ++k) {
    std::uint32_t& to = next[at(t.mergers[k].locus - 1)];
    for (std::uint32_t e = t.first_edge[k]; e < t.first_edge[k + 1]; ++e)
      t.insertion[to++] = static_cast<std::int32_t>(e);
  }

  // Sites and mutations, locus by locus.
  t.ancestral_offset.push_back(0);
  t.derived_offset.push_back(0);
  std::vector<std::int32_t> mutation_of(at(2 * n + 2), -1), nearest(at(2 * n + 2), -1);
  std::vector<std::int32_t> previous(at(2 * n + 2), -1);
  struct Found {
    double time;
    std::int32_t node;
    int local;
    int j;      // the j-th mutation of its branch, from the parent down
    int state;  // the state it leaves
  };
  std::vector<Found> found;
  auto branch_middle = [&](int l, int c) {
    const auto& r = node_table(c, l);
    return 0.5 *
           (static_cast<double>(r.generation) + static_cast<double>(node_table(r.parent_node, l).generation));
  };
  // The mutation pass's record of every mutation, when it was kept for this
  // data set (tables made otherwise hold one mutation per change of state).
  const bool replay = traits_of(s.model_mut).logs_branch_states && ds.branch_states.loci() >= L;
  for (int l = 1; l <= L; ++l) {
    const int root = t.last_node[at(l)];
    const double start = static_cast<double>(l - 1) * t.span;
    if (dna) {
      // One site per segregating site, each hit by one mutation.
      for (const DnaSite& d : ds.dna.sites(l)) {
        if (static_cast<std::int64_t>(t.mut_site.size()) >= kMaxId) too_large();
        t.mut_site.push_back(static_cast<std::int32_t>(t.site_position.size()));
        t.site_position.push_back(start + static_cast<double>(d.position - 1));
        t.ancestral += vcf_ref(l, d.position);
        t.ancestral_offset.push_back(t.ancestral.size());
        t.mut_node.push_back(t.id(l, d.node));
        t.mut_time.push_back(branch_middle(l, d.node));
        t.mut_parent.push_back(-1);
        t.derived += vcf_alt(l, d.position);
        t.derived_offset.push_back(t.derived.size());
      }
      continue;
    }
    const auto site = static_cast<std::int32_t>(t.site_position.size());
    t.site_position.push_back(start);
    t.ancestral += state_text(s, l, node_table(root, l).allele);
    t.ancestral_offset.push_back(t.ancestral.size());
    found.clear();
    if (replay) {
      // The k mutations of a branch from the parent's time down to the
      // child's, the j-th (in the order applied) at k + 1 - j (k + 1)ths of
      // the branch above the child: the older first, all strictly inside.
      const std::vector<BranchState>& log = ds.branch_states.of(l);
      for (std::size_t a = 0; a < log.size();) {
        std::size_t b = a;
        while (b < log.size() && log[b].node == log[a].node) ++b;
        const int c = log[a].node;
        const auto& r = node_table(c, l);
        const double child = static_cast<double>(r.generation);
        const double length = static_cast<double>(node_table(r.parent_node, l).generation) - child;
        const auto k = static_cast<int>(b - a);
        for (int j = 1; j <= k; ++j)
          found.push_back({child + length * static_cast<double>(k + 1 - j) / static_cast<double>(k + 1), t.id(l, c), c,
                           j, log[a + at(j - 1)].state});
        a = b;
      }
    } else {
      for (int c = 1; c < root; ++c) {
        if (c > n && node_table.folded(c, l)) continue;
        const auto& r = node_table(c, l);
        const auto& p = node_table(r.parent_node, l);
        if (r.allele == p.allele) continue;
        found.push_back({branch_middle(l, c), t.id(l, c), c, 1, r.allele});
      }
    }
    // Older mutations first, so that a parent mutation comes before its
    // children; ties by node, then by order on the branch.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
      if (a.time != b.time) return a.time > b.time;
      return a.node != b.node ? a.node < b.node : a.j < b.j;
    });
    const std::int64_t base = static_cast<std::int64_t>(t.mut_site.size());
    if (base + static_cast<std::int64_t>(found.size()) > kMaxId) too_large();
    for (std::size_t k = 0; k < found.size(); ++k)
      mutation_of[at(found[k].local)] = static_cast<std::int32_t>(base + static_cast<std::int64_t>(k));
    // The nearest mutation on the path from each node up to the root, top
    // down (parents have the larger numbers).
    nearest[at(root)] = mutation_of[at(root)];
    for (int c = root - 1; c >= 1; --c) {
      const std::int32_t above = nearest[at(node_table(c, l).parent_node)];
      nearest[at(c)] = mutation_of[at(c)] >= 0 ? mutation_of[at(c)] : above;
    }
    // The parent of a branch's first mutation is the nearest one above the
    // branch, that of each next one the one before it on the branch.
    for (std::size_t k = 0; k < found.size(); ++k) {
      const Found& f = found[k];
      std::int32_t& before = previous[at(f.local)];
      t.mut_site.push_back(site);
      t.mut_node.push_back(f.node);
      t.mut_time.push_back(f.time);
      t.mut_parent.push_back(before >= 0 ? before : nearest[at(node_table(f.local, l).parent_node)]);
      before = static_cast<std::int32_t>(base + static_cast<std::int64_t>(k));
      t.derived += state_text(s, l, f.state);
      t.derived_offset.push_back(t.derived.size());
    }
    for (const Found& f : found) mutation_of[at(f.local)] = previous[at(f.local)] = -1;
  }
  return t;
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

std::string population_metadata(const Settings& s, const Deme& d) {
  const PhaseSettings& ph = s.phase[at(d.phase)];
  const std::string p = std::to_string(d.phase), x = std::to_string(d.x), y = std::to_string(d.y);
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
            for (std::uint64_t j = 0; j <= rows; ++j) {
              const std::uint64_t o = j == rows ? total : offset_of(j);
              if (wide)
                k.put<std::uint64_t>(o);
              else
                k.put<std::uint32_t>(static_cast<std::uint32_t>(o));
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

}  // namespace

void write_tree_sequence(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                         const NodeTable& node_table, const std::string& timestamp) {
  const Tables t = build_tables(s, rc, ds, node_table);
  const int n = t.n;
  const std::uint64_t N = static_cast<std::uint64_t>(t.nodes());
  const std::uint64_t E = t.edge_child.size();
  const std::uint64_t I = static_cast<std::uint64_t>(n / t.ploidy);
  const std::uint64_t L = static_cast<std::uint64_t>(t.n_locus);
  const std::uint64_t S = t.site_position.size();
  const std::uint64_t M = t.mut_site.size();
  const double span = t.span;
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
                    for (std::uint64_t j = 0; j < N; ++j) k.put<std::uint32_t>(j < static_cast<std::uint64_t>(n) ? 1 : 0);
                  }});
  cols.push_back({"nodes/time", KasType::Float64, N, [&t, n](Sink& k) {
                    for (int g = 0; g < n; ++g) k.put<double>(0.0);
                    for (const MergerNode& m : t.mergers) k.put<double>(static_cast<double>(m.time));
                  }});
  cols.push_back(vector_column("nodes/population", KasType::Int32, t.population));
  cols.push_back({"nodes/individual", KasType::Int32, N, [&t, n, N](Sink& k) {
                    for (std::uint64_t j = 0; j < N; ++j)
                      k.put<std::int32_t>(j < static_cast<std::uint64_t>(n)
                                              ? static_cast<std::int32_t>(j / static_cast<std::uint64_t>(t.ploidy))
                                              : -1);
                  }});
  empty_ragged(cols, "nodes/metadata", N);
  empty_schema(cols, "nodes");

  // Edges (no metadata column: tskit takes an edge table without one).
  cols.push_back({"edges/left", KasType::Float64, E, [&t](Sink& k) {
                    for (std::size_t p = 0; p < t.mergers.size(); ++p)
                      for (std::uint32_t e = t.first_edge[p]; e < t.first_edge[p + 1]; ++e)
                        k.put<double>(static_cast<double>(t.mergers[p].locus - 1) * t.span);
                  }});
  cols.push_back({"edges/right", KasType::Float64, E, [&t](Sink& k) {
                    for (std::size_t p = 0; p < t.mergers.size(); ++p)
                      for (std::uint32_t e = t.first_edge[p]; e < t.first_edge[p + 1]; ++e)
                        k.put<double>(static_cast<double>(t.mergers[p].locus) * t.span);
                  }});
  cols.push_back({"edges/parent", KasType::Int32, E, [&t, n](Sink& k) {
                    for (std::size_t p = 0; p < t.mergers.size(); ++p)
                      for (std::uint32_t e = t.first_edge[p]; e < t.first_edge[p + 1]; ++e)
                        k.put<std::int32_t>(static_cast<std::int32_t>(n + static_cast<std::int64_t>(p)));
                  }});
  cols.push_back(vector_column("edges/child", KasType::Int32, t.edge_child));
  empty_schema(cols, "edges");
  cols.push_back(vector_column("indexes/edge_insertion_order", KasType::Int32, t.insertion));
  // Removal order: by right end, then newest parent first, which is the
  // insertion order of each locus reversed.
  cols.push_back({"indexes/edge_removal_order", KasType::Int32, E, [&t, L](Sink& k) {
                    for (std::uint64_t l = 1; l <= L; ++l)
                      for (std::uint32_t j = t.locus_edges[l]; j > t.locus_edges[l - 1]; --j)
                        k.put<std::int32_t>(t.insertion[j - 1]);
                  }});

  // Sites and mutations.
  cols.push_back(vector_column("sites/position", KasType::Float64, t.site_position));
  cols.push_back(text_column("sites/ancestral_state", KasType::UInt8, t.ancestral));
  cols.push_back(offset_column("sites/ancestral_state_offset", S, t.ancestral.size(),
                               [&t](std::uint64_t j) { return t.ancestral_offset[j]; }));
  empty_ragged(cols, "sites/metadata", S);
  empty_schema(cols, "sites");
  cols.push_back(vector_column("mutations/site", KasType::Int32, t.mut_site));
  cols.push_back(vector_column("mutations/node", KasType::Int32, t.mut_node));
  cols.push_back(vector_column("mutations/parent", KasType::Int32, t.mut_parent));
  cols.push_back(vector_column("mutations/time", KasType::Float64, t.mut_time));
  cols.push_back(text_column("mutations/derived_state", KasType::UInt8, t.derived));
  cols.push_back(offset_column("mutations/derived_state_offset", M, t.derived.size(),
                               [&t](std::uint64_t j) { return t.derived_offset[j]; }));
  empty_ragged(cols, "mutations/metadata", M);
  empty_schema(cols, "mutations");

  // Individuals.
  cols.push_back({"individuals/flags", KasType::UInt32, I, [I](Sink& k) {
                    for (std::uint64_t i = 0; i < I; ++i) k.put<std::uint32_t>(0);
                  }});
  cols.push_back({"individuals/location", KasType::Float64, 3 * I, [&ds, &t, I](Sink& k) {
                    for (std::uint64_t i = 0; i < I; ++i) {
                      const Coord& c = ds.sample_positions[1 + i * static_cast<std::uint64_t>(t.ploidy)];
                      k.put<double>(static_cast<double>(c.x()));
                      k.put<double>(static_cast<double>(c.y()));
                      k.put<double>(0.0);
                    }
                  }});
  cols.push_back(offset_column("individuals/location_offset", I, 3 * I, [](std::uint64_t j) { return 3 * j; }));
  cols.push_back({"individuals/parents", KasType::Int32, 0, [](Sink&) {}});
  cols.push_back(offset_column("individuals/parents_offset", I, 0, [](std::uint64_t) { return std::uint64_t{0}; }));
  empty_ragged(cols, "individuals/metadata", I);
  empty_schema(cols, "individuals");

  // Populations.
  std::string pop_text;
  std::vector<std::uint64_t> pop_offset{0};
  for (const Deme& d : t.demes) {
    pop_text += population_metadata(s, d);
    pop_offset.push_back(pop_text.size());
  }
  const std::uint64_t P = t.demes.size();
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
