#include "driver/run.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <ostream>

#include "common/fatal.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "output/write_check.hpp"
#include "driver/progress.hpp"
#include "driver/run_committer.hpp"
#include "driver/run_limits.hpp"
#include "genealogy/termination.hpp"
#include "input/density_matrix.hpp"
#include "input/settings_reader.hpp"
#include "input/study_checks.hpp"

namespace gridelle {

Run::Run(Console& c) : con(c) {
  if (!run_summary.open_quietly()) run_summary_errno = run_summary.error() != 0 ? run_summary.error() : EIO;
}

namespace {

bool is_settings_file_key(const std::string& arg) {
  return cmp_nocase(arg.substr(0, arg.find_first_of("\t=")), "SettingsFile") == 0;
}

[[noreturn]] void refuse_argument(Console& con, const std::string& arg) {
  con.error("\n(!) The command-line argument " + arg +
            " is neither SettingsFile=name nor an option of the program\n");
  con.error(usage_lines());
  con.error("(gridelle --help tells more; no file was read or written)\n");
  fatal(-1, "command line: unknown argument");
}

}  // namespace

std::string usage_lines() {
  return "Usage: gridelle [SettingsFile=FILE] [--data-sets=A-B]\n"
         "       gridelle [SettingsFile=FILE] --shard-ranges=N\n"
         "       gridelle [SettingsFile=FILE] --input-files\n"
         "       gridelle [SettingsFile=FILE] --observed=FILE --coordinates=FILE\n"
         "       gridelle --merge OUTDIR DIR...\n"
         "       gridelle --help | -h | --version\n";
}

CommandLine read_command_line(Console& con, int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options of the tests, not shown by --help: every generation by the
    // plain move rule, the genealogy's invariants checked after each one.
    if (arg == "--plain-moves" || arg == "--verify-genealogy") {
      (arg == "--plain-moves" ? cl.genealogy.plain_moves : cl.genealogy.verify) = true;
      continue;
    }
    if (arg.rfind("--data-sets", 0) == 0) {
      if (!parse_data_sets_option(arg, cl.range)) {
        con.error("\n(!) The command-line option " + arg +
                  " is not of the form --data-sets=A-B with whole numbers 1 <= A <= B\n");
        fatal(-1, "command line: --data-sets");
      }
      continue;
    }
    if (arg.rfind("--shard-ranges", 0) == 0) {
      const std::string prefix = "--shard-ranges=";
      const std::string n = arg.rfind(prefix, 0) == 0 ? arg.substr(prefix.size()) : std::string();
      const bool digits = !n.empty() && n.size() <= 9 &&
                          n.find_first_not_of("0123456789") == std::string::npos;
      cl.shard_ranges = digits ? std::stoi(n) : 0;
      if (cl.shard_ranges < 1) {
        con.error("\n(!) The command-line option " + arg +
                  " is not of the form --shard-ranges=N with a whole number N >= 1\n");
        fatal(-1, "command line: --shard-ranges");
      }
      continue;
    }
    if (arg == "--input-files") {
      cl.input_files = true;
      continue;
    }
    if (arg.rfind("--observed", 0) == 0 || arg.rfind("--coordinates", 0) == 0) {
      const bool observed = arg.rfind("--observed", 0) == 0;
      const std::string prefix = observed ? "--observed=" : "--coordinates=";
      if (arg.rfind(prefix, 0) != 0 || arg.size() == prefix.size()) {
        con.error("\n(!) The command-line option " + arg + " is not of the form " + prefix + "FILE\n");
        fatal(-1, "command line: " + prefix);
      }
      (observed ? cl.observed : cl.coordinates) = arg.substr(prefix.size());
      continue;
    }
    if (!is_settings_file_key(arg)) refuse_argument(con, arg);
    cl.args.push_back(arg);
  }
  if (cl.shard_ranges > 0 && cl.range.given) {
    con.error("\n(!) --shard-ranges=N prints the ranges of the shards and runs none: give it "
              "without --data-sets\n");
    fatal(-1, "command line: --shard-ranges with --data-sets");
  }
  if (cl.input_files &&
      (cl.range.given || cl.shard_ranges > 0 || !cl.observed.empty() || !cl.coordinates.empty())) {
    con.error(
        "\n(!) --input-files prints the input files of the settings and runs nothing: give it with "
        "SettingsFile=FILE only\n");
    fatal(-1, "command line: --input-files with another option");
  }
  return cl;
}

