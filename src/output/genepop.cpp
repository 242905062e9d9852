/*
 * Formats one data set as Genepop text and holds the two messages about states the format cannot
 * carry well. write_genepop writes the header, then builds each individual's line in a reused
 * string and sends it out whole. A state that does not fit is reported through the return value,
 * not by ending the run here; genepop_state_too_large is the separate call that does that.
 */
#include "output/genepop.hpp"

#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/console.hpp"
#include "mutation/mutation.hpp"
#include "output/vcf.hpp"

namespace gridelle {

namespace {

// " 00%d" / " 0%d" / " %d" for the first gene, the same without the space
// for the second gene of a diploid. A state above 999 does not fit.
bool field(std::string& line, int a, bool leading_space) {
  // Tested before anything is appended, so a refused state leaves the line ending at the previous
  // gene.
  if (a > 999) return false;
  if (leading_space) line += ' ';
  if (a <= 9)
    line += "00";
  else if (a <= 99)
    line += '0';
  line += std::to_string(a);
  return true;
}

}  // namespace

void write_genepop_header(std::ostream& out, const Settings& s, const RunCounters& rc,
                          const DataSetTables& ds) {
  const char* comments = "";  // no setting fills the comment text
  std::string title = genepop_file_name(s, rc.rep);
  title += std::string(" sous ") + model_name(s.model_mut) + "; ";
  title += format(" comments: %s ", comments);
  title += format("; nbre de repetition=%d ", s.data_set_count);
  title += format("; nbre de genes=%3d ", rc.n_genes);
  title += format("; nbre de locus=%2d ", s.n_locus);
  if (s.specific_sample_design)
    title += format("; %d individus", s.Spec_SampleSize);
  else
    title += format("; %d x %d individus", s.dim_sample1, s.dim_sample2);
  title += s.is_diploid ? " diploides " : " haploides ";
  const int x0 = s.phase[0].phase_lattice_x;
  const int y0 = s.phase[0].phase_lattice_y;
  const char* const edges = edge_traits(s.EdgeEffect).genepop;
  // An edge rule with an empty genepop text drops the whole lattice clause from the title.
  if (*edges != '\0') title += format(" evolving at G=0 on a %d x %d %s", x0, y0, edges);
  title += format("; Tx de mutation=%6f ", s.mutation_rate);
  title += format("; repetition:%d", rc.rep);
  title += format("; Mrca Moy= %6f; MRCA MAX=%5d\n", ds.mrca_mean, ds.mrca_max);
  out << title;
  for (int l = 1; l <= s.n_locus; ++l) out << "locus" << l << '\n';
}

bool write_genepop(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds) {
  write_genepop_header(out, s, rc, ds);
  const int ploidy = s.ploidy;
  const int per_deme = ploidy * s.sampled_per_deme;
  // With unique names, the VCF files' sample names, individual by individual.
  const std::vector<std::string> unique =
      s.genepop_unique_names ? vcf_sample_names(s, rc, ds) : std::vector<std::string>();
  std::string line;
  // g is the first gene of an individual, so the step is the ploidy and a diploid's second gene is
  // g + 1.
  for (int g = 1; g <= rc.n_genes; g += ploidy) {
    line.clear();
    // Each sampled deme is one Genepop population.
    if (g == 1 || (g - 1) % per_deme == 0) line += "pop \n";
    if (s.genepop_unique_names) {
      // Genes count from 1 and names from 0: in a diploid sample gene 5 opens the third
      // individual, index 2.
      line += unique[static_cast<std::size_t>((g - 1) / ploidy)];
    } else {
      const Coord& c = ds.sample_positions[static_cast<std::size_t>(g)];
      line += std::to_string(c.x());
      line += ' ';
      line += std::to_string(c.y());
    }
    line += ',';
    for (int l = 1; l <= s.n_locus; ++l) {
      // The order of the tests matters: gene g + 1 is read only for diploids, as a haploid's next
      // gene belongs to another individual.
      if (!field(line, ds.genotypes(g, l), true) || (s.is_diploid && !field(line, ds.genotypes(g + 1, l), false))) {
        // Sends the unfinished line, so the output shows where the state was met.
        out << line;
        return false;
      }
    }
    line += " \n";
    out << line;
  }
  return true;
}

void genepop_state_too_large(Console& con) {
  con.gotoxy(0, 15);
  con.error("An allelic state has been found to be larger than 999,\n");
  con.error("Gridelle can not write Genepop files with more than 3 digits\n");
  con.error("Choose a lower mutation rate or a mutation model with bounds,\n");
  con.error("\nand start the program again....\n");
  fatal(-1, "allelic state above 999 in a Genepop file");
}

bool genepop_zero_state_warning(Console& con, const Settings& s, const RunCounters& rc) {
  // Only the last data set gets past this test, which keeps the warning to one per run.
  if (!s.genepop_output || rc.rep != s.data_set_count) return false;
  if (!state_zero_possible(s)) return false;
  con.errorf(
      "\n!! With Allelic_Lower_Bound=%d a gene may carry the allelic state 0, written 000 in the "
      "Genepop files, which Genepop reads as missing data !!\n",
      s.Kmin);
  return true;
}

}  // namespace gridelle
