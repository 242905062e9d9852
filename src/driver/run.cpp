#include "driver/run.hpp"

#include <ctime>
#include <sstream>
#include <ostream>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "genealogy/termination.hpp"
#include "driver/run_limits.hpp"
#include "settings/density_matrix.hpp"
#include "settings/settings_reader.hpp"
#include "settings/study_checks.hpp"

namespace gridelle {

Run::Run(Console& c) : con(c), simulpars("simul_pars.txt", std::ios::out | std::ios::trunc) {}

void Run::parse_command_line(const std::vector<std::string>& args) {
  if (args.empty()) return;
  const std::string& arg = args.front();
  const std::size_t split = arg.find_first_of("\t=");
  const std::string key = arg.substr(0, split);
  if (cmp_nocase(key, "SettingsFile") != 0) return;
  if (split == std::string::npos) {
    con.print("\n(!) The command-line argument " + arg +
              " has no \"=\" or tab before a file name\n");
    con.print("Write it as SettingsFile=name\n");
    fatal(-1, "command line: SettingsFile without a file name");
  }
  settings.SettingsFilename = arg.substr(split + 1);
}

void Run::affichage_ecran() {
  const Settings& s = settings;
  con.gotoxy(0, 0);
  con.print(std::string(64, '=') + "\n");
  con.print("Gridelle version 1.2\n");
  con.print("simulation of genotypic data under isolation by distance models\n");
  con.print(std::string(65, '=') + "\n");
  con.printf("Summary settings: genetic file name is %s;\n", s.fichier_genepop.c_str());
  con.print("Mutational model is ");
  con.print(std::string(model_name(s.model_mut)) + "; ");
  con.printf("\nSimulation of %d data sets/iterations x %d locus;", s.repet, s.n_locus);
  if (s.Specific_Sample_Designbool)
    con.printf("\nSample: (%d) * %d = %d ", s.Spec_SampleSize, s.dens_sample,
               s.Spec_SampleSize * s.dens_sample);
  else
    con.printf("\nSample: (%d x %d) * %d = %d ", s.dim_sample1, s.dim_sample2, s.dens_sample,
               s.dim_sample1 * s.dim_sample2 * s.dens_sample);
  con.print(s.diploidebool ? "diploid individuals " : "haploid individuals ");
  const int x0 = s.phase[0].dimRes1G;
  const int y0 = s.phase[0].dimRes2G;
  switch (s.EdgeEffect) {
    case EdgeRule::Circular: con.printf("evolving at G=0 on a %d x %d torus", x0, y0); break;
    case EdgeRule::AbsorbingRedraw:
      con.printf(
          "evolving at G=0 on a %d x %d lattice with absorbing boundaries (truncated dispersal "
          "distribution, probability mass reported on the whole distribution including or not "
          "P(dx=0)=(1-mig))",
          x0, y0);
      break;
    case EdgeRule::AbsorbingStay:
      con.printf(
          "evolving at G=0 on a %d x %d lattice with absorbing boundaries (truncated dispersal "
          "distribution, probability mass reported on P(dx=0)=(1-mig))",
          x0, y0);
      break;
    case EdgeRule::Reflecting:
      con.printf("evolving at G=0 on a %d x %d lattice with reflecting boundaries", x0, y0);
      break;
  }
  con.print("\n" + std::string(64, '=') + "\n");
}

void Run::write_model_summary(std::ostream& os) const { gridelle::write_model_summary(settings, os); }

void write_model_summary(const Settings& s, std::ostream& os) {
  const PhaseSettings& p0 = s.phase[0];
  os << "nbr of samples/files simulated: " << s.repet << '\n';
  os << "generic data file name: " << s.fichier_genepop << '\n';
  switch (s.EdgeEffect) {
    case EdgeRule::Circular: os << "Closed (circular or toroidal) lattice\n"; break;
    case EdgeRule::AbsorbingRedraw:
      os << "Lattice with absorbing boundaries (unreachable dispersal probability mass reported on "
            "the whole dispersal distribution including P(dx=0)=(1-mig))\n";
      break;
    case EdgeRule::Reflecting: os << "Lattice with reflecting boundaries\n"; break;
    case EdgeRule::AbsorbingStay:
      os << "Lattice with absorbing boundaries (unreachable dispersal probability mass reported on "
            "the non-immigration term P(dx=0)=(1-mig))\n";
      break;
  }
  os << "At G=0 (sampling time ==  present) : \n";
  os << "lattice dimensions are (dim_reseau1 X dim_reseau2): " << s.dim_reseau1 << " x "
     << s.dim_reseau2 << '\n';
  if (p0.vide != 1)
    os << "with " << (p0.vide - 1) << " nodes over " << p0.vide
       << " being empty, so that real gene density is : "
       << 2.0 * static_cast<double>(p0.dens) / static_cast<double>(p0.vide) << '\n';
  if (s.diploidebool)
    os << "Diploid individuals : nbr of genes per non empty lattice node (2 * dens0): " << 2 * p0.dens
       << '\n';
  else
    os << "Haploid individuals : nbr of genes per lattice node (1* dens0): " << p0.dens << '\n';
  os << "nbr of loci per sample file (n_locus): " << s.n_locus << '\n';
  if (s.Specific_Sample_Designbool)
    os << "nbr of sampled nodes (Spec_SampleSize): " << s.Spec_SampleSize << ";\n";
  else
    os << "nbr of sampled nodes (dim_sample1 X dim_sample2): " << s.dim_sample1 << " x "
       << s.dim_sample2 << '\n';
  os << "Unsampled nodes between sampled nodes (void_sample_node-1): " << (s.vide_sample - 1) << '\n';
  os << "# nbr of sampled individuals per sampled node (dens_sample): " << s.dens_sample << '\n';
  os << "x/y coordinate of \"first\" sampled node (xmin_sample/ymin_sample): " << s.xmin_sample << "/"
     << s.ymin_sample << "\n\n";
  os << "Mutation model: " << model_summary(s) << '\n';
  if (s.variable_mubool)
    os << "Mutation rate is variable among loci : distribution is gamma with mean " << s._mu << "\n\n";
  else
    os << "Mutation rate is constant for all loci (mu): " << s._mu << "\n\n";
  os << "Dispersal model: " << s.phase[0].mod_code << '\n';
}

int Run::main(int argc, char** argv) {
  const Settings& s = settings;
  // Start-up.
  con.clear();
  std::vector<std::string> args;
  DataSetRange range;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Options of the tests, not shown by --help: every generation by the
    // plain move rule, the genealogy's invariants checked after each one.
    if (arg == "--plain-moves" || arg == "--verify-genealogy") {
      (arg == "--plain-moves" ? genealogy_options.plain_moves : genealogy_options.verify) = true;
      continue;
    }
    if (arg.rfind("--data-sets", 0) == 0) {
      if (!parse_data_sets_option(arg, range)) {
        con.print("\n(!) The command-line option " + arg +
                  " is not of the form --data-sets=A-B with whole numbers 1 <= A <= B\n");
        fatal(-1, "command line: --data-sets");
      }
      continue;
    }
    args.push_back(arg);
  }
  parse_command_line(args);
  // From here on the settings are read only.
  settings = load_settings(con, settings.SettingsFilename);
  // Tables that could not be held, before anything is sized from them.
  check_run_limits(con, s);
  // Settings whose genealogy could never reach its common ancestor.
  const std::vector<std::string> never_ends = genealogy_never_ends(s);
  if (!never_ends.empty()) {
    for (const std::string& line : never_ends) con.print(line + "\n");
    fatal(-1, "genealogy can never end");
  }
  if (range.given && !s.independent_data_sets) {
    con.printf("\n(!) --data-sets=%d-%d runs a shard of the data sets, which needs "
               "Independent_Data_Sets=true in %s\n",
               range.first, range.last, s.SettingsFilename.c_str());
    fatal(-1, "command line: --data-sets without independent data sets");
  }
  if (range.given && range.last > s.repet) {
    con.printf("\n(!) --data-sets=%d-%d goes beyond Run_Number=%d\n", range.first, range.last,
               s.repet);
    fatal(-1, "command line: --data-sets beyond Run_Number");
  }
  // The density matrix, read and checked against the sample before the run
  // begins.
  read_run_density_matrix(s, con, density_matrix);
  check_sample_in_density_matrix(s, density_matrix, con);
  // The run summary keeps the start-up warning about constant dispersal.
  const std::vector<std::string> warning = constant_dispersal_warning(s);
  for (const std::string& line : warning) simulpars << line << '\n';
  if (!warning.empty()) simulpars << '\n';
  con.clear();
  affichage_ecran();
  con.flush();
  const std::clock_t start = std::clock();
  const std::uint32_t seed = static_cast<std::uint32_t>(s.Seeds);
  alea.seed_value(seed);

  if (s.independent_data_sets) {
    con.gotoxy(0, 13);
    con.print("Dataset:          Locus:");
    con.flush();
    run_independent(range);
  } else {
    create_run_tables();
    con.gotoxy(0, 13);
    con.print("Dataset:          Locus:");
    con.flush();
    run_data_sets();
    if (s.Html_Report) {
      std::ostringstream summary;
      write_model_summary(summary);
      HtmlRunFacts facts;
      facts.seed = seed;
      facts.density = &density_matrix;
      facts.model_summary = summary.str();
      facts.elapsed_seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      const DataSetState& d = data->state();
      write_html_report(con, kHtmlReportFileName,
                        html_report_data(s, facts, totals, d.disp, s.effective_disp ? &d.emp : nullptr, html));
    }
  }

  // End of the run.
  if (simulpars.is_open()) simulpars.close();
  const double elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  con.printf("\n\n...normal ending...%f seconds have elapsed...", elapsed);
  con.print("\n...Press ENTER to stop the program and close the window...");
  con.wait_key();
  return 0;
}

}  // namespace gridelle
