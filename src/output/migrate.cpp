/*
 * Builds one text file per data set by walking the gene nodes in order, each individual taking one
 * gene, or two consecutive ones when diploid. The title line comes first and is filled from the
 * settings; a population line then opens each block of `dens_sample` individuals. The choice
 * between letters and numbers is made once, before the loop, and holds for the whole file.
 */
#include "output/migrate.hpp"

#include <fstream>

#include "common/fatal.hpp"
#include "common/write_check.hpp"

namespace gridelle {

namespace {

constexpr const char* kLetterNotice =
    "\n!! Migrate_Letter=true is only possible under the IAM and KAM mutation models: "
    "allelic states are written as numbers in the Migrate files !!\n";

const char* model_phrase(char model_mut) {
  switch (model_mut) {
    case '1': return " sous SMM; ";
    case '2': return " sous IAM; ";
    case '3': return " sous KAM; ";
    case '4': return " sous TPM; ";
    case '5': return " sous GSM; ";
    default: return "";
  }
}

// The letter code of a node: the first byte of its `lettre` field, written
// as it is (a NUL byte when no letter was ever given).
char letter_of(const NodeRecord& r) { return static_cast<char>(r.lettre & 0xFF); }

}  // namespace

// Nothing separates the base name from the number: base "mig" and data set 3 give "mig3", or
// "mig3.txt" with the extension.
std::string migrate_file_name(const Settings& s, int rep) {
  return s.fichier_migrate + std::to_string(rep) + (s.txt_extensionbool ? ".txt" : "");
}

void ecriture_fichier_migrate(Console& con, const Settings& s, const RunCounters& counters,
                              const DataSetTables& data, const NodeTable& noeud,
                              const std::filesystem::path& dir) {
  // Kept apart from the path because the title line quotes the bare name, without the directory.
  const std::string name = migrate_file_name(s, counters.rep);
  const std::filesystem::path path = dir.empty() ? std::filesystem::path(name) : dir / name;

  std::ofstream fmigrate(path, std::ios::out | std::ios::trunc);
  if (!fmigrate) {
    con.printf("entete fichiers cannot open file: %s\n", path.string().c_str());
    fatal(1, "cannot open " + path.string());
  }

  // Letters exist only for the states of IAM and KAM.
  const bool has_letters = s.model_mut == '2' || s.model_mut == '3';
  const bool letters = s.migrate_lettre_oui && has_letters;
  if (s.migrate_lettre_oui && !has_letters && counters.rep == s.repet) con.print(kLetterNotice);

  const int ploidy = s.ploidy;
  const bool diploid = s.diploidebool;
  const int n_locus = s.n_locus;

  std::string out;
  if (s.Specific_Sample_Designbool)
    out += format("%d ", s.Spec_SampleSize);
  else
    out += format("%d ", s.dim_sample1 * s.dim_sample2);
  out += format("%d ", n_locus);
  out += ". ";
  out += name;
  out += model_phrase(s.model_mut);
  if (s.Specific_Sample_Designbool)
    out += format("; %d individus", s.Spec_SampleSize);
  else
    out += format("; %d x %d individus", s.dim_sample1, s.dim_sample2);
  out += diploid ? " diploides " : " haploides ";
  // The torus phrase stands whatever the boundaries are.
  out += format(" evoluant a G=0 sur tore de %d x %d", s.phase[0].dimRes1G, s.phase[0].dimRes2G);
  out += format("; Tx de mutation=%6f \n", s._mu);
  fmigrate << out;

  // Genes per sampled deme. With ploidy 2 and 10 individuals per deme it is 20, so genes 1, 21 and
  // 41 each open a population.
  const int per_deme = ploidy * s.dens_sample;
  // At least 1, or the loop below would never advance on a ploidy of 0.
  const int step = ploidy > 0 ? ploidy : 1;
  for (int g = 1; g <= counters.n_genes; g += step) {
    out.clear();
    // The zero test must precede the modulo, which would otherwise divide by zero.
    if (g == 1 || (per_deme != 0 && (g - 1) % per_deme == 0)) {
      const Coord& c = data.coord_individus[static_cast<std::size_t>(g)];
      out += format("%d pop%d%d\n", s.dens_sample, c.x(), c.y());
    }
    // In a diploid sample genes 1 and 2 give 001, genes 3 and 4 give 002.
    out += format("%.3d     ,", (g + 1) / 2);
    for (int l = 1; l <= n_locus; ++l) {
      const NodeRecord& first = noeud(g, l);
      if (letters) {
        out += ' ';
        out += letter_of(first);
      } else {
        out += format(" %d", first.allele);
      }
      // Written for haploids too, whose single allele then ends with the dot; a diploid genotype
      // reads like 12.15.
      out += '.';
      if (diploid) {
        // The second gene of the individual is the next node, so `diploidebool` must go with a
        // ploidy of 2 for the loop to step over it.
        const NodeRecord& second = noeud(g + 1, l);
        if (letters)
          out += letter_of(second);
        else
          out += format("%d", second.allele);
      }
    }
    out += '\n';
    fmigrate << out;
  }

  close_or_stop(con, fmigrate, path.string(), true);
}

}  // namespace gridelle
