/*
 * Turns the text of a Genepop file into alleles stored by locus, one line at a time, and stops at
 * the first fault. parse_genepop clears its outputs and runs a Parser, which takes each line as
 * title, locus names, pop line, individual or continuation according to what came before it.
 * Whether an individual or a population is complete is known only when the next one opens or the
 * input ends, so the closing checks run at those points. Alleles gather in the parser's own table
 * and reach the sample once the whole input has passed. read_genepop_file does this for a named
 * file and makes a refusal fatal.
 */
#include "input/genepop_reader.hpp"

#include <fstream>

#include "common/fatal.hpp"
#include "common/text.hpp"
#include "input/refusal.hpp"

namespace gridelle {

namespace {

std::string trim_blanks(std::string_view s) { return std::string(trim_ends(s)); }

bool blank(char c) { return c == ' ' || c == '\t'; }

// "pop", in any case, alone or followed by blanks and other words.
bool is_pop_line(const std::string& t) {
  if (t.size() < 3 || cmp_nocase(t.substr(0, 3), "pop") != 0) return false;
  if (t.size() > 3 && !blank(t[3])) return false;
  // A comma makes the line an individual whose name starts with pop: "Pop 1, 0101" is not a pop
  // line.
  return t.find(',') == std::string::npos;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Keeps the state between lines. in_individuals_ turns true at the first pop line and stays so;
// open_individual_ is true while an individual may still take genotypes. Nothing resets this
// state, so a parser serves one input.
class Parser {
 public:
  Parser(GenepopData& d, InputRefusal& r) : data_(d), sample_(d.sample), refusal_(r) {}

  bool run(std::istream& in) {
    std::string line;
    int number = 0;
    bool have_title = false;
    while (read_text_line(in, line)) {
      ++number;
      if (!have_title) {
        have_title = true;  // the title: any text
        continue;
      }
      if (!take(line, number)) return false;
    }
    last_line_ = number;
    if (!have_title) return refuse(0, "the file is empty: a Genepop file starts with a title line");
    if (!in_individuals_)
      return refuse(number, "no pop line: after the title and the locus names, a line holding the word "
                            "pop must open each population");
    // No later line closes the last individual and population, so that is done here. The
    // individual comes first, and the first refusal stops the chain.
    return end_individual() && end_population() && finish();
  }

 private:
  bool refuse(int line, const std::string& message) {
    refusal_.line = line;
    refusal_.message = message;
    return false;
  }

  bool take(const std::string& raw, int number) {
    const std::string t = trim_blanks(raw);
    if (t.empty()) return true;
    if (is_pop_line(t)) {
      if (!in_individuals_ && sample_.locus_names.empty())
        return refuse(number, "a pop line before any locus name: the lines between the title and the first "
                              "pop line name the loci");
      // The first pop line has no population before it to close. end_population must not run then:
      // with a size of 0 it would read the back of an empty pop_lines.
      if (!end_individual() || (in_individuals_ && !end_population())) return false;
      in_individuals_ = true;
      data_.pop_lines.push_back(number);
      population_size_ = 0;
      return true;
    }
    if (!in_individuals_) {
      // Locus names, one a line or separated by commas.
      std::size_t b = 0;
      // For "A,B" (size 3) b is 0, then 2, then 4, which ends the loop. A comma at the end leaves
      // b equal to the size, an empty piece that is dropped.
      while (b <= t.size()) {
        std::size_t e = t.find(',', b);
        if (e == std::string::npos) e = t.size();
        const std::string name = trim_blanks(t.substr(b, e - b));
        if (!name.empty()) sample_.locus_names.push_back(name);
        b = e + 1;
      }
      return true;
    }
    const std::size_t comma = raw.find(',');
    if (comma == std::string::npos) {
      if (!open_individual_)
        return refuse(number, "\"" + t + "\" is neither a pop line nor an individual (a name, a comma, then "
                              "one genotype per locus)");
      // fields_ is not reset here, so these genotypes belong to the loci that follow those already
      // filled.
      return genotypes(trim_blanks(raw), number);  // the genotypes of the individual go on
    }
    if (!end_individual()) return false;
    open_individual_ = true;
    individual_line_ = number;
    fields_ = 0;
    ++population_size_;
    sample_.individuals.push_back(
        SampledIndividual{0, 0, static_cast<int>(data_.pop_lines.size())});
    data_.names.push_back(trim_blanks(raw.substr(0, comma)));
    // Makes room for this individual at every locus before its genotypes are written. The first
    // individual finds no loci here; its room is made in genotypes(), once its first genotype has
    // shown the ploidy.
    for (std::vector<int>& locus : alleles_)
      locus.insert(locus.end(), static_cast<std::size_t>(sample_.ploidy), 0);
    if (alleles_.empty()) {
      // The loci are known once the first individual comes.
      alleles_.resize(sample_.locus_names.size());
      widths_.assign(sample_.locus_names.size(), 0);
      width_lines_.assign(sample_.locus_names.size(), 0);
      pending_first_ = true;
    }
    return genotypes(raw.substr(comma + 1), number);
  }

  bool genotypes(const std::string& text, int number) {
    if (text.find(',') != std::string::npos)
      return refuse(number, "a second comma: an individual's line holds one comma, between its name and "
                            "its genotypes");
    const std::size_t n_loci = sample_.locus_names.size();
    for (const std::string& g : split_words(text)) {
      for (char c : g)
        if (c < '0' || c > '9')
          return refuse(number, "the genotype \"" + g + "\" is not made of digits: a genotype is 2 or 3 "
                                "digits per allele, 00 or 000 for a missing allele");
      const std::size_t w = g.size();
      if (w != 2 && w != 3 && w != 4 && w != 6)
        return refuse(number, "the genotype \"" + g + "\" has " + plural(w, "digit", "digits") +
                                  ": a genotype has 4 or 6 digits for a diploid (2 or 3 per allele), 2 or 3 "
                                  "for a haploid");
      // Must come before widths_ and alleles_ are indexed with fields_, which is the locus of this
      // genotype.
      if (fields_ >= n_loci)
        return refuse(number, "the individual of line " + std::to_string(individual_line_) +
                                  " has more genotypes than the " + plural(n_loci, "locus", "loci") +
                                  " the file names (the genotype \"" + g + "\" is one too many)");
      // The width alone tells the ploidy: 4 or 6 digits are two alleles, 2 or 3 digits are one.
      const int ploidy = (w == 4 || w == 6) ? 2 : 1;
      if (pending_first_) {
        pending_first_ = false;
        sample_.ploidy = ploidy;
        for (std::vector<int>& locus : alleles_) locus.assign(static_cast<std::size_t>(ploidy), 0);
        ploidy_line_ = number;
      } else if (ploidy != sample_.ploidy) {
        return refuse(number, "the genotype \"" + g + "\" is " + (ploidy == 2 ? "diploid" : "haploid") +
                                  ", but the genotypes from line " + std::to_string(ploidy_line_) + " on are " +
                                  (sample_.ploidy == 2 ? "diploid" : "haploid") +
                                  ": every locus of a file has the same ploidy");
      }
      // The first genotype of a locus fixes its width, and the line is kept for the message about
      // a later one that differs.
      std::size_t& width = widths_[fields_];
      if (width == 0) {
        width = w;
        width_lines_[fields_] = number;
      } else if (width != w) {
        return refuse(number, "the genotype \"" + g + "\" at locus " + sample_.locus_names[fields_] + " has " +
                                  plural(w, "digit", "digits") + ", but that locus has genotypes of " +
                                  std::to_string(width) + " digits (first on line " +
                                  std::to_string(width_lines_[fields_]) +
                                  "): every genotype of a locus has the same digits per allele");
      }
      std::vector<int>& locus = alleles_[fields_];
      // The current individual is the last one pushed. The third diploid individual has at = 2 * 2
      // = 4 and fills places 4 and 5; "0104" has 2 digits per allele and gives 1 and 4.
      const std::size_t at = (sample_.individuals.size() - 1) * static_cast<std::size_t>(ploidy);
      const std::size_t digits = w / static_cast<std::size_t>(ploidy);
      int a[2] = {0, 0};
      for (int k = 0; k < ploidy; ++k)
        a[k] = std::stoi(g.substr(static_cast<std::size_t>(k) * digits, digits));
      // True when exactly one allele is 0: "0004" gives 0 and 4, is stored as 0 and 0, and is
      // counted.
      if (ploidy == 2 && (a[0] == 0) != (a[1] == 0)) {
        ++data_.half_missing;  // one allele cannot be used without the other
        a[0] = a[1] = 0;
      }
      for (int k = 0; k < ploidy; ++k) locus[at + static_cast<std::size_t>(k)] = a[k];
      ++fields_;
    }
    return true;
  }

  // Returns true when no individual is open, so callers need not test for it. The refusal names
  // the line where the individual began, as its genotypes may run over several lines.
  bool end_individual() {
    if (!open_individual_) return true;
    open_individual_ = false;
    const std::size_t n_loci = sample_.locus_names.size();
    if (fields_ == n_loci) return true;
    return refuse(individual_line_, "the individual of line " + std::to_string(individual_line_) + " has " +
                                        plural(fields_, "genotype", "genotypes") + ", but the file names " +
                                        plural(n_loci, "locus", "loci") + " (one genotype per locus)");
  }

  bool end_population() {
    if (population_size_ > 0) return true;
    return refuse(data_.pop_lines.back(), "the population opened on this line holds no individual");
  }

  bool finish() {
    if (sample_.individuals.empty()) return refuse(last_line_, "no individual");
    // The states go into the sample's own compact matrix.
    sample_.set_loci(alleles_);
    // Swapping with an empty vector releases the table's memory, which clear() need not do.
    std::vector<std::vector<int>>().swap(alleles_);
    return true;
  }

  GenepopData& data_;
  SampleGenotypes& sample_;
  std::vector<std::vector<int>> alleles_;  // [locus][individual * ploidy + gene] as the lines come
  InputRefusal& refusal_;
  bool in_individuals_ = false;
  bool open_individual_ = false;
  // True from the first individual until its first genotype, which sets the ploidy of the file.
  bool pending_first_ = false;
  int individual_line_ = 0;
  int ploidy_line_ = 0;
  int last_line_ = 0;
  // Genotypes read so far for the open individual, hence also the index of the next locus.
  std::size_t fields_ = 0;
  std::size_t population_size_ = 0;
  std::vector<std::size_t> widths_;  // digits of each locus's genotypes, 0 until one is read
  std::vector<int> width_lines_;     // the line of each locus's first genotype
};

}  // namespace

// Works on the stream buffer, one character at a time, since std::getline knows a single line end.
// After a carriage return the next character is only looked at, and taken if it is a line feed.
// Text after the last line end still counts as a line: "a\r\nb" gives a, then b, then false.
bool read_text_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* sb = in.rdbuf();
  using traits = std::char_traits<char>;
  bool any = false;
  for (traits::int_type c = sb->sbumpc(); !traits::eq_int_type(c, traits::eof()); c = sb->sbumpc()) {
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      if (sb->sgetc() == '\n') sb->sbumpc();
      return true;
    }
    line += traits::to_char_type(c);
  }
  in.setstate(std::ios::eofbit);
  return any;
}

// After a refusal data keeps what was read up to that point, without the alleles, so it is of use
// only when the result is true.
bool parse_genepop(std::istream& in, GenepopData& data, InputRefusal& refusal) {
  data = GenepopData{};
  refusal = InputRefusal{};
  Parser p(data, refusal);
  return p.run(in);
}

GenepopData read_genepop_file(Console& con, const std::string& name) {
  std::ifstream file(name);
  if (!file.is_open()) {
    refusal_print(con, "\n(!) Cannot open the Genepop file " + name + "\n");
    fatal(1, "cannot open " + name);
  }
  GenepopData data;
  InputRefusal r;
  if (!parse_genepop(file, data, r)) {
    refusal_print(con, "\n(!) " + name + " is not a Genepop file Gridelle can read:\n");
    refusal_print(con, (r.line > 0 ? "line " + std::to_string(r.line) + ": " : std::string()) + r.message +
                           "\n");
    fatal(-1, "not a Genepop file: " + name);
  }
  return data;
}

}  // namespace gridelle