std::string settings_file_argument(Console& con, const std::vector<std::string>& args,
                                   const std::string& fallback) {
  for (const std::string& arg : args)
    if (!is_settings_file_key(arg)) refuse_argument(con, arg);
  if (args.empty()) return fallback;
  const std::string& arg = args.front();
  const std::size_t split = arg.find_first_of("\t=");
  if (split == std::string::npos) {
    con.error("\n(!) The command-line argument " + arg +
              " has no \"=\" or tab before a file name\n");
    con.error("Write it as SettingsFile=name\n");
    fatal(-1, "command line: SettingsFile without a file name");
  }
  return arg.substr(split + 1);
}

void Run::parse_command_line(const std::vector<std::string>& args) {
  settings.SettingsFilename = settings_file_argument(con, args, settings.SettingsFilename);
}

void Run::check_output_folder() {
  int err = run_summary_errno;
  std::string file = run_summary.file_name();
  // simul_pars.txt may be writable in a folder where no file can be
  // created: a probe file, created and removed at once, tells.
  if (err == 0) err = probe_working_directory(file);
  if (err == 0) return;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const std::string folder = ec ? std::string("(a folder that no longer exists)") : here.string();
  con.error("\n(!) The working directory " + folder + " cannot be written: " + file +
            " cannot be created (" + std::strerror(err) + ")\n");
  con.error("Every output file is written in the working directory: run the program in a folder "
            "where you may create files\n");
  fatal(1, "working directory not writable");
}

void Run::show_settings_summary() {
  const Settings& s = settings;
  con.gotoxy(0, 0);
  con.print(std::string(64, '=') + "\n");
  con.print("Gridelle version 1.2\n");
  con.print("simulation of genotypic data under isolation by distance models\n");
  con.print(std::string(65, '=') + "\n");
  con.printf("Summary settings: genetic file name is %s;\n", s.genepop_base_name.c_str());
  con.print("Mutational model is ");
  con.print(std::string(model_name(s.model_mut)) + "; ");
  con.printf("\nSimulation of %d data sets/iterations x %d locus;", s.data_set_count, s.n_locus);
  if (s.specific_sample_design)
    con.printf("\nSample: (%d) * %d = %d ", s.Spec_SampleSize, s.sampled_per_deme,
               s.Spec_SampleSize * s.sampled_per_deme);
  else
    con.printf("\nSample: (%d x %d) * %d = %d ", s.dim_sample1, s.dim_sample2, s.sampled_per_deme,
               s.dim_sample1 * s.dim_sample2 * s.sampled_per_deme);
  con.print(s.is_diploid ? "diploid individuals " : "haploid individuals ");
  const int x0 = s.phase[0].phase_lattice_x;
  const int y0 = s.phase[0].phase_lattice_y;
  con.printf("evolving at G=0 on a %d x %d %s", x0, y0, edge_traits(s.EdgeEffect).summary);
  con.print("\n" + std::string(64, '=') + "\n");
}

void Run::write_model_summary(std::ostream& os) const { gridelle::write_model_summary(settings, os); }

