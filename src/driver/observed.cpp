/*
 * Computes the summary statistics of a Genepop sample and writes them as a one-row table,
 * simulating nothing. The settings are derived first, because the sample is checked against their
 * ploidy and lattice and the table takes its options from them. The sample then loses its untyped
 * loci before any statistic is computed. The table is built whole in memory and only then handed
 * to the file writer, so a refusal or an error on the way comes before any writing. While the
 * table is computed, a progress object turns the regression's callbacks into console lines.
 */
#include "driver/observed.hpp"

#include <chrono>
#include <fstream>

#include "common/fatal.hpp"
#include "output/run_files.hpp"
#include "input/coordinates_file.hpp"
#include "input/genepop_reader.hpp"
#include "input/priors.hpp"
#include "input/refusal.hpp"
#include "input/settings_reader.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

namespace {

// A locus where no individual is typed says nothing: it is left out, so
// that every statistic, the bootstraps over loci included, is that of the
// file without it. A file with no typed genotype at all is refused.
void leave_out_untyped_loci(Console& con, const std::string& genepop_file, SampleGenotypes& g) {
  const std::size_t n_loci = static_cast<std::size_t>(g.locus_count());
  std::vector<char> typed(n_loci, 0);
  std::string untyped;
  std::size_t n_untyped = 0;
  for (std::size_t l = 0; l < n_loci; ++l) {
    typed[l] = g.locus_typed(static_cast<int>(l)) ? 1 : 0;
    // The counter does two jobs here: its value before the increment picks the separator, and its
    // final value is the number of untyped loci. If A and C of A, B, C are untyped, the text is
    // "A, C" and the count 2.
    if (!typed[l]) untyped += (n_untyped++ == 0 ? "" : ", ") + g.locus_names[l];
  }
  // This test has to come before the next one: with no locus at all both counts are 0, and the
  // file would be refused as having nothing typed.
  if (n_untyped == 0) return;
  if (n_untyped == n_loci) {
    refusal_print(con, "\n(!) " + genepop_file + " holds no typed genotype: every genotype of its " +
                           std::to_string(n_untyped) + (n_untyped == 1 ? " locus" : " loci") +
                           " is missing, so there is no statistic to compute\n");
    fatal(-1, "observed data: no typed genotype");
  }
  // The loci go before the message is built, since the message takes the number of loci left from
  // locus_count(): 10 loci with 2 untyped are reported as the other 8.
  g.keep_loci(typed);
  con.error("\n(!) " + std::string(n_untyped == 1 ? "Locus " : "Loci ") + untyped + " of " + genepop_file +
            (n_untyped == 1 ? " has" : " have") + " no typed genotype (every genotype missing): " +
            (n_untyped == 1 ? "it is" : "they are") + " left out, and every statistic is that of the other " +
            std::to_string(g.locus_count()) + (g.locus_count() == 1 ? " locus" : " loci") +
            ", as for the file without " + (n_untyped == 1 ? "it" : "them") +
            " (the bootstraps resample those loci)\n");
}

// The console lines of a long regression between individuals: what it goes
// through, when that is much, then now and then how far it has gone.
class ObservedProgress : public PairProgress {
 public:
  // Work (pairs x loci x fits) worth a line before it starts.
  static constexpr double kAnnounceWork = 2e9;
  static constexpr double kShowAfterSeconds = 3.0;

  explicit ObservedProgress(Console& con) : con_(con) {}
  // Closes a line still being rewritten on the terminal, also when an exception ends the
  // computation, so that the next text starts on a line of its own.
  ~ObservedProgress() override { end_line(); }

  // Each call begins a fresh regression: the previous line is closed and the clock restarted, so
  // elapsed times and estimates never span two of them.
  void start(std::uint64_t pairs, int loci, int refits) override {
    end_line();
    start_ = std::chrono::steady_clock::now();
    last_shown_ = -1;
    // Converted to double first, so the product cannot overflow an integer. For 499500 pairs, 10
    // loci and 999 refits it is 4.995e9, which is announced; without refits it is 4995000, which
    // is not.
    const double work = static_cast<double>(pairs) * loci * (1.0 + refits);
    // Only the announcement is skipped: advance() still reports if the regression turns out slow.
    if (work < kAnnounceWork) return;
    std::string text =
        format("\nThe regression between individuals goes over %llu pairs of individuals at %d loci",
               static_cast<unsigned long long>(pairs), loci);
    if (refits > 0)
      text += format(", and with missing genotypes refits each of its %d bootstrap resamples over the pairs "
                     "(Bootstrap_Resamples=0 leaves the bootstrap out)",
                     refits);
    con_.print(text + ": this takes a while\n");
    // Flushed so that the notice is seen before the long computation and not after it.
    con_.flush();
  }

