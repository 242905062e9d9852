#pragma once
// Reading a Genepop file back into SampleGenotypes: Gridelle's own data
// files, and those other programs write.
//
// What is read:
//  - line 1: the title, any text;
//  - then the locus names up to the first pop line: one name a line, or
//    several on a line separated by commas (blanks inside a name are part of
//    it);
//  - a pop line: the word pop in any letter case, alone on its line or
//    followed by blanks and other words (no comma); it opens a population,
//    numbered 1, 2, ... in file order;
//  - an individual: a name (any text but a comma, possibly empty), a comma,
//    then one genotype per locus separated by blanks or tabs, the comma with
//    or without blanks around it. The genotypes may go on over the next
//    lines (lines without a comma) until every locus has one;
//  - a genotype holds 2 or 3 digits per allele: 4 or 6 digits for a diploid,
//    2 or 3 for a haploid. Loci may differ in their digits per allele, but
//    every genotype of a locus has the same width, and every locus the same
//    ploidy;
//  - 00, 000, 0000 and 000000 are missing genotypes, stored as allele 0. A
//    diploid genotype with one allele 0 (0104) cannot be read as one gene
//    and is left out whole, as missing, and counted.
// Blank lines are skipped. Lines end in LF (Unix), CR LF (Windows) or CR
// alone (old Mac OS files), in any mix.
//
// Anything else is refused with the number of the line that shows it.
#include <istream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "statistics/sample_genotypes.hpp"

namespace gridelle {

// A file read: the genotypes (every individual's x and y left 0, its
// population set), the line of each pop statement, the individuals' names,
// and how many diploid
// genotypes with a single missing allele were left out.
struct GenepopData {
  SampleGenotypes sample;
  std::vector<int> pop_lines;  // pop_lines[p - 1]: the line that opens population p
  std::vector<std::string> names;  // each individual's name, blanks around it removed
  int half_missing = 0;
};

// Why a file is refused: the line (1-based; 0 for the file as a whole) and
// what is wrong there, in a sentence that says what Genepop expects.
struct InputRefusal {
  int line = 0;
  std::string message;
};

// The next line of `in` into `line`, without its end: "\n" (Unix), "\r\n"
// (Windows) or a lone "\r" (old Mac OS). False at the end of the input.
bool read_text_line(std::istream& in, std::string& line);

// Parses a whole file. Returns false, with the refusal, at the first line
// that is not Genepop.
bool parse_genepop(std::istream& in, GenepopData& data, InputRefusal& refusal);

// Reads the file `name`; a file that cannot be opened (status 1) or is not
// Genepop (status -1, the name and the line in the message) prints its
// lines and raises FatalError.
GenepopData read_genepop_file(Console& con, const std::string& name);

}  // namespace gridelle
