#include "driver/help.hpp"

#include <string_view>

#include "driver/run.hpp"

// Set by the build from the project version and CMAKE_BUILD_TYPE.
#ifndef GRIDELLE_VERSION
#define GRIDELLE_VERSION "1.2"
#endif
#ifndef GRIDELLE_BUILD_TYPE
#define GRIDELLE_BUILD_TYPE ""
#endif

namespace gridelle {

std::string version_text() {
  const std::string build = GRIDELLE_BUILD_TYPE;
  return std::string("Gridelle version ") + GRIDELLE_VERSION + " (" +
         (build.empty() ? std::string("unspecified") : build) + " build)\n";
}

std::string help_text() {
  return usage_lines() +
         "\n"
         "Simulates multilocus genotypes (microsatellite, SNP or DNA-sequence markers)\n"
         "sampled from a population structured by isolation by distance, and writes\n"
         "them as Genepop, Migrate, DG2002 or VCF files and tskit tree sequences, with\n"
         "optional summary statistics and a reference table for inference.\n"
         "\n"
         "  SettingsFile=FILE  read the settings from FILE (a tab may stand for the\n"
         "                     \"=\"); without it, GridelleSettings.txt is read from the\n"
         "                     working directory.\n"
         "  --data-sets=A-B    run only data sets A to B, a shard of a run of\n"
         "                     independent data sets (Independent_Data_Sets=true);\n"
         "                     B = A-1 holds none: nothing is run, exit status 0\n"
         "  --shard-ranges=N   print the --data-sets ranges of the run split into N\n"
         "                     shards, one a line, and exit\n"
         "  --input-files      print the files a run of the settings reads (the\n"
         "                     settings file, its Priors_File, DensityMatrix.txt with\n"
         "                     Specific_Density_Design), one a line, and exit\n"
         "  --merge OUTDIR DIR...  make OUTDIR the whole run of the shards run in\n"
         "                     the folders DIR...: the files of every data set are\n"
         "                     copied from its shard, the run-level files written;\n"
         "                     missing data sets are told as ranges to run again\n"
         "  --observed=FILE --coordinates=COORDS  simulate nothing: write to\n"
         "                     ObservedStatistics.txt the reference-table row of\n"
         "                     the Genepop file FILE, whose populations were\n"
         "                     sampled in the demes that COORDS lists (lines\n"
         "                     population_number x y), with the statistics the\n"
         "                     settings choose\n"
         "  -h, --help         print this help and exit\n"
         "  --version          print the version and the build type and exit\n"
         "\n"
         "Every output file is written in the working directory; with\n"
         "Html_Report=true in the settings, Gridelle_Report.html is a page of the\n"
         "run to open in a web browser. At the end, and\n"
         "after an error, the program waits for ENTER; run it with </dev/null to\n"
         "let it finish on its own. Ctrl-C (or SIGTERM) stops the run between two\n"
         "loci with the files of the data sets completed, and says how to resume.\n"
         "Exit status: 0 normal end; 255 an error in the settings or the command\n"
         "line, the memory or the model; 1 a file that cannot be opened or\n"
         "written, or a computation that cannot go on; 130 (SIGINT) or 143\n"
         "(SIGTERM) a run stopped by a signal.\n"
         "\n"
         "Manual: README.md of the source tree, installed as\n"
         "share/doc/gridelle/README.md under the installation prefix, and the man\n"
         "page gridelle(1). Examples: share/gridelle/examples.\n";
}

std::optional<int> answer_info_option(int argc, const char* const* argv, std::ostream& out) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") help = true;
    if (a == "--version") version = true;
  }
  if (!help && !version) return std::nullopt;
  out << (help ? help_text() : version_text());
  out.flush();
  return 0;
}

}  // namespace gridelle
