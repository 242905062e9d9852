#include "support/tree_sequence_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <tuple>

namespace gridelle::testing {

namespace {

std::uint64_t type_size(int type) {
  switch (type) {
    case 0:
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4:
    case 5:
    case 8: return 4;
    case 6:
    case 7:
    case 9: return 8;
    default: return 0;
  }
}

template <class T>
T read_at(const std::vector<unsigned char>& b, std::size_t off) {
  T v{};
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

std::string fmt(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

struct Loader {
  std::map<std::string, KasArray>& items;
  std::vector<std::string>& problems;

  const KasArray* get(const std::string& key, int type, bool required = true) {
    const auto it = items.find(key);
    if (it == items.end()) {
      if (required) problems.push_back("missing array " + key);
      return nullptr;
    }
    if (it->second.type != type) {
      problems.push_back("array " + key + " has type " + std::to_string(it->second.type) + ", wanted " +
                         std::to_string(type));
      return nullptr;
    }
    return &it->second;
  }
  template <class T>
  std::vector<T> column(const std::string& key, int type, bool required = true) {
    std::vector<T> v;
    const KasArray* a = get(key, type, required);
    if (a == nullptr) return v;
    v.resize(a->count);
    if (!v.empty()) std::memcpy(v.data(), a->bytes.data(), a->bytes.size());
    return v;
  }
  std::string text(const std::string& key, int type, bool required = true) {
    const KasArray* a = get(key, type, required);
    return a == nullptr ? std::string() : std::string(a->bytes.begin(), a->bytes.end());
  }
  // A ragged column: its data (of element type T), split by its offsets
  // (uint32 or uint64) into `rows` rows (rows < 0: as many as the offsets
  // give).
  template <class T>
  std::vector<std::vector<T>> ragged(const std::string& key, int type, std::int64_t rows) {
    std::vector<std::vector<T>> out;
    const std::vector<T> data = column<T>(key, type);
    const auto it = items.find(key + "_offset");
    if (it == items.end()) {
      problems.push_back("missing array " + key + "_offset");
      return out;
    }
    std::vector<std::uint64_t> off;
    if (it->second.type == 5) {
      for (std::uint32_t v : column<std::uint32_t>(key + "_offset", 5)) off.push_back(v);
    } else if (it->second.type == 7) {
      off = column<std::uint64_t>(key + "_offset", 7);
    } else {
      problems.push_back("offsets " + key + "_offset neither uint32 nor uint64");
      return out;
    }
    if (off.empty() || (rows >= 0 && off.size() != static_cast<std::size_t>(rows) + 1)) {
      problems.push_back(key + "_offset has " + std::to_string(off.size()) + " entries for " +
                         std::to_string(rows) + " rows");
      return out;
    }
    if (off.front() != 0 || off.back() != data.size()) problems.push_back(key + "_offset does not span the data");
    for (std::size_t j = 0; j + 1 < off.size(); ++j) {
      if (off[j] > off[j + 1] || off[j + 1] > data.size()) {
        problems.push_back(key + "_offset decreases or overruns");
        return out;
      }
      out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(off[j]),
                       data.begin() + static_cast<std::ptrdiff_t>(off[j + 1]));
    }
    return out;
  }
  std::vector<std::string> ragged_text(const std::string& key, std::int64_t rows) {
    std::vector<std::string> out;
    for (const auto& r : ragged<char>(key, 1, rows)) out.emplace_back(r.begin(), r.end());
    return out;
  }
};

}  // namespace

std::map<std::string, KasArray> read_kastore(const std::filesystem::path& file, std::vector<std::string>& problems) {
  std::map<std::string, KasArray> items;
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 64) {
    problems.push_back("file shorter than a kastore header");
    return items;
  }
  static const unsigned char kMagic[8] = {0x89, 'K', 'A', 'S', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(b.data(), kMagic, 8) != 0) problems.push_back("bad magic number");
  if (read_at<std::uint16_t>(b, 8) != 1) problems.push_back("kastore major version is not 1");
  const std::uint32_t n = read_at<std::uint32_t>(b, 12);
  if (read_at<std::uint64_t>(b, 16) != b.size()) problems.push_back("header file size differs from the file's");
  if (64 + 64 * static_cast<std::uint64_t>(n) > b.size()) {
    problems.push_back("descriptors overrun the file");
    return items;
  }
  std::uint64_t key_offset = 64 + 64 * static_cast<std::uint64_t>(n);
  std::uint64_t array_offset = 0;
  std::string previous;
  std::vector<std::tuple<std::string, int, std::uint64_t, std::uint64_t>> descs;
  for (std::uint32_t j = 0; j < n; ++j) {
    const std::size_t d = 64 + 64 * static_cast<std::size_t>(j);
    const int type = b[d];
    const auto ks = read_at<std::uint64_t>(b, d + 8), kl = read_at<std::uint64_t>(b, d + 16);
    const auto as = read_at<std::uint64_t>(b, d + 24), al = read_at<std::uint64_t>(b, d + 32);
    if (type_size(type) == 0) problems.push_back("bad type code " + std::to_string(type));
    if (ks != key_offset || ks + kl > b.size()) {
      problems.push_back("keys not packed after the descriptors");
      return items;
    }
    key_offset += kl;
    const std::string key(b.begin() + static_cast<std::ptrdiff_t>(ks), b.begin() + static_cast<std::ptrdiff_t>(ks + kl));
    if (j > 0 && !(previous < key)) problems.push_back("keys not sorted at " + key);
    previous = key;
    descs.emplace_back(key, type, as, al);
  }
  array_offset = key_offset;
  for (const auto& [key, type, as, al] : descs) {
    array_offset = (array_offset + 7) / 8 * 8;
    if (as != array_offset) problems.push_back("array " + key + " not adjacent and 8-byte aligned");
    const std::uint64_t size = al * type_size(type);
    if (as + size > b.size()) {
      problems.push_back("array " + key + " overruns the file");
      return items;
    }
    KasArray& a = items[key];
    a.type = type;
    a.count = al;
    a.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(as), b.begin() + static_cast<std::ptrdiff_t>(as + size));
    array_offset = as + size;
  }
  if (array_offset != b.size()) problems.push_back("the file does not end with its last array");
  return items;
}

