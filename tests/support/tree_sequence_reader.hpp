#pragma once
// A reader of tree-sequence files for the tests, written from the published
// description of the kastore container and of tskit's data model: it loads
// the tables, checks the rules a tskit loader enforces, dumps the tables as
// text and decodes the genotypes of the samples by walking the trees.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace gridelle::testing {

// One array of a kastore file.
struct KasArray {
  int type = -1;  // 0 int8, 1 uint8, 4 int32, 5 uint32, 7 uint64, 9 float64 (others unused here)
  std::vector<unsigned char> bytes;
  std::uint64_t count = 0;
};

// Parses a kastore file, checking its header, the key packing, the sorted
// keys, the 8-byte alignment of adjacent arrays and the file size; the
// failures are appended to `problems`.
std::map<std::string, KasArray> read_kastore(const std::filesystem::path& file, std::vector<std::string>& problems);

struct TreeSequence {
  double sequence_length = 0;
  std::string time_units, uuid;
  std::vector<std::uint32_t> format_version;
  // Nodes.
  std::vector<std::uint32_t> node_flags;
  std::vector<double> node_time;
  std::vector<std::int32_t> node_population, node_individual;
  // Edges.
  std::vector<double> edge_left, edge_right;
  std::vector<std::int32_t> edge_parent, edge_child;
  std::vector<std::int32_t> insertion, removal;
  // Sites and mutations.
  std::vector<double> site_position;
  std::vector<std::string> ancestral_state;
  std::vector<std::int32_t> mut_site, mut_node, mut_parent;
  std::vector<double> mut_time;
  std::vector<std::string> derived_state;
  // Individuals, populations, provenances.
  std::vector<std::uint32_t> individual_flags;
  std::vector<std::vector<double>> individual_location;
  std::vector<std::string> individual_metadata;  // JSON: {"name": ...}
  std::string individual_schema;
  std::vector<std::string> population_metadata;
  std::string population_schema;
  std::vector<std::string> provenance_timestamp, provenance_record;
  std::size_t migrations = 0;

  std::vector<std::int32_t> samples() const;
  // The state of every sample at site j, decoded through the tree holding it.
  std::vector<std::string> genotypes(std::size_t site) const;
  // The tables as text, one block per table.
  std::string dump() const;
};

// Loads the file: every array tskit requires must be there with the type it
// requires (appended to `problems` otherwise), then every validity rule of
// the data model is checked (see validate).
TreeSequence load_tree_sequence(const std::filesystem::path& file, std::vector<std::string>& problems);

// The data model's rules: references in range, parents strictly older than
// children, edges sorted with contiguous parents, the edge indexes the
// sorted permutations, sites sorted and distinct, mutations sorted by site
// with parents first, mutation times between their node and its parent in
// the tree, mutation parents the nearest mutation above, one parent per
// child in each tree.
void validate(const TreeSequence& ts, std::vector<std::string>& problems);

}  // namespace gridelle::testing
