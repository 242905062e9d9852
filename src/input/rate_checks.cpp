/*
 * Looks at finished settings for two cases that would run but give a different study from the one
 * written: a mutation rate of zero, and a linear size change whose rate is cut to a whole number.
 * The first check prints its own message and either stops the run or lets it go on after a
 * warning. The second prints nothing and hands its lines back to the caller. Both only read the
 * settings, and take the keyword lines to quote values with their place in the input.
 */
#include "input/rate_checks.hpp"

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "input/refusal.hpp"
#include "input/settings_checks.hpp"
#include "input/study_checks.hpp"
#include "settings/config_types.hpp"

namespace gridelle {

void check_mutation_rate(const Settings& s, const KeywordLines& lines, Console& con,
                         const std::string& filename, const std::string& priors_file) {
  // SNP loci carry one mutation whatever the rate; a negative rate is
  // refused with the other mutation settings.
  if (traits_of(s.model_mut).rate == RateUse::unused || s.mutation_rate != 0) return;
  std::string rate = setting_at(lines, "Mutation_Rate", "0");
  // The clause carries its own commas because the text is followed by " with Mutation_Model=..."
  // in both messages below.
  if (!priors_file.empty()) rate += ", which Priors_File=" + echo_text(priors_file) + " does not draw,";
  const std::string model = std::string("Mutation_Model=") + model_name(s.model_mut);
  // This list decides the outcome: any genotype output switched on means refusal, an empty list
  // only the warning.
  const std::string outputs = outputs_on(s, lines, OutputGroup::Genotypes);
  if (!outputs.empty()) {
    refusal_print(con, "\nMutation_Rate is misspecified:\n" + rate + " with " + model +
                           ": no gene ever mutates, so every locus of every data set would show a single "
                           "allele, but files of genotypes or of their statistics are asked for (" +
                           outputs + ");\n" +
                           "Give the mutation rate per generation, for example Mutation_Rate=0.0005" +
                           (priors_file.empty() ? "" : " (or draw it in the priors file)") +
                           ", or set these outputs to false\n" + "Check input file : " + filename +
                           " and start the program again....\n");
    fatal(-1, "settings: Mutation_Rate=0 with genotype files");
  }
  refusal_print(con, "\n!! " + rate + " with " + model +
                         ": no gene ever mutates, every locus shows a single allele !!\n");
  con.pause_after_warning();
}

std::vector<std::string> linear_size_change_warning(const Settings& s, const KeywordLines& lines) {
  std::vector<std::string> w;
  if (is_given(lines, "Linear_Size_Change_Rate")) return w;
  for (int p = 0; p <= 2; ++p) {
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    const int S = s.Gn(p);
    const int E = s.Gn(p + 1);
    // Later phases may still qualify, so a phase that does not is skipped. E > S also keeps L at 1
    // or more, so the divisions below never divide by zero.
    if (ph.ContSizeChange != GrowthLaw::Linear || !phase_reached(s, p) || E <= S || E >= kNeverGn) continue;
    const long long D = ph.deme_size;
    const long long Dn = s.phase[static_cast<std::size_t>(p + 1)].deme_size;
    const long long L = static_cast<long long>(E) - S;
    if ((Dn - D) % L == 0) continue;
    // Integer division drops the fraction towards zero, for growth and decline alike: from 100 to
    // 119 over 10 generations gives 1, not 1.9, and from 100 to 85 gives -1, not -1.5.
    const long long rate = (Dn - D) / L;
    const std::string d = std::to_string(p);
    const std::string next = std::to_string(p + 1);
    const std::string gn = "Gn" + next;
    std::string t = "!! " + setting_at(lines, "ContinuousDemeSizeVariation" + d, "Linear") + " from " +
                    setting_at(lines, "Ind_Per_Pop" + d, std::to_string(D)) + " to " +
                    setting_at(lines, "Ind_Per_Pop" + next, std::to_string(Dn)) + " over the " +
                    std::to_string(L) + " generations up to " + setting_at(lines, gn, std::to_string(E)) +
                    " changes the deme size by the whole-number rate (" + std::to_string(Dn) + " - " +
                    std::to_string(D) + ") / " + std::to_string(L) + " = " + std::to_string(rate) +
                    " individuals per generation, not by " +
                    format("%g", static_cast<double>(Dn - D) / static_cast<double>(L)) + ": ";
    // Zero means the sizes differ by fewer individuals than there are generations.
    if (rate == 0) {
      t += "the demes keep " + std::to_string(D) + " individuals for the whole phase";
    } else {
      SizeChange exact;
      exact.startingSize = static_cast<int>(D);
      exact.targetSize = static_cast<int>(Dn);
      exact.span = static_cast<int>(L);
      // E - 1 is the phase's last generation, L - 1 steps after its start: 100 to 119 over 10
      // generations reaches 100 + 1 * 9 = 109, where the exact rate gives 117.
      t += "the demes reach " + std::to_string(D + rate * (L - 1)) + " individuals at generation " +
           std::to_string(E - 1) + ", not " + std::to_string(exact_linear_size(exact, L - 1));
    }
    w.push_back(t + " !!");
  }
  // The advice is added once, after the lines of all phases, and never alone, so an empty result
  // still means no warning.
  if (w.empty()) return w;
  w.push_back(
      "!! Linear_Size_Change_Rate=Exact gives the exact rate (the size rounded to whole individuals "
      "each generation); Linear_Size_Change_Rate=Integer keeps the whole-number rate without this "
      "warning !!");
  return w;
}

}  // namespace gridelle