void write_model_summary(const Settings& s, std::ostream& os) {
  const PhaseSettings& p0 = s.phase[0];
  os << "nbr of samples/files simulated: " << s.data_set_count << '\n';
  os << "generic data file name: " << s.genepop_base_name << '\n';
  os << edge_traits(s.EdgeEffect).pars_line << '\n';
  os << "At G=0 (sampling time ==  present) : \n";
  os << "lattice dimensions are (dim_reseau1 X dim_reseau2): " << s.max_lattice_x << " x " << s.max_lattice_y
     << '\n';
  if (p0.void_period != 1)
    os << "with " << (p0.void_period - 1) << " nodes over " << p0.void_period
       << " being empty, so that real gene density is : "
       << 2.0 * static_cast<double>(p0.deme_size) / static_cast<double>(p0.void_period) << '\n';
  if (s.is_diploid)
    os << "Diploid individuals : nbr of genes per non empty lattice node (2 * dens0): "
       << 2 * static_cast<long long>(p0.deme_size) << '\n';
  else
    os << "Haploid individuals : nbr of genes per lattice node (1* dens0): " << p0.deme_size << '\n';
  os << "nbr of loci per sample file (n_locus): " << s.n_locus << '\n';
  if (s.specific_sample_design)
    os << "nbr of sampled nodes (Spec_SampleSize): " << s.Spec_SampleSize << ";\n";
  else
    os << "nbr of sampled nodes (dim_sample1 X dim_sample2): " << s.dim_sample1 << " x "
       << s.dim_sample2 << '\n';
  os << "Unsampled nodes between sampled nodes (void_sample_node-1): " << (s.sample_spacing - 1) << '\n';
  os << "# nbr of sampled individuals per sampled node (dens_sample): " << s.sampled_per_deme << '\n';
  os << "x/y coordinate of \"first\" sampled node (xmin_sample/ymin_sample): " << s.xmin_sample << "/"
     << s.ymin_sample << "\n\n";
  os << "Mutation model: " << model_summary(s) << '\n';
  switch (traits_of(s.model_mut).rate) {
    case RateUse::unused:
      os << "Mutation rate: not used (one mutation per locus; minimum minor-allele frequency "
         << s.snp_min_maf << ")\n\n";
      break;
    case RateUse::per_site:
      if (s.variable_mutation_rate)
        os << "Mutation rate per site is variable among loci : distribution is gamma with mean "
           << s.mutation_rate << " (times " << s.seq_length << " sites per locus)\n\n";
      else
        os << "Mutation rate per site is constant for all loci (mu): " << s.mutation_rate << " (times "
           << s.seq_length << " sites per locus)\n\n";
      break;
    case RateUse::per_locus:
      if (s.variable_mutation_rate)
        os << "Mutation rate is variable among loci : distribution is gamma with mean " << s.mutation_rate
           << "\n\n";
      else
        os << "Mutation rate is constant for all loci (mu): " << s.mutation_rate << "\n\n";
      break;
  }
  os << "Dispersal model: " << s.phase[0].kernel_char << '\n';
}

int Run::main(int argc, char** argv) {
  const Settings& s = settings;
  // Start-up.
  con.clear();
  const CommandLine cl = read_command_line(con, argc, argv);
  genealogy_options = cl.genealogy;
  const DataSetRange range = cl.range;
  const std::vector<std::string>& args = cl.args;
  parse_command_line(args);
  check_output_folder();
  // The temporaries of a run killed in this folder.
  remove_dead_temporaries(".");
  // From here on the settings are read only.
  const RawSettings raw = read_raw_settings(con, settings.SettingsFilename);
  settings = derive_settings(raw, con, settings.SettingsFilename);
  // Tables that could not be held, before anything is sized from them.
  check_run_limits(con, s);
  // Settings whose genealogy could never reach its common ancestor.
  const std::vector<std::string> never_ends = genealogy_never_ends(s);
  if (!never_ends.empty()) {
    for (const std::string& line : never_ends) con.error(line + "\n");
    fatal(-1, "genealogy can never end");
  }
  if (range.given && !s.independent_data_sets) {
    con.errorf("\n(!) --data-sets=%d-%d runs a shard of the data sets, which needs "
               "Independent_Data_Sets=true in %s\n",
               range.first, range.last, s.SettingsFilename.c_str());
    fatal(-1, "command line: --data-sets without independent data sets");
  }
  if (range.given && s.tidy_statistics) {
    con.errorf("\n(!) --data-sets=%d-%d runs a shard, and a merge of shards does not write the "
               "tables of Tidy_Statistics=true: write Tidy_Statistics=false in %s for a run in shards\n",
               range.first, range.last, s.SettingsFilename.c_str());
    fatal(-1, "command line: --data-sets with Tidy_Statistics");
  }
  if (range.given && range.last > s.data_set_count) {
    con.errorf("\n(!) --data-sets=%d-%d goes beyond Run_Number=%d\n", range.first, range.last,
               s.data_set_count);
    fatal(-1, "command line: --data-sets beyond Run_Number");
  }
  // The density matrix, read and checked against the sample before the run
  // begins.
  read_run_density_matrix(s, con, density_matrix);
  check_sample_in_density_matrix(s, density_matrix, con);
  // Every data set's draws, checked before the run begins.
  if (!s.priors_file.empty())
    priors = start_priors(con, s, raw, s.specific_density_design ? &density_matrix : nullptr,
                          range.given ? range.first : 1, range.given ? range.last : s.data_set_count);
  // The run summary keeps the start-up warning about constant dispersal.
  const std::vector<std::string> warning = constant_dispersal_warning(s);
  for (const std::string& line : warning) run_summary << line << '\n';
  if (!warning.empty()) run_summary << '\n';
  con.clear();
  show_settings_summary();
  con.flush();
  const std::clock_t start = std::clock();
  const auto wall_start = std::chrono::steady_clock::now();
  const std::uint32_t seed = static_cast<std::uint32_t>(s.Seeds);
  rng.seed_value(seed);

  if (s.independent_data_sets) {
    print_counter_header(con);
    con.flush();
    run_independent(range);
  } else {
    create_run_tables();
    print_counter_header(con);
    con.flush();
    run_data_sets();
    if (stop.signal != 0) report_stop(range, false);
    if (s.Html_Report)
      write_run_report(con, s, &density_matrix, run_figures(totals.sums), totals.mrca_max,
                       s.effective_dispersal ? &data->state().emp : nullptr, html);
  }

  // End of the run: the summary is put in place; one that could not be
  // written whole (a full device) stops the run rather than ending it as a
  // success.
  if (run_summary.is_open()) run_summary.finish(con);
  const double processor = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
  // Wall-clock time; with worker threads the processor time of all of them
  // is another figure, given beside it.
  if (threads_used > 1)
    con.printf("\n\n...normal ending...%f seconds have elapsed (%f seconds of processor time on %d "
               "threads)...",
               wall.count(), processor, threads_used);
  else
    con.printf("\n\n...normal ending...%f seconds have elapsed...", wall.count());
  con.print("\n...Press ENTER to stop the program and close the window...");
  con.wait_key();
  return 0;
}

