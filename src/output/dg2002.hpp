#pragma once
// DG2002-format data files (single-locus input of the Brevane program): per
// population, how many sampled genes carry each allelic state.
//  - the size-based layout (SMM, TPM, GSM): a line of sample sizes, then per
//    population a "pop" block of "state count" lines, the states numbered
//    from the smallest one seen at the locus;
//  - the count-vector layout (IAM, KAM): per population one line of the
//    counts of the states Kmin..Kmax, ended by ";".
//
// The counts are computed first (dg2002_counts), then formatted onto a
// stream; write_data_set_file (output_files.hpp) opens the data
// set's file and does both.
#include <cstdint>
#include <ostream>
#include <vector>

#include "common/console.hpp"
#include "genealogy/node_table.hpp"
#include "lattice/coord.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/output_files.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// Number of populations: the specific design's node count, otherwise
// dim_sample1 x dim_sample2.
int dg2002_population_count(const Settings& s);

// Population (from 1) of sampled gene g: by the sample position of its deme
// for a regular sample (running along x within a row, rows in y), by its
// rank in the gene order for a specific sample design.
int dg2002_population(const Settings& s, const std::vector<Coord>& sample_positions, int g);

// Whether the run's model takes the count-vector layout: IAM ('2') and KAM
// ('3'); the others take the size-based one.
bool dg2002_count_vector_layout(const Settings& s);

// Counts of the sampled genes per state index j (1..K, state Kmin + j - 1),
// locus (1..n_locus) and population (1..P), with the smallest and largest
// state index seen at each locus. Index 0 of every dimension is a spare
// entry.
struct Dg2002Counts {
  int K = 0;
  int n_locus = 0;
  int P = 0;
  std::vector<std::int32_t> count;
  std::vector<std::int32_t> min_seen;  // per locus, K when no state was seen
  std::vector<std::int32_t> max_seen;  // per locus, 0 when no state was seen

  std::size_t index(int j, int l, int p) const {
    return (static_cast<std::size_t>(j) * static_cast<std::size_t>(n_locus + 1) +
            static_cast<std::size_t>(l)) *
               static_cast<std::size_t>(P + 1) +
           static_cast<std::size_t>(p);
  }
  std::int32_t at(int j, int l, int p) const { return count[index(j, l, p)]; }
};

// Counts the data set's genes whose state lies in the data set's range
// data.Kmin..data.Kmax (under IAM its own smallest and largest states) and whose deme is one of
// the sample's populations. A table that cannot be had prints its allocation
// message and ends the run.
Dg2002Counts dg2002_counts(Console& con, const Settings& s, const RunCounters& counters,
                           const DataSetTables& data);

// The size-based layout; a newline separates the blocks of successive loci.
void write_dg2002_size_based(std::ostream& out, const Settings& s, const Dg2002Counts& t);
// The count-vector layout.
void write_dg2002_count_vectors(std::ostream& out, const Settings& s, const Dg2002Counts& t);

}  // namespace gridelle
