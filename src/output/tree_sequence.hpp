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
//  - Individuals: one per sampled individual, located at [x, y, 0].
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

#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// The data set rc.rep (all loci of `node_table` done) as a tree sequence.
void write_tree_sequence(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                         const NodeTable& node_table, const std::string& timestamp);

// Stand-in until the columns land: a copy of every locus's records.
class TreeSequenceColumns {
 public:
  void start(const Settings& s, const RunCounters& rc) {
    all_.allocate(Console::standard(), rc.n_genes, s.n_locus);
    all_.reset_all(rc.n_genes, s.n_locus);
  }
  void add_locus(const Settings&, const RunCounters& rc, const DataSetTables&, const NodeTable& node_table,
                 int locus) {
    for (int c = 1; c <= 2 * rc.n_genes; ++c) all_(c, locus) = node_table(c, locus);
  }
  void write(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
             const std::string& timestamp) const {
    write_tree_sequence(out, s, rc, ds, all_, timestamp);
  }
  std::uint64_t bytes() const { return all_.bytes(); }

 private:
  NodeTable all_;
};

// The time a provenance row records, ISO 8601 in UTC: the environment
// variable SOURCE_DATE_EPOCH (seconds since 1970) when it is set, as for
// reproducible files, otherwise the current time.
std::string tree_sequence_timestamp();

}  // namespace gridelle
