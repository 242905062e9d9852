#pragma once
// Reading a settings text through read_settings_file with a console on
// string streams, as the settings tests do.
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "input/settings_reader.hpp"
#include "settings/settings.hpp"
#include "support/test_paths.hpp"

namespace gridelle::testing {

// A complete, valid settings file: a 10 x 10 torus, a 4 x 4 sample of 5
// diploid individuals per node, every node spaced 2 apart from (2, 2).
inline const char* const kBaseSettings = R"(% Base settings of the settings tests
Data_File_Name=quick
Run_Number=2
Random_Seeds=12345
Locus_Number=10
Min_Allele_Number=1
Max_Allele_Number=200
Mutation_Rate=0.0005
Mutation_Model=SMM
Allelic_Lower_Bound=1
Allelic_Upper_Bound=200
Ploidy=Diploid
Lattice_Boundaries=Circular
Max_Lattice_SizeX=10
Max_Lattice_SizeY=10
Sample_SizeX=4
Sample_SizeY=4
Min_Sample_CoordinateX=2
Min_Sample_CoordinateY=2
Ind_Per_Pop_Sampled=5
Void_Sample_Node=2
Ind_Per_Pop0=10
Lattice_SizeX0=10
Lattice_SizeY0=10
Void_Nodes0=1
Dispersal_Distribution0=g
Total_Emigration_Rate0=0.5
Geometric_Shape0=0.5
disp_max0=4
Gn1=2147483647
Gn2=2147483647
Gn3=2147483647
Lattice_SizeX1=10
Lattice_SizeY1=10
Void_Nodes1=1
Lattice_SizeX2=10
Lattice_SizeY2=10
Void_Nodes2=1
Lattice_SizeX3=10
Lattice_SizeY3=10
Void_Nodes3=1
)";

struct ReadOutcome {
  int status = 0;    // 0, or the status of the FatalError
  std::string out;   // standard output
  std::string err;   // standard error
  long keys = 0;     // characters taken from standard input (one line end per ENTER)
  std::string file;  // the file name the reader was given
  Settings s;
};

// Writes `text` to a file of a fresh scratch directory named `name` and
// reads it; `keys` is what standard input holds.
inline ReadOutcome read_settings_text(const std::string& name, const std::string& text,
                                      const std::string& keys = std::string(16, '\n'),
                                      bool terminal = false) {
  const std::filesystem::path file = scratch_dir("settings_" + name) / "GridelleSettings.txt";
  write_file(file, text);
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in(keys);
  Console con(out, err, in, terminal);
  ReadOutcome r;
  r.file = file.string();
  try {
    r.status = read_settings_file(r.s, con, r.file);
  } catch (const FatalError& e) {
    r.status = e.status();
  }
  r.out = out.str();
  r.err = err.str();
  in.clear();
  r.keys = static_cast<long>(in.tellg());
  return r;
}

// Replaces every "{file}" of `text` by `file`.
inline std::string with_file(std::string text, const std::string& file) {
  for (std::size_t at = text.find("{file}"); at != std::string::npos;
       at = text.find("{file}", at)) {
    text.replace(at, 6, file);
    at += file.size();
  }
  return text;
}

// The base file with the lines of the keywords of `drop` left out.
inline std::string base_without(const std::vector<std::string>& drop) {
  std::istringstream in(kBaseSettings);
  std::string text;
  std::string line;
  while (std::getline(in, line)) {
    bool skip = false;
    for (const std::string& k : drop) skip = skip || line.rfind(k + "=", 0) == 0;
    if (!skip) text += line + "\n";
  }
  return text;
}

}  // namespace gridelle::testing