TreeSequence load_tree_sequence(const std::filesystem::path& file, std::vector<std::string>& problems) {
  TreeSequence ts;
  std::map<std::string, KasArray> items = read_kastore(file, problems);
  if (!problems.empty()) return ts;
  Loader ld{items, problems};
  if (ld.text("format/name", 0) != "tskit.trees") problems.push_back("format/name is not tskit.trees");
  ts.format_version = ld.column<std::uint32_t>("format/version", 5);
  if (ts.format_version.size() != 2 || ts.format_version[0] != 12) problems.push_back("format version is not 12.x");
  const auto L = ld.column<double>("sequence_length", 9);
  ts.sequence_length = L.size() == 1 ? L[0] : 0;
  ts.uuid = ld.text("uuid", 0);
  if (ts.uuid.size() != 36) problems.push_back("uuid is not 36 characters");
  ts.time_units = ld.text("time_units", 0, false);
  ld.text("metadata", 0, false);
  ld.text("metadata_schema", 0, false);

  ts.node_time = ld.column<double>("nodes/time", 9);
  ts.node_flags = ld.column<std::uint32_t>("nodes/flags", 5);
  ts.node_population = ld.column<std::int32_t>("nodes/population", 4);
  ts.node_individual = ld.column<std::int32_t>("nodes/individual", 4);
  const auto nodes = static_cast<std::int64_t>(ts.node_time.size());
  ld.ragged<char>("nodes/metadata", 1, nodes);
  ld.text("nodes/metadata_schema", 1, false);

  ts.edge_left = ld.column<double>("edges/left", 9);
  ts.edge_right = ld.column<double>("edges/right", 9);
  ts.edge_parent = ld.column<std::int32_t>("edges/parent", 4);
  ts.edge_child = ld.column<std::int32_t>("edges/child", 4);
  ld.text("edges/metadata_schema", 1, false);
  ts.insertion = ld.column<std::int32_t>("indexes/edge_insertion_order", 4);
  ts.removal = ld.column<std::int32_t>("indexes/edge_removal_order", 4);

  ts.site_position = ld.column<double>("sites/position", 9);
  const auto sites = static_cast<std::int64_t>(ts.site_position.size());
  ts.ancestral_state = ld.ragged_text("sites/ancestral_state", sites);
  ld.ragged<char>("sites/metadata", 1, sites);
  ld.text("sites/metadata_schema", 1, false);

  ts.mut_site = ld.column<std::int32_t>("mutations/site", 4);
  ts.mut_node = ld.column<std::int32_t>("mutations/node", 4);
  ts.mut_parent = ld.column<std::int32_t>("mutations/parent", 4);
  ts.mut_time = ld.column<double>("mutations/time", 9);
  const auto muts = static_cast<std::int64_t>(ts.mut_site.size());
  ts.derived_state = ld.ragged_text("mutations/derived_state", muts);
  ld.ragged<char>("mutations/metadata", 1, muts);
  ld.text("mutations/metadata_schema", 1, false);

  ts.individual_flags = ld.column<std::uint32_t>("individuals/flags", 5);
  const auto inds = static_cast<std::int64_t>(ts.individual_flags.size());
  ts.individual_location = ld.ragged<double>("individuals/location", 9, inds);
  ld.ragged<std::int32_t>("individuals/parents", 4, inds);
  ts.individual_metadata = ld.ragged_text("individuals/metadata", inds);
  ts.individual_schema = ld.text("individuals/metadata_schema", 1, false);

  ts.population_metadata = ld.ragged_text("populations/metadata", -1);
  ts.population_schema = ld.text("populations/metadata_schema", 1, false);

  for (const char* k : {"migrations/left", "migrations/right", "migrations/time"}) ld.column<double>(k, 9);
  for (const char* k : {"migrations/node", "migrations/source", "migrations/dest"}) ld.column<std::int32_t>(k, 4);
  ts.migrations = ld.column<double>("migrations/left", 9).size();
  ld.ragged<char>("migrations/metadata", 1, static_cast<std::int64_t>(ts.migrations));

  ts.provenance_timestamp = ld.ragged_text("provenances/timestamp", -1);
  ts.provenance_record = ld.ragged_text("provenances/record", static_cast<std::int64_t>(ts.provenance_timestamp.size()));

  // Columns of one table have one length.
  auto same = [&](const std::string& what, std::size_t a, std::size_t b) {
    if (a != b) problems.push_back(what + ": columns of different lengths");
  };
  same("nodes", ts.node_time.size(), ts.node_flags.size());
  same("nodes", ts.node_time.size(), ts.node_population.size());
  same("nodes", ts.node_time.size(), ts.node_individual.size());
  same("edges", ts.edge_left.size(), ts.edge_right.size());
  same("edges", ts.edge_left.size(), ts.edge_parent.size());
  same("edges", ts.edge_left.size(), ts.edge_child.size());
  same("edge indexes", ts.edge_left.size(), ts.insertion.size());
  same("edge indexes", ts.edge_left.size(), ts.removal.size());
  same("mutations", ts.mut_site.size(), ts.mut_node.size());
  same("mutations", ts.mut_site.size(), ts.mut_parent.size());
  same("mutations", ts.mut_site.size(), ts.mut_time.size());
  if (problems.empty()) validate(ts, problems);
  return ts;
}

