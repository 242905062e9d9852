#include "driver/priors_draws.hpp"

#include <cmath>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "driver/independent.hpp"
#include "driver/run_limits.hpp"
#include "genealogy/termination.hpp"
#include "input/rate_checks.hpp"
#include "input/refusal.hpp"
#include "input/study_checks.hpp"

namespace gridelle {

namespace {

[[noreturn]] void refuse_draw(Console& con, const PriorsPlan& plan, int k, const std::vector<double>& values,
                              const std::string& check, int status) {
  refusal_print(con, "\n(!) Data set " + std::to_string(k) + ": the values drawn from the priors file " +
                         plan.priors.filename + " fail " + check + "\n");
  refusal_print(con, "Data set " + std::to_string(k) + " drew " + drawn_values_text(plan.priors, values) +
                         "\n");
  refusal_print(con, "In " + plan.priors.filename +
                         ": narrow the bounds (or mend the expressions) so that every draw passes; the "
                         "line numbers given for a drawn setting are those of " + plan.priors.filename +
                         "\n");
  fatal(status, "priors: data set " + std::to_string(k) + " fails " + check);
}

}  // namespace

DrawnDataSet draw_data_set(const PriorsPlan& plan, int k, Console& con) {
  DrawnDataSet d;
  d.values = draw_priors(plan.priors, plan.seed, k);
  for (std::size_t i = 0; i < d.values.size(); ++i)
    if (!std::isfinite(d.values[i]))
      refuse_draw(con, plan, k, d.values,
                  "the expression of " + plan.priors.parameters[i].keyword + " (line " +
                      std::to_string(plan.priors.parameters[i].line) + ", " +
                      plan.priors.parameters[i].expression_text + "), which is not a finite number",
                  -1);
  // The checks print on a console of their own: only a failure shows.
  BufferedConsole quiet(false);
  try {
    d.settings = derive_settings(with_drawn_values(plan.raw, plan.priors, d.values), quiet.con,
                                 plan.settings_filename);
    check_run_limits(quiet.con, d.settings, plan.memory_bytes);
    const std::vector<std::string> never_ends = genealogy_never_ends(d.settings);
    if (!never_ends.empty()) {
      for (const std::string& line : never_ends) quiet.con.error(line + "\n");
      fatal(-1, "genealogy can never end");
    }
    if (plan.density != nullptr) check_sample_in_density_matrix(d.settings, *plan.density, quiet.con);
  } catch (const FatalError& e) {
    // The refusal, without the notices of the checks that passed (errors go
    // to both streams, notices to standard output only), with the drawn
    // settings' lines named as lines of the priors file, and the text of an
    // error raised unprinted.
    std::string refusal = with_priors_lines_named(quiet.take_err(), plan.priors);
    if (!e.printed()) refusal += std::string(e.what()) + "\n";
    con.print(refusal);
    con.eprint(refusal);
    refuse_draw(con, plan, k, d.values, "the check above", e.status());
  }
  d.parameters = table_parameters(plan.priors, d.values);
  return d;
}

PriorsPlan start_priors(Console& con, const Settings& s, const RawSettings& raw, const Matrix<int>* density,
                        int first, int last) {
  if (!s.independent_data_sets) {
    refusal_print(con, "\n(!) Priors_File=" + echo_text(s.priors_file) +
                           " draws settings for each data set, which needs "
                           "Independent_Data_Sets=true in " +
                           s.SettingsFilename + "\n");
    refusal_print(con, "In " + s.SettingsFilename +
                           ": add Independent_Data_Sets=true (each data set then draws from its own "
                           "generator), or leave Priors_File out\n");
    fatal(-1, "settings: Priors_File without independent data sets");
  }
  PriorsPlan plan;
  plan.priors = read_priors_file(con, s.priors_file);
  // A rate of 0 the priors do not replace is the settings file's own (a
  // drawn one is a value of the prior, checked with each draw's settings).
  const auto drawn = [&](const std::string& keyword) {
    for (const PriorParameter& p : plan.priors.parameters)
      if (p.keyword == keyword) return true;
    return false;
  };
  if (!drawn("Mutation_Rate"))
    check_mutation_rate(s, keyword_lines(raw), con, s.SettingsFilename, s.priors_file);
  plan.raw = raw;
  plan.settings_filename = s.SettingsFilename;
  plan.seed = static_cast<std::uint32_t>(s.Seeds);
  plan.density = density;
  plan.memory_bytes = machine_memory_bytes();
  for (int k = first; k <= last; ++k) draw_data_set(plan, k, con);
  return plan;
}

}  // namespace gridelle
