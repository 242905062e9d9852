#include "driver/observed.hpp"

#include <fstream>

#include "common/fatal.hpp"
#include "common/write_check.hpp"
#include "input/coordinates_file.hpp"
#include "input/genepop_reader.hpp"
#include "settings/priors.hpp"
#include "settings/refusal.hpp"
#include "settings/settings_reader.hpp"
#include "statistics/summary_table.hpp"

namespace gridelle {

SampleGenotypes read_observed_sample(Console& con, const Settings& s, const std::string& genepop_file,
                                     const std::string& coordinates_file) {
  GenepopData data = read_genepop_file(con, genepop_file);
  if (data.sample.ploidy != s.ploidy) {
    const char* file = data.sample.ploidy == 2 ? "diploid" : "haploid";
    refusal_print(con, "\n(!) " + genepop_file + " holds " + file + " genotypes, but " + s.SettingsFilename +
                           " simulates " + (s.diploidebool ? "diploid" : "haploid") +
                           " individuals: the statistics of the two would not compare\n");
    refusal_print(con, std::string("Write Ploidy=") + (data.sample.ploidy == 2 ? "Diploid" : "Haploid") +
                           " in " + s.SettingsFilename + ", as the data are\n");
    fatal(-1, "observed data: ploidy");
  }
  read_coordinates_file(con, coordinates_file, genepop_file, s.phase[0].dimRes1G, s.phase[0].dimRes2G, data);
  if (data.half_missing > 0)
    con.printf("\n%d diploid genotype%s of %s with one allele 0 %s left out as missing\n", data.half_missing,
               data.half_missing == 1 ? "" : "s", genepop_file.c_str(),
               data.half_missing == 1 ? "is" : "are");
  return std::move(data.sample);
}

std::vector<std::string> observed_parameter_names(Console& con, const Settings& s) {
  if (s.priors_file.empty()) return {};
  const Priors p = read_priors_file(con, s.priors_file);
  // Only the names are wanted: any values will do.
  return table_parameters(p, std::vector<double>(p.parameters.size(), 0.0)).names;
}

std::string observed_table(const Settings& s, const std::vector<std::string>& parameter_names,
                           const SampleGenotypes& sample) {
  const SummaryOptions o = summary_options(s);
  TableParameters p;
  p.names = parameter_names;
  const std::vector<std::string> na(p.names.size(), "NA");
  return table_header(p, o) +
         table_line(kObservedRowName, na,
                    summary_row(sample, o, static_cast<std::uint32_t>(s.Seeds), kObservedDataSet));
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
  const Settings s = load_settings(con, settings_file_argument(con, cl.args, Settings{}.SettingsFilename));
  const SampleGenotypes sample = read_observed_sample(con, s, cl.observed, cl.coordinates);
  const std::string text = observed_table(s, observed_parameter_names(con, s), sample);
  OutputFile out(kObservedStatisticsName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) {
    con.error(std::string("\n(!) Cannot open file: ") + kObservedStatisticsName + "\n");
    fatal(1, "cannot open ObservedStatistics.txt");
  }
  out << text;
  close_or_stop(con, out, kObservedStatisticsName);
  const int populations = sample.individuals.empty() ? 0 : sample.individuals.back().population;
  con.printf("\nStatistics of %s (%zu individuals in %d populations, %zu loci) written to %s\n",
             cl.observed.c_str(), sample.individuals.size(), populations, sample.locus_names.size(),
             kObservedStatisticsName);
  return 0;
}

}  // namespace gridelle