void validate(const TreeSequence& ts, std::vector<std::string>& p) {
  const auto N = static_cast<std::int32_t>(ts.node_time.size());
  const auto E = ts.edge_left.size();
  const auto P = static_cast<std::int32_t>(ts.population_metadata.size());
  const auto I = static_cast<std::int32_t>(ts.individual_flags.size());
  const double L = ts.sequence_length;
  if (!(L > 0) || !std::isfinite(L)) p.push_back("sequence length not positive");
  for (std::int32_t u = 0; u < N; ++u) {
    if (!std::isfinite(ts.node_time[static_cast<std::size_t>(u)])) p.push_back("node time not finite");
    const auto pop = ts.node_population[static_cast<std::size_t>(u)];
    const auto ind = ts.node_individual[static_cast<std::size_t>(u)];
    if (pop < -1 || pop >= P) p.push_back("node " + std::to_string(u) + ": population out of range");
    if (ind < -1 || ind >= I) p.push_back("node " + std::to_string(u) + ": individual out of range");
  }
  // Edges: intervals, references, time order, sorting, contiguous parents.
  std::vector<char> parent_done(static_cast<std::size_t>(std::max(N, 0)), 0);
  for (std::size_t e = 0; e < E; ++e) {
    const double l = ts.edge_left[e], r = ts.edge_right[e];
    const std::int32_t pa = ts.edge_parent[e], ch = ts.edge_child[e];
    const std::string at = "edge " + std::to_string(e) + ": ";
    if (!(l >= 0 && r <= L && l < r)) p.push_back(at + "bad interval");
    if (pa < 0 || pa >= N || ch < 0 || ch >= N) {
      p.push_back(at + "node out of range");
      return;
    }
    const double tp = ts.node_time[static_cast<std::size_t>(pa)], tc = ts.node_time[static_cast<std::size_t>(ch)];
    if (!(tc < tp)) p.push_back(at + "parent not strictly older than child");
    if (e > 0) {
      const std::int32_t pa0 = ts.edge_parent[e - 1], ch0 = ts.edge_child[e - 1];
      const double tp0 = ts.node_time[static_cast<std::size_t>(pa0)];
      const auto key = std::make_tuple(tp, pa, ch, l);
      const auto key0 = std::make_tuple(tp0, pa0, ch0, ts.edge_left[e - 1]);
      if (!(key0 < key)) p.push_back(at + "edges not sorted by (parent time, parent, child, left)");
      if (pa != pa0) {
        parent_done[static_cast<std::size_t>(pa0)] = 1;
        if (parent_done[static_cast<std::size_t>(pa)]) p.push_back(at + "edges of a parent not contiguous");
      }
    }
  }
  // Indexes: the sorted permutations.
  std::vector<std::int32_t> in(E), out(E);
  std::iota(in.begin(), in.end(), 0);
  std::iota(out.begin(), out.end(), 0);
  auto T = [&](std::int32_t e) { return ts.node_time[static_cast<std::size_t>(ts.edge_parent[static_cast<std::size_t>(e)])]; };
  auto pe = [&](std::int32_t e) { return ts.edge_parent[static_cast<std::size_t>(e)]; };
  auto ce = [&](std::int32_t e) { return ts.edge_child[static_cast<std::size_t>(e)]; };
  std::sort(in.begin(), in.end(), [&](std::int32_t a, std::int32_t b) {
    return std::make_tuple(ts.edge_left[static_cast<std::size_t>(a)], T(a), pe(a), ce(a)) <
           std::make_tuple(ts.edge_left[static_cast<std::size_t>(b)], T(b), pe(b), ce(b));
  });
  std::sort(out.begin(), out.end(), [&](std::int32_t a, std::int32_t b) {
    return std::make_tuple(ts.edge_right[static_cast<std::size_t>(a)], -T(a), -pe(a), -ce(a)) <
           std::make_tuple(ts.edge_right[static_cast<std::size_t>(b)], -T(b), -pe(b), -ce(b));
  });
  if (in != ts.insertion) p.push_back("edge insertion index is not the sorted permutation");
  if (out != ts.removal) p.push_back("edge removal index is not the sorted permutation");
  // Sites.
  for (std::size_t j = 0; j < ts.site_position.size(); ++j) {
    const double x = ts.site_position[j];
    if (!(x >= 0 && x < L)) p.push_back("site " + std::to_string(j) + " off the sequence");
    if (j > 0 && !(ts.site_position[j - 1] < x)) p.push_back("sites not sorted and distinct");
  }
  // Mutations: references, order, times against their node and parent.
  const auto M = static_cast<std::int32_t>(ts.mut_site.size());
  const auto S = static_cast<std::int32_t>(ts.site_position.size());
  for (std::int32_t m = 0; m < M; ++m) {
    const auto j = static_cast<std::size_t>(m);
    const std::string at = "mutation " + std::to_string(m) + ": ";
    const std::int32_t site = ts.mut_site[j], node = ts.mut_node[j], par = ts.mut_parent[j];
    if (site < 0 || site >= S || node < 0 || node >= N || par < -1 || par >= M || par == m) {
      p.push_back(at + "reference out of range");
      return;
    }
    if (!(ts.mut_time[j] >= ts.node_time[static_cast<std::size_t>(node)])) p.push_back(at + "younger than its node");
    if (m > 0 && ts.mut_site[j - 1] > site) p.push_back(at + "mutations not sorted by site");
    if (m > 0 && ts.mut_site[j - 1] == site && ts.mut_time[j - 1] < ts.mut_time[j])
      p.push_back(at + "mutations of a site not sorted oldest first");
    if (par >= 0) {
      if (par > m) p.push_back(at + "parent listed after it");
      if (ts.mut_site[static_cast<std::size_t>(par)] != site) p.push_back(at + "parent at another site");
      if (ts.mut_time[static_cast<std::size_t>(par)] < ts.mut_time[j]) p.push_back(at + "older than its parent");
    }
  }
  // The trees, left to right: one parent per child, mutation times below
  // the parent node, mutation parents the nearest mutation above.
  std::vector<std::int32_t> parent(static_cast<std::size_t>(N), -1);
  std::size_t a = 0, b = 0, site = 0, mut = 0;
  double left = 0;
  std::vector<std::int32_t> last_mut(static_cast<std::size_t>(N), -1);
  while (left < L) {
    while (b < E && ts.edge_right[static_cast<std::size_t>(ts.removal[b])] == left)
      parent[static_cast<std::size_t>(ce(ts.removal[b++]))] = -1;
    while (a < E && ts.edge_left[static_cast<std::size_t>(ts.insertion[a])] == left) {
      const std::int32_t e = ts.insertion[a++];
      if (parent[static_cast<std::size_t>(ce(e))] != -1) p.push_back("a child with two parents in one tree");
      parent[static_cast<std::size_t>(ce(e))] = pe(e);
    }
    double right = L;
    if (a < E) right = std::min(right, ts.edge_left[static_cast<std::size_t>(ts.insertion[a])]);
    if (b < E) right = std::min(right, ts.edge_right[static_cast<std::size_t>(ts.removal[b])]);
    if (!(right > left)) {
      p.push_back("empty tree interval");
      return;
    }
    for (; site < ts.site_position.size() && ts.site_position[site] < right; ++site) {
      const std::size_t first = mut;
      for (; mut < ts.mut_site.size() && ts.mut_site[mut] == static_cast<std::int32_t>(site); ++mut) {
        const std::int32_t u = ts.mut_node[mut];
        const std::int32_t up = parent[static_cast<std::size_t>(u)];
        if (up >= 0 && !(ts.mut_time[mut] < ts.node_time[static_cast<std::size_t>(up)]))
          p.push_back("mutation " + std::to_string(mut) + ": not younger than the parent of its node");
        std::int32_t expected = -1;
        for (std::int32_t v = u; v >= 0 && expected < 0; v = parent[static_cast<std::size_t>(v)])
          if (last_mut[static_cast<std::size_t>(v)] >= 0) expected = last_mut[static_cast<std::size_t>(v)];
        if (ts.mut_parent[mut] != expected) p.push_back("mutation " + std::to_string(mut) + ": wrong parent mutation");
        last_mut[static_cast<std::size_t>(u)] = static_cast<std::int32_t>(mut);
      }
      for (std::size_t k = first; k < mut; ++k) last_mut[static_cast<std::size_t>(ts.mut_node[k])] = -1;
    }
    left = right;
  }
  if (mut != ts.mut_site.size()) p.push_back("mutations left over after the last tree");
  // Individuals.
  for (const auto& loc : ts.individual_location)
    if (loc.size() != 3) p.push_back("individual location not [x, y, 0]");
  // Each individual named in its JSON metadata, as the schema says.
  if (ts.individual_schema.find("\"codec\":\"json\"") == std::string::npos)
    p.push_back("individuals' metadata not JSON");
  for (const std::string& m : ts.individual_metadata)
    if (m.size() < 2 || m.rfind("{\"name\":\"x", 0) != 0 || m.back() != '}') p.push_back("individual metadata without a name: " + m);
  if (ts.provenance_record.size() != 1) p.push_back("not one provenance row");
}

