#pragma once
// The genealogies and mutations of a data set as one tskit tree sequence
// (`name_k.trees`): a kastore container of named, typed arrays holding the
// tables of tskit's data model, file format 12.
//
// The loci are laid end to end: locus l covers [(l - 1) S, l S), S being
// Sequence_Length under DNA and 1 otherwise, so that each locus is one tree.
//  - Nodes: the sampled genes first (node g - 1 is gene g, flagged as a
//    sample, time 0, in the individual it belongs to), then every merger node
//    of every locus, numbered by time (generations), then locus, then creation
//    order. A merger node whose parent was created in the same generation (the
//    merger rule chains such nodes when four or more lineages meet in one
//    parent) is folded into that parent, which takes all its children: tskit
//    wants a parent strictly older than its child. The node table itself is
//    not changed.
//  - Populations: one row per deme a node lies in, the sampled demes first in
//    gene order, then the demes of the merger nodes in node order; a deme is a
//    lattice node (x, y) of the lattice of a phase, the phase of the node's
//    generation. JSON metadata: name, phase, x, y and the phase's lattice size.
//  - Individuals: one per sampled individual, located at [x, y, 0], with JSON
//    metadata {"name": ...}, its sample name in the VCF files.
//  - Edges: one per branch per locus, sorted by parent time, parent and child,
//    with both edge indexes.
//  - Sites and mutations: under the microsatellite models and SNP, one site
//    per locus at its start. Its ancestral state is the allelic state of the
//    locus's root. Every mutation the pass applied is listed (ds.branch_states,
//    in the order applied): the k of a branch from t (child) to t + L
//    (parent) at t + L (k + 1 - j) / (k + 1), j = 1..k, the older first, the
//    parent of each the one before it on the branch or, for the first, the
//    nearest mutation above. Under SNP, and for tables built without that
//    record, a branch whose child carries another state than its parent holds
//    one mutation to the child's state, at the middle of the branch. States are decimal
//    numbers, except under SNP, where they are the REF and ALT nucleotides of
//    the VCF files (state 1 REF, state 2 ALT). Under DNA, one site per
//    segregating site (site p of locus l at (l - 1) S + p - 1) with its one
//    mutation, REF to ALT as in the VCF files, at the middle of its branch.
//  - Provenance: one row recording the program version, the seed, the data set
//    and the settings file's text, stamped with `timestamp`.
// The file's UUID is derived from the bytes written before it, so the same
// data set with the same timestamp gives the same file.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Per-node fields of a locus the columns read (a copy of part of a node record).
struct TreeSequenceNode {
  std::int32_t parent_node, generation, allele, child_count, deme_x, deme_y;
};

// The tables of one data set's file, taken locus by locus as each locus is
// accepted, in compact columns, so that the node table may be reset right
// after; the file is assembled from them once the last locus is in.
//
// Held per kept merger node: its time, its deme (numbered in order of first
// addition) and where its children start; per edge its child. A child or a
// mutation's node refers to a merger node by its place in the order of
// addition (n + place), which becomes its id when the file is written: ids
// follow (time, locus, creation) and are only known once every locus is in.
// Sites and mutations are numbered as they come, locus after locus.
class TreeSequenceColumns {
 public:
  // A data set starts: every column emptied, capacity kept.
  void start(const Settings& s, const RunCounters& rc);
  // Locus `locus`, the next after those already added, is accepted: its kept
  // merger nodes, edges, sites and mutations, read from node_table(c, locus)
  // for c = 0..2n, ds.dna.sites(locus) under DNA, and
  // ds.branch_states.of(locus) when the mutation pass recorded that locus
  // (ds.branch_states.loci() >= locus). Nothing of the node table is read
  // later, so it may be reset right after. A locus out of turn, or other
  // sampled genes than at start, is a logic error; more than 2^31 - 1 nodes,
  // edges or mutations in the data set a length error.
  void add_locus(const Settings& s, const RunCounters& rc, const DataSetTables& ds, const NodeTable& node_table,
                 int locus);
  // The same from the fields of nodes 0..2n of the locus.
  void add_locus(const Settings& s, const RunCounters& rc, const DataSetTables& ds, const TreeSequenceNode* nodes,
                 int locus);
  // The file of the data set once loci 1..n_locus are in (sample positions
  // from ds.sample_positions; a logic error before). Leaves the columns as
  // they were; its working arrays are kept for the next data set.
  void write(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
             const std::string& timestamp);
  // Heap bytes held (capacity), columns and working arrays.
  std::uint64_t bytes() const;

