#include "output/migrate.hpp"

#include <string>

namespace gridelle {

namespace {

std::string model_phrase(MutationModel model_mut) {
  return std::string(" sous ") + model_name(model_mut) + "; ";
}

// Letters exist only for the states of IAM and KAM.
bool model_has_letters(const Settings& s) { return labels_states(s.model_mut); }

// The letter code of a node: the first byte of its `lettre` field, written
// as it is (a NUL byte when no letter was ever given).
char letter_of(const NodeRecord& r) { return static_cast<char>(r.lettre & 0xFF); }

}  // namespace

bool migrate_letter_notice(Console& con, const Settings& s, const RunCounters& counters) {
  if (!s.migrate_lettre_oui || model_has_letters(s) || counters.rep != s.repet) return false;
  con.error(
      "\n!! Migrate_Letter=true is only possible under the IAM and KAM mutation models: "
      "allelic states are written as numbers in the Migrate files !!\n");
  return true;
}

void write_migrate(std::ostream& out, const Settings& s, const RunCounters& counters,
                   const DataSetTables& data, const NodeTable& noeud) {
  const bool letters = s.migrate_lettre_oui && model_has_letters(s);
  const int ploidy = s.ploidy;
  const bool diploid = s.diploidebool;
  const int n_locus = s.n_locus;

  std::string text;
  if (s.Specific_Sample_Designbool)
    text += format("%d ", s.Spec_SampleSize);
  else
    text += format("%d ", s.dim_sample1 * s.dim_sample2);
  text += format("%d ", n_locus);
  text += ". ";
  text += migrate_file_name(s, counters.rep);
  text += model_phrase(s.model_mut);
  if (s.Specific_Sample_Designbool)
    text += format("; %d individus", s.Spec_SampleSize);
  else
    text += format("; %d x %d individus", s.dim_sample1, s.dim_sample2);
  text += diploid ? " diploides " : " haploides ";
  // The torus phrase stands whatever the boundaries are.
  text += format(" evoluant a G=0 sur tore de %d x %d", s.phase[0].dimRes1G, s.phase[0].dimRes2G);
  text += format("; Tx de mutation=%6f \n", s._mu);
  out << text;

  const int per_deme = ploidy * s.dens_sample;
  const int step = ploidy > 0 ? ploidy : 1;
  for (int g = 1; g <= counters.n_genes; g += step) {
    text.clear();
    if (g == 1 || (per_deme != 0 && (g - 1) % per_deme == 0)) {
      const Coord& c = data.coord_individus[static_cast<std::size_t>(g)];
      text += format("%d pop%d%d\n", s.dens_sample, c.x(), c.y());
    }
    text += format("%.3d     ,", (g + 1) / 2);
    for (int l = 1; l <= n_locus; ++l) {
      const NodeRecord& first = noeud(g, l);
      if (letters) {
        text += ' ';
        text += letter_of(first);
      } else {
        text += format(" %d", first.allele);
      }
      text += '.';
      if (diploid) {
        const NodeRecord& second = noeud(g + 1, l);
        if (letters)
          text += letter_of(second);
        else
          text += format("%d", second.allele);
      }
    }
    text += '\n';
    out << text;
  }
}

}  // namespace gridelle