std::vector<std::int32_t> TreeSequence::samples() const {
  std::vector<std::int32_t> s;
  for (std::size_t u = 0; u < node_flags.size(); ++u)
    if (node_flags[u] & 1u) s.push_back(static_cast<std::int32_t>(u));
  return s;
}

std::vector<std::string> TreeSequence::genotypes(std::size_t site) const {
  const double x = site_position[site];
  std::vector<std::int32_t> parent(node_time.size(), -1);
  for (std::size_t e = 0; e < edge_left.size(); ++e)
    if (edge_left[e] <= x && x < edge_right[e]) parent[static_cast<std::size_t>(edge_child[e])] = edge_parent[e];
  // The latest mutation of the site on each node (mutations are listed
  // oldest first).
  std::map<std::int32_t, std::string> state_at;
  for (std::size_t m = 0; m < mut_site.size(); ++m)
    if (mut_site[m] == static_cast<std::int32_t>(site)) state_at[mut_node[m]] = derived_state[m];
  std::vector<std::string> g;
  for (const std::int32_t s : samples()) {
    std::string state = ancestral_state[site];
    for (std::int32_t v = s; v >= 0; v = parent[static_cast<std::size_t>(v)]) {
      const auto it = state_at.find(v);
      if (it != state_at.end()) {
        state = it->second;
        break;
      }
    }
    g.push_back(state);
  }
  return g;
}

