/*
 * Builds the text of a data set in one reused string, sent to the stream after the title and again
 * after each individual. Genes are numbered from 1 and walked one individual at a time, so the
 * genes of a deme must be consecutive in the tables. The notice and the formatter share one model
 * test but do not call each other.
 */
#include "output/migrate.hpp"

#include <string>

namespace gridelle {

namespace {

std::string model_phrase(MutationModel model_mut) {
  return std::string(" sous ") + model_name(model_mut) + "; ";
}

// Letters exist only for the states of IAM and KAM.
bool model_has_letters(const Settings& s) { return labels_states(s.model_mut); }

}  // namespace

bool migrate_letter_notice(Console& con, const Settings& s, const RunCounters& counters) {
  // With data_set_count 10, the call for rep 9 returns false and the one for rep 10 prints.
  if (!s.migrate_letters || model_has_letters(s) || counters.rep != s.data_set_count) return false;
  con.error(
      "\n!! Migrate_Letter=true is only possible under the IAM and KAM mutation models: "
      "allelic states are written as numbers in the Migrate files !!\n");
  return true;
}

void write_migrate(std::ostream& out, const Settings& s, const RunCounters& counters,
                   const DataSetTables& data) {
  const bool letters = s.migrate_letters && model_has_letters(s);
  const int ploidy = s.ploidy;
  const bool diploid = s.is_diploid;
  const int n_locus = s.n_locus;

  std::string text;
  if (s.specific_sample_design)
    text += format("%d ", s.Spec_SampleSize);
  else
    text += format("%d ", s.dim_sample1 * s.dim_sample2);
  text += format("%d ", n_locus);
  text += ". ";
  text += migrate_file_name(s, counters.rep);
  text += model_phrase(s.model_mut);
  if (s.specific_sample_design)
    text += format("; %d individus", s.Spec_SampleSize);
  else
    text += format("; %d x %d individus", s.dim_sample1, s.dim_sample2);
  text += diploid ? " diploides " : " haploides ";
  // The torus phrase stands whatever the boundaries are.
  text +=
      format(" evoluant a G=0 sur tore de %d x %d", s.phase[0].phase_lattice_x, s.phase[0].phase_lattice_y);
  text += format("; Tx de mutation=%6f \n", s.mutation_rate);
  out << text;

  const int per_deme = ploidy * s.sampled_per_deme;
  // A step of at least 1 keeps the loop ending when ploidy is 0.
  const int step = ploidy > 0 ? ploidy : 1;
  for (int g = 1; g <= counters.n_genes; g += step) {
    text.clear();
    // With ploidy 2 and 10 sampled per deme, population lines come at g = 1, 21, 41; the zero test
    // guards the modulo.
    if (g == 1 || (per_deme != 0 && (g - 1) % per_deme == 0)) {
      const Coord& c = data.sample_positions[static_cast<std::size_t>(g)];
      text += format("%d pop%d%d\n", s.sampled_per_deme, c.x(), c.y());
    }
    // For diploids, g = 1, 3, 5 gives 001, 002, 003.
    text += format("%.3d     ,", (g + 1) / 2);
    for (int l = 1; l <= n_locus; ++l) {
      if (letters) {
        text += ' ';
        text += static_cast<char>(data.letters(g, l));
      } else {
        text += format(" %d", data.genotypes(g, l));
      }
      text += '.';
      // The second allele is gene g + 1, so a diploid data set needs an even n_genes.
      if (diploid) {
        if (letters)
          text += static_cast<char>(data.letters(g + 1, l));
        else
          text += format("%d", data.genotypes(g + 1, l));
      }
    }
    text += '\n';
    out << text;
  }
}

}  // namespace gridelle