void Run::report_stop(const DataSetRange& range, bool record_written) {
  const Settings& s = settings;
  const int first = range.given ? range.first : 1;
  const int last = range.given ? range.last : s.data_set_count;
  const int done = stop.next - first;  // data sets completed
  std::string t = format("\n\n!! The run was stopped by %s", interrupt_name(stop.signal));
  if (stop.next <= last)
    t += format(" during data set %d of %d, which is dropped", stop.next, last);
  t += done > 0 ? format(": data sets %d to %d are complete (their data files are written) !!\n",
                         first, stop.next - 1)
                : std::string(": no data set was completed !!\n");
  if (record_written) {
    t += format("!! %s holds data sets %d to %d", kShardRecordName, first, stop.next - 1);
    t += range.given ? std::string(" !!\n")
                     : std::string("; the run-level files here are incomplete, the merge below "
                                   "writes them whole !!\n");
    t += "!! To finish the run: in another folder with the same settings";
    if (s.specific_density_design) t += " and " + s.SpecificDensityFilename;
    t += format(", run\n!!   gridelle --data-sets=%d-%d\n", stop.next, last);
    t += range.given ? "!! then merge that folder with the other shards of the run:\n"
                       "!!   gridelle --merge OUTDIR <this folder> <that folder> <other shards>...\n"
                     : "!! then merge the two folders:\n"
                       "!!   gridelle --merge OUTDIR <this folder> <that folder>\n";
  } else if (s.independent_data_sets) {
    t += range.given ? format("!! Run the shard again: gridelle --data-sets=%d-%d !!\n", first, last)
                     : std::string("!! Nothing to resume: run the study again !!\n");
  } else {
    t += "!! The run-level files are incomplete: Iterative_IdProb.txt and Iterative_Statistics.txt "
         "hold one line per data set completed; Various_Statistics.txt, Matrix_ProbId.txt and the "
         "mean realised-dispersal files hold no result of the run !!\n";
    t += "!! Its data sets follow one random stream, so the run cannot be resumed. Data set k does "
         "not depend on Run_Number";
    if (done > 0)
      t += format(": with Run_Number=%d the same settings give these %d data sets again and "
                  "complete run-level files",
                  done, done);
    t += "; Independent_Data_Sets=true makes a run that can be resumed !!\n";
  }
  if (partial_reference_table)
    t += format(
        "!! %s holds the rows of data sets %d to %d; ReferenceTable.txt is written only by a run "
        "that ends normally !!\n",
        kPartialReferenceTableName, first, stop.next - 1);
  con.error(t);
  if (run_summary.is_open()) {
    run_summary << format("\nRun stopped by %s: data sets %d to %d of %d are complete\n",
                          interrupt_name(stop.signal), first, stop.next - 1, last);
    run_summary.finish(con);
  }
  fatal(interrupt_status(stop.signal), "run stopped by a signal");
}

}  // namespace gridelle