std::string TreeSequence::dump() const {
  std::ostringstream o;
  o << "sequence_length " << fmt(sequence_length) << "\ntime_units " << time_units << "\nformat_version";
  for (auto v : format_version) o << ' ' << v;
  o << "\n\nnodes: id flags time population individual\n";
  for (std::size_t u = 0; u < node_time.size(); ++u)
    o << u << ' ' << node_flags[u] << ' ' << fmt(node_time[u]) << ' ' << node_population[u] << ' '
      << node_individual[u] << '\n';
  o << "\nedges: id left right parent child\n";
  for (std::size_t e = 0; e < edge_left.size(); ++e)
    o << e << ' ' << fmt(edge_left[e]) << ' ' << fmt(edge_right[e]) << ' ' << edge_parent[e] << ' ' << edge_child[e]
      << '\n';
  o << "\nedge insertion order:";
  for (auto e : insertion) o << ' ' << e;
  o << "\nedge removal order:";
  for (auto e : removal) o << ' ' << e;
  o << "\n\nsites: id position ancestral_state\n";
  for (std::size_t j = 0; j < site_position.size(); ++j)
    o << j << ' ' << fmt(site_position[j]) << ' ' << ancestral_state[j] << '\n';
  o << "\nmutations: id site node time derived_state parent\n";
  for (std::size_t m = 0; m < mut_site.size(); ++m)
    o << m << ' ' << mut_site[m] << ' ' << mut_node[m] << ' ' << fmt(mut_time[m]) << ' ' << derived_state[m] << ' '
      << mut_parent[m] << '\n';
  o << "\nindividuals: id flags location\n";
  for (std::size_t i = 0; i < individual_flags.size(); ++i) {
    o << i << ' ' << individual_flags[i];
    for (std::size_t k = 0; k < individual_location[i].size(); ++k) o << (k ? "," : " ") << fmt(individual_location[i][k]);
    o << '\n';
  }
  o << "\npopulations: id metadata\n";
  for (std::size_t j = 0; j < population_metadata.size(); ++j) o << j << ' ' << population_metadata[j] << '\n';
  o << "\nmigrations: " << migrations << " rows\n";
  return o.str();
}

}  // namespace gridelle::testing