  void advance(std::uint64_t done, std::uint64_t total) override {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    const double elapsed = since.count();
    // Beyond keeping short regressions quiet, this guards the divisions below: done is at least 1
    // and total is larger than done, so the share lies strictly between 0 and 1.
    if (elapsed < kShowAfterSeconds || done == 0 || done >= total) return;
    // About once a second on a terminal, where the line is rewritten, and
    // every half minute in a log.
    const double every = con_.terminal() ? 1.0 : 30.0;
    // A negative last_shown_ means nothing has been shown yet, so the first line is not held back
    // by the interval. In a log, a first line at 3 s is followed by the next at 33 s or later.
    if (last_shown_ >= 0 && elapsed - last_shown_ < every) return;
    last_shown_ = elapsed;
    const double share = static_cast<double>(done) / static_cast<double>(total);
    // The time left assumes a steady pace: after 30 s at a share of 0.25 it is 30 * 0.75 / 0.25 =
    // 90 s, shown as 1m30s.
    const std::string line = format("Regression between individuals: %.0f%% done, %s elapsed, about %s left",
                                    100 * share, clock_text(elapsed).c_str(),
                                    clock_text(elapsed * (1 - share) / share).c_str());
    if (con_.terminal()) {
      // The carriage return goes back to the start of the same line, and the erase then removes
      // what a longer earlier text left behind. No newline is written, which open_line_ records
      // for end_line().
      con_.print("\r" + line);
      con_.erase_line_end();
      open_line_ = true;
    } else {
      con_.print(line + "\n");
    }
    con_.flush();
  }

 private:
  static std::string clock_text(double seconds) {
    // Rounded before the unit is chosen, so 59.6 s gives 1m00s and not 60s. From an hour on the
    // seconds are cut off: 3725 s gives 1h02m.
    const long long t = static_cast<long long>(seconds + 0.5);
    if (t < 60) return format("%llds", t);
    if (t < 3600) return format("%lldm%02llds", t / 60, t % 60);
    return format("%lldh%02lldm", t / 3600, (t % 3600) / 60);
  }
  // Clearing the flag makes repeated calls harmless, as when start() and later the destructor both
  // call it.
  void end_line() {
    if (open_line_) con_.print("\n");
    open_line_ = false;
  }

  Console& con_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double last_shown_ = -1;
  bool open_line_ = false;
};

}  // namespace

SampleGenotypes read_observed_sample(Console& con, const Settings& s, const std::string& genepop_file,
                                     const std::string& coordinates_file) {
  GenepopData data = read_genepop_file(con, genepop_file);
  leave_out_untyped_loci(con, genepop_file, data.sample);
  if (data.sample.ploidy != s.ploidy) {
    const char* file = data.sample.ploidy == 2 ? "diploid" : "haploid";
    refusal_print(con, "\n(!) " + genepop_file + " holds " + file + " genotypes, but " + s.SettingsFilename +
                           " simulates " + (s.is_diploid ? "diploid" : "haploid") +
                           " individuals: the statistics of the two would not compare\n");
    refusal_print(con, std::string("Write Ploidy=") + (data.sample.ploidy == 2 ? "Diploid" : "Haploid") +
                           " in " + s.SettingsFilename + ", as the data are\n");
    fatal(-1, "observed data: ploidy");
  }
  read_coordinates_file(con, coordinates_file, genepop_file, s.phase[0].phase_lattice_x,
                        s.phase[0].phase_lattice_y, data);
  // Printed after the checks above, so a refused file ends with its refusal and not with this
  // notice.
  if (data.half_missing > 0)
    con.printf("\n%d diploid genotype%s of %s with one allele 0 %s left out as missing\n", data.half_missing,
               data.half_missing == 1 ? "" : "s", genepop_file.c_str(),
               data.half_missing == 1 ? "is" : "are");
  // The move is needed: a member of a local variable is not moved implicitly on return, and the
  // whole sample would be copied.
  return std::move(data.sample);
}