 private:
  struct Deme {
    std::int32_t phase, x, y;
  };
  // Deme numbers by (phase, x, y): open addressing on the packed key.
  class DemeIndex {
   public:
    void clear();
    // The number of the deme, `next` when it is new (then `added` is set).
    std::int32_t find_or_add(std::uint64_t key, std::int32_t next, bool& added);
    std::uint64_t bytes() const;

   private:
    std::size_t slot(std::uint64_t key) const;  // the key's slot, or the empty one where it goes
    std::vector<std::uint64_t> keys_;
    std::vector<std::int32_t> values_;  // -1: empty slot
    std::size_t count_ = 0;
  };
  std::int32_t deme_of(int phase, int x, int y);
  void taken(int l);  // locus l is in
  void assign_ids();

  int n_ = 0;       // sampled genes = sample nodes
  int ploidy_ = 1;  // genes per individual
  int n_locus_ = 0;
  int loci_ = 0;    // loci added so far
  double span_ = 1; // length of a locus: its sites under DNA, 1 otherwise

  // Kept merger nodes in order of addition: locus after locus, in each by
  // time then creation.
  std::vector<std::int32_t> time_;
  std::vector<std::int32_t> deme_;          // provisional deme number
  std::vector<std::uint32_t> first_child_;  // start of its children in child_; one past the last
  std::vector<std::int32_t> child_;         // per edge: gene id, or n + place of a merger node
  std::vector<std::uint32_t> locus_start_;  // per locus 1..: place of its first node; [0] = 0
  DemeIndex deme_index_;
  std::vector<Deme> demes_;  // by provisional number

  // Sites and mutations, in file order.
  std::vector<double> site_position_;
  std::vector<char> ancestral_;  // the rows' texts end to end
  std::vector<std::uint8_t> ancestral_length_;
  std::vector<std::int32_t> mut_site_, mut_node_, mut_parent_;  // mut_node_ as child_
  std::vector<double> mut_time_;
  std::vector<char> derived_;
  std::vector<std::uint8_t> derived_length_;

  // Working arrays of one locus (indexed by node number 0..2n).
  std::vector<TreeSequenceNode> view_;
  std::vector<std::int32_t> code_;  // the id reference of each node: gene id, or n + place
  std::vector<std::int64_t> kept_;  // (time, node) of the kept merger nodes
  std::vector<std::uint32_t> fill_;
  struct Found {
    double time;
    std::int32_t node;
    int local;
    int j;      // the j-th mutation of its branch, from the parent down
    int state;  // the state it leaves
  };
  std::vector<Found> found_;
  std::vector<std::int32_t> mutation_of_, nearest_, previous_;

  // Working arrays of the file, by node id - n (rank) or by place.
  std::vector<std::uint32_t> order_;       // by rank: place
  std::vector<std::int32_t> id_;           // by place: id
  std::vector<std::uint32_t> edge_start_;  // by rank: first edge; one past the last
  std::vector<std::int32_t> locus_of_;     // by rank: locus
  std::vector<std::int32_t> population_;   // by provisional deme: population row, -1 before
  std::vector<std::int32_t> sample_row_;   // by gene: population row
  std::vector<Deme> rows_;                 // population rows
  std::vector<std::uint32_t> counts_;      // buckets of the sort by time
};

// The data set rc.rep (all loci of `node_table` done) as a tree sequence.
void write_tree_sequence(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                         const NodeTable& node_table, const std::string& timestamp);

// The time a provenance row records, ISO 8601 in UTC: the environment
// variable SOURCE_DATE_EPOCH (seconds since 1970) when it is set, as for
// reproducible files, otherwise the current time.
std::string tree_sequence_timestamp();

}  // namespace gridelle
