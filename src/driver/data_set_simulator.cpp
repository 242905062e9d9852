/*
 * Simulates one data set at a time and hands its results on for output. A data set passes through
 * reset, the loop over loci, the closing bounds and dispersal statistics, and then the data-set
 * statistics; lines and write_data_files read the finished state. Everything lives in st_, whose
 * large tables are allocated once and reused. A data set either carries on from the previous one
 * or starts fresh, as the first of a run would. An interrupt drops the data set before its
 * statistics are computed.
 */
#include "driver/data_set_simulator.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/interrupt.hpp"
#include "common/storage.hpp"
#include "driver/progress.hpp"
#include "driver/run.hpp"
#include "output/output_files.hpp"
#include "statistics/identity.hpp"
#include "statistics/statistics_files.hpp"

namespace gridelle {

namespace {

std::size_t idx(int i) { return static_cast<std::size_t>(i); }

// Vectors emptied but keeping their storage, moved into `to`.
template <class T>
void keep_storage(std::vector<T>& from, std::vector<T>& to) {
  // clear leaves the capacity in place and swap hands it over without an allocation. Only storage
  // survives, so whoever uses the table next has to size it.
  from.clear();
  to.swap(from);
}

// The dispersal, lattice and genealogy states as a run starts them, the
// storage of their tables kept: a data set then rebuilds the distributions,
// their report sums and the node sizes exactly as the first data set of a
// run does.
void renew_states(DataSetState& b) {
  // Every field not carried over below returns to its default. A table added to DispersalState
  // needs its own line here, or its storage is given up at each fresh data set.
  DispersalState d;
  keep_storage(b.disp.axial_kernel, d.axial_kernel);
  keep_storage(b.disp.axial_cumulative_x, d.axial_cumulative_x);
  keep_storage(b.disp.axial_cumulative_y, d.axial_cumulative_y);
  keep_storage(b.disp.g_uncorrected_rates, d.g_uncorrected_rates);
  keep_storage(b.disp.origin_tables.slot_x, d.origin_tables.slot_x);
  keep_storage(b.disp.origin_tables.slot_y, d.origin_tables.slot_y);
  keep_storage(b.disp.origin_tables.cells, d.origin_tables.cells);
  keep_storage(b.disp.origin_tables.denom_of_slot, d.origin_tables.denom_of_slot);
  keep_storage(b.disp.origin_tables.axis_x, d.origin_tables.axis_x);
  keep_storage(b.disp.origin_tables.axis_y, d.origin_tables.axis_y);
  keep_storage(b.disp.origin_tables.dest_x, d.origin_tables.dest_x);
  keep_storage(b.disp.origin_tables.dest_y, d.origin_tables.dest_y);
  // This is set in allocate(), which does its work only once, so it has to be carried across the
  // renewal.
  d.record_builds = b.disp.record_builds;
  b.disp = std::move(d);

  LatticeState lat;
  // The matrix also keeps the size allocate() gave it, and the fill clears the deme sizes of the
  // last data set.
  lat.deme_sizes = std::move(b.lat.deme_sizes);
  lat.deme_sizes.fill(0);
  b.lat = std::move(lat);

  b.gen = GenealogyState{};
}

}  // namespace

RunFrame run_frame(const Settings& s, const GenealogyOptions& genealogy, const Matrix<int>* density_matrix) {
  // Genes per sampled node: 10 individuals of ploidy 2 make 20, so a regular 3 by 3 sample has 180
  // genes.
  const int per_node = s.sampled_per_deme * s.ploidy;
  RunFrame f{s};
  f.genealogy = genealogy;
  f.density_matrix = density_matrix;
  f.n_genes =
      s.specific_sample_design ? per_node * s.Spec_SampleSize : per_node * s.dim_sample1 * s.dim_sample2;
  f.largest_side = std::max(s.max_lattice_x, s.max_lattice_y);
  return f;
}

DataSetSimulator::DataSetSimulator(Console& con, const RunFrame& frame, MTRand& rng,
                                   std::ostream& run_summary)
    : con_(con),
      s_(frame.settings),
      frame_(frame),
      rng_(rng),
      run_summary_(run_summary),
      ctx_{s_,       st_.genealogy, st_.dataset, st_.node_table, st_.lin, st_.lat,
           st_.disp, st_.gen,       st_.emp,     rng_,           con_,    run_summary_} {
  st_.counters.n_genes = frame.n_genes;
  st_.counters.largest_side = frame.largest_side;
  // Copied after the gene count and largest side are set. The two sets of counters are separate
  // from here on, so later code updates rep and locus in both.
  st_.genealogy = st_.counters;
  ctx_.options = frame.genealogy;
  ctx_.density_matrix = frame.density_matrix;
}

void DataSetSimulator::allocate() {
  // reset() calls this for each data set; the calls after the first do nothing.
  if (allocated_) return;
  const Settings& s = s_;
  Console& con = con_;
  st_.stat.n_classes = distance_class_count(s);
  st_.lat.allocate(con, s);
  if (s.effective_dispersal) st_.emp.start_run(con, frame_.largest_side, s.max_lattice_x, s.max_lattice_y);
  st_.node_table.allocate_one_locus(con, frame_.n_genes);
  reserve_genealogy_tables(s, st_.disp);
  st_.disp.record_builds = s.Html_Report;
  // The lineage tables keep their size from one locus attempt to the next,
  // so they are created once; sample placement resets what a locus reads.
  st_.lin.allocate(con, frame_.n_genes);
  allocated_ = true;
}

// With a fresh start the genealogy counters, the dispersal, lattice and genealogy states and the
// largest MRCA begin again. Otherwise they carry on from the data set before. The data-set tables
// are set up anew in both cases.
void DataSetSimulator::reset(int rep, DataSetStart start) {
  allocate();
  const Settings& s = s_;
  Console& con = con_;
  const int n_locus = s.n_locus;
  const int n_genes = frame_.n_genes;
  DataSetState& b = st_;
  interrupted_ = false;
  ctx_.data_set = rep;
  b.counters.rep = rep;
  b.counters.locus = 0;
  b.genealogy.rep = rep;
  if (start == DataSetStart::fresh) {
    // The copy takes over the rep and locus just set, and rep is then put to 1, so the genealogy
    // code sees a first data set whatever the real number is.
    b.genealogy = b.counters;
    b.genealogy.rep = 1;
    // Cleared so that the model summary at the end of this function is written again for this data
    // set.
    b.genealogy.dispersal_summary_written = false;
    renew_states(b);
  }

  print_data_set_counter(con, rep, s.data_set_count);
  con.flush();

  // Data-set tables.
  if (s.effective_dispersal) {
    // An independent data set also restarts the run-level dispersal tables, and this must come
    // before the data-set tables are started.
    if (start == DataSetStart::fresh)
      b.emp.start_run(con, frame_.largest_side, s.max_lattice_x, s.max_lattice_y);
    b.emp.start_data_set(con, frame_.largest_side, s.max_lattice_x, s.max_lattice_y);
  }
  DataSetTables& ds = b.dataset;
  // Loci are numbered from 1 and index these tables directly: 10 loci give 12 entries, 0..11.
  gridelle::allocate(con, ds.allele_count, n_locus + 2, alloc_msg::ivector);
  gridelle::allocate(con, ds.allele_max, n_locus + 2, alloc_msg::ivector);
  gridelle::allocate(con, ds.allele_min, n_locus + 2, alloc_msg::ivector);
  gridelle::allocate(con, ds.mrca, n_locus + 2, alloc_msg::ivector);
  gridelle::allocate(con, ds.sample_positions, 2 * static_cast<std::ptrdiff_t>(n_genes) + 2,
                     alloc_msg::istructure);
  // The data files print the largest MRCA so far: of the run when the data
  // sets carry on, of the data set when it is independent.
  if (start == DataSetStart::fresh) ds.mrca_max = 0;
  // The bounds go back to the settings for each data set, because end_loci passes these tables on
  // for models whose bounds come from the states.
  ds.Kmin = s.Kmin;
  ds.Kmax = s.Kmax;
  if (traits_of(s.model_mut).sequence_sites) ds.dna.start(n_locus, s.seq_length);
  // One byte a state to start with: the matrix widens when an accepted locus
  // holds a state out of range, so it stays the narrowest for the data set.
  ds.genotypes.start(n_genes, n_locus, 1);
  const bool letters = labels_states(s.model_mut) && s.migrate_letters;
  // Without letters the table is still started, with no genes and no loci, so nothing from an
  // earlier data set remains in it.
  ds.letters.start(letters ? n_genes : 0, letters ? n_locus : 0, 1);
  allocate_dataset_statistics(con, b.stat, s);
  b.node_table.follow(1);
  reset_locus_nodes(b.node_table, n_genes, 1);
  b.locus_files.start(con, s, b.counters);
  reset_means(b.stat, s, ds, b.ms.allele_count_mean);
  // Once a data set that carries on finds the dispersal summary written, the model summary is not
  // repeated.
  if (!b.genealogy.dispersal_summary_written) write_model_summary(s, run_summary_);
}

void DataSetSimulator::simulate_loci() {
  LocusObserver plain;
  simulate_loci(plain);
}

// The locus number advances only when a locus is accepted, so the number of passes can exceed
// n_locus. The genealogy itself is supplied by the observer, which returns its generation count;
// the other hooks mark the stages.
void DataSetSimulator::simulate_loci(LocusObserver& observer) {
  const Settings& s = s_;
  Console& con = con_;
  DataSetState& b = st_;
  const int n_locus = s.n_locus;
  const int n_genes = frame_.n_genes;
  b.counters.locus = 1;
  while (b.counters.locus <= n_locus) {
    // Checked before each attempt, so a long series of rejected loci can still be stopped.
    if (interrupt_signal() != 0) {
      drop_data_set();
      return;
    }
    const int locus = b.counters.locus;
    b.node_table.follow(locus);
    if (n_locus < 100) {
      print_locus_counter(con, locus, n_locus);
      con.flush();
    }
    b.genealogy.locus = locus;
    const int generation = observer.genealogy(ctx_);
    // A signal during the genealogy: the locus is incomplete.
    if (ctx_.gen.interrupted) {
      drop_data_set();
      return;
    }
    observer.genealogy_done(rng_);
    // The genealogy, the rate and the mutations share one random generator. Changing the order of
    // these calls would change the results for a given seed.
    b.ms.mu = locus_rate(s, rng_);
    mutation_pass(con, s, b.counters, b.dataset, b.node_table, b.lin.highest_node, rng_, b.ms);
    observer.mutations_done(rng_);
    // A locus short of Min_Allele_Number states, or under SNP of
    // SNP_Min_Allele_Frequency, is simulated again on the same locus number.
    if (b.ms.locus_allele_count < s.min_allele ||
        (traits_of(s.model_mut).minor_allele_filter && b.ms.minor_allele_frequency < s.snp_min_maf)) {
      // The counter has not moved, so the same locus is tried again with further random draws. The
      // node records of the rejected attempt are cleared first.
      reset_locus_nodes(b.node_table, n_genes, locus);
      continue;
    }
    store_sampled_states(b.dataset, b.node_table, locus);
    b.dataset.mrca[idx(locus)] = generation;
    // The division is done on unsigned integers before the conversion: 1057 generations with 10
    // loci add 105.
    b.dataset.mrca_mean +=
        static_cast<double>(static_cast<std::uint32_t>(generation) / static_cast<std::uint32_t>(n_locus));
    if (s.generic_computations && s.is_diploid)
      within_individual_coalescence(con, b.stat, s, b.counters, b.node_table);
    b.dataset.mrca_max = std::max(b.dataset.mrca_max, generation);
    // The per-locus files take the locus; its records then serve the next.
    b.locus_files.locus_accepted(s, b.counters, b.dataset, b.node_table, locus);
    // The counter moves on only after the per-locus files have used it; the observer below
    // therefore gets the saved number.
    ++b.counters.locus;
    observer.locus_accepted(b.counters.rep, locus);
    // Cleared last, since storing the states and writing the per-locus files both read these
    // nodes.
    reset_locus_nodes(b.node_table, n_genes, locus);
  }
}

// The flag makes simulate() stop short of the statistics, and the per-locus output gathered so far
// is discarded.
void DataSetSimulator::drop_data_set() {
  interrupted_ = true;
  st_.locus_files.discard();
}

// Needs all loci accepted, because both steps work on the complete data set.
void DataSetSimulator::end_loci() {
  const Settings& s = s_;
  DataSetState& b = st_;
  if (traits_of(s.model_mut).bounds_from_states) iam_data_set_bounds(s, b.counters, b.dataset);
  if (s.effective_dispersal) {
    // Computed first, as the write below prints what this leaves in the same tables.
    realised_dispersal_statistics(b.emp);
    write_realised_dispersal(b.emp, s.genepop_base_name, b.counters.rep, con_);
  }
}

void DataSetSimulator::statistics(PlainTotals& run) {
  data_set_statistics(con_, st_.stat, s_, st_.counters, st_.dataset, run);
}

void DataSetSimulator::simulate(int rep, DataSetStart start, PlainTotals& run) {
  reset(rep, start);
  simulate_loci();
  // An interrupted data set leaves here, so the run totals take nothing from incomplete loci.
  if (interrupted_) return;
  end_loci();
  statistics(run);
}

DataSetLines data_set_lines(const Settings& s, const RunCounters& rc, const StatisticsState& st,
                            const DataSetTables& ds, float allele_count_mean, bool wrote_report) {
  // The identity values and the iterative row are given only for a regular sample, not for a
  // specific design.
  const bool regular = !s.specific_sample_design;
  DataSetLines l;
  l.rep = rc.rep;
  l.wrote_report = wrote_report;
  l.has_q1 = s.generic_computations && s.iterative_identity && regular;
  if (l.has_q1) l.Q1_mean = st.Q1_mean;
  // This does not depend on iterative_identity, so the pairs can be present while has_q1 is false.
  if (s.tidy_statistics && s.generic_computations && regular) l.Q1_pairs = st.Q1_pairs;
  l.has_row = s.generic_computations && s.iterative_statistics && regular;
  if (l.has_row) {
    IterativeRow& row = l.row;
    row.hetero = st.hetero;
    row.HexpNei = st.HexpNei;
    row.DeltaH = st.DeltaH;
    row.Var = st.Var;
    row.M = st.M;
    row.fis = st.fis;
    row.allele_count = ds.allele_count;
    row.hetero_mean = st.hetero_mean;
    row.HexpNei_mean = st.HexpNei_mean;
    row.DeltaH_mean = st.DeltaH_mean;
    row.Var_mean = st.Var_mean;
    row.M_mean = st.M_mean;
    row.fis_mean = st.fis_mean;
    row.allele_count_mean = allele_count_mean;
  }
  return l;
}

DataSetLines DataSetSimulator::lines() const {
  const DataSetState& b = st_;
  DataSetLines l = data_set_lines(s_, b.counters, b.stat, b.dataset, b.ms.allele_count_mean,
                                  b.genealogy.dispersal_summary_written);
  const bool block = s_.ibd_regression && s_.generic_computations;
  // The regressions, once fitted for the table or the block, serve the page too.
  Regressions fits;
  // Tells whether fits holds usable regressions, so that the table, the block and the page do not
  // fit them twice.
  bool have_fits = false;
  if (s_.reference_table || block) {
    const SummaryOptions o = summary_options(s_);
    const int rep = b.counters.rep;
    const std::uint32_t seed = static_cast<std::uint32_t>(s_.Seeds);
    const SampleGenotypes g = simulated_sample(s_, b.counters, b.dataset);
    if (s_.reference_table) {
      l.has_table = true;
      l.table_statistics = tab_joined(summary_row(g, o, seed, rep, &fits));
      // The column names are needed once, so only the first data set supplies them.
      if (rep == 1) l.table_names = tab_joined(summary_column_names(o));
      // The row fills fits only when the regression is among the chosen statistics; otherwise the
      // block below makes its own.
      have_fits = o.has("regression");
    }
    if (block) {
      if (!have_fits) {
        // The estimates alone: the block prints no interval.
        SummaryOptions ob = o;
        ob.bootstrap = 0;
        // Individuals are compared only for diploids; for other ploidies this member stays as
        // constructed.
        if (o.ploidy == 2) fits.individuals = individual_regression(g, ob, seed, rep);
        fits.demes = deme_regression(g, ob, seed, rep);
      }
      l.has_regression = true;
      have_fits = true;
      std::size_t k = 0;
      for (const Regression* r : {&fits.individuals, &fits.demes}) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Four values for each regression fill entries 0..3 for individuals and 4..7 for demes. An
        // undefined regression gives NaN, which keeps the positions fixed.
        for (const double v : {r->slope, r->intercept, r->min_used, r->max_used})
          l.regression[k++] = r->defined ? v : nan;
      }
    }
  }
  if (s_.Html_Report) {
    l.has_report = true;
    l.report = html_data_set_facts(s_, b.counters, b.stat, b.dataset, b.disp,
                                   have_fits ? &fits : nullptr);
  }
  return l;
}

// Call this before the next reset(), which sets up the data-set tables and locus files anew. The
// dispersal tables are closed after the files are written.
void DataSetSimulator::write_data_files() {
  const Settings& s = s_;
  DataSetState& b = st_;
  write_data_set_files(con_, s, b.counters, b.dataset, b.locus_files);
  if (s.effective_dispersal) st_.emp.end_data_set();
}

}  // namespace gridelle