std::vector<std::string> observed_parameter_names(Console& con, const Settings& s) {
  if (s.priors_file.empty()) return {};
  // Nothing is drawn here: the priors file only names the parameter
  // columns, and a study copied without it still gets its statistics.
  if (!std::ifstream(s.priors_file).is_open()) {
    // No fatal() follows this one: it serves as a warning, and the empty list returned lets the
    // route go on.
    refusal_print(con, "\n!! The priors file " + s.priors_file + " (Priors_File of " + s.SettingsFilename +
                           ") cannot be opened: " + kObservedStatisticsName +
                           " is written without the parameter columns of the reference table !!\n");
    refusal_print(
        con,
        "!! With the priors file in the working directory, the file gets the columns of the reference "
        "table !!\n");
    return {};
  }
  const Priors p = read_priors_file(con, s.priors_file);
  // Only the names are wanted: any values will do.
  return table_parameters(p, std::vector<double>(p.parameters.size(), 0.0)).names;
}

std::string observed_table(const Settings& s, const std::vector<std::string>& parameter_names,
                           const SampleGenotypes& sample, PairProgress* progress) {
  // The header and the row are built from the same options, which keeps their columns in step.
  SummaryOptions o = summary_options(s);
  o.keep_pairs = false;  // only the cells are wanted
  TableParameters p;
  p.names = parameter_names;
  // One NA for each name, so that the row has as many parameter cells as the header.
  const std::vector<std::string> na(p.names.size(), "NA");
  return table_header(p, o) + table_line(kObservedRowName, na,
                                         summary_row(sample, o, static_cast<std::uint32_t>(s.Seeds),
                                                     kObservedDataSet, nullptr, progress));
}

int observed_main(Console& con, const CommandLine& cl) {
  if (cl.observed.empty() || cl.coordinates.empty()) {
    con.error(std::string("\n(!) ") + (cl.observed.empty() ? "--coordinates" : "--observed") +
              " goes with " + (cl.observed.empty() ? "--observed=FILE" : "--coordinates=FILE") +
              ": the statistics of a Genepop file need the demes of its populations\n");
    con.error(usage_lines());
    fatal(-1, "command line: --observed without --coordinates");
  }
  if (cl.range.given || cl.shard_ranges > 0) {
    con.error(std::string("\n(!) ") + (cl.range.given ? "--data-sets" : "--shard-ranges") +
              " is about the shards of a simulation: it has no meaning with --observed, which "
              "simulates nothing\n");
    fatal(-1, "command line: --data-sets with --observed");
  }
  // Nothing is simulated: a settings file without a mutation rate is fine.
  // A file of the route that cannot be opened ends with status 1, the
  // settings file as the Genepop and coordinates files.
  const std::string settings_file = settings_file_argument(con, cl.args, Settings{}.SettingsFilename);
  const Settings s = derive_settings(read_raw_settings(con, settings_file, /*unopened_status=*/1), con,
                                     settings_file, /*simulates=*/false);
  const SampleGenotypes sample = read_observed_sample(con, s, cl.observed, cl.coordinates);
  const std::vector<std::string> parameter_names = observed_parameter_names(con, s);
  std::string text;
  {
    // The block ends the progress object's life before the file is written and the closing message
    // printed, so neither follows on an unfinished terminal line.
    ObservedProgress progress(con);
    text = observed_table(s, parameter_names, sample, &progress);
  }
  write_run_file(con, RunFile::ObservedStatistics, [&](std::ostream& out) { out << text; });
  // The last individual's population number stands for the count, which relies on individuals
  // stored in population order and populations numbered from 1. The empty case is split off
  // because back() on an empty vector is undefined.
  const int populations = sample.individuals.empty() ? 0 : sample.individuals.back().population;
  con.printf("\nStatistics of %s (%zu individuals in %d populations, %zu %s) written to %s\n",
             cl.observed.c_str(), sample.individuals.size(), populations, sample.locus_names.size(),
             sample.locus_names.size() == 1 ? "locus" : "loci", kObservedStatisticsName);
  return 0;
}

}  // namespace gridelle
