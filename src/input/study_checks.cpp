#include "input/study_checks.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "input/settings_checks.hpp"
#include "settings/config_types.hpp"

namespace gridelle {
namespace {

std::string str(int v) { return std::to_string(v); }
std::string str(double v) { return format("%g", v); }
std::string digit(int p) { return std::to_string(p); }

// "Keyword=value (line n)", or, for a keyword without a line, the value the
// run would take and that no line gives it.
std::string as_read(const KeywordLines& lines, const std::string& keyword, const std::string& value) {
  const auto at = lines.find(keyword);
  if (at == lines.end()) return keyword + "=" + value + " (no " + keyword + " line, so " + value + ")";
  return keyword + "=" + value + " (line " + str(at->second) + ")";
}

// A refusal: its lines on the console and on standard error, the usual last
// line, and the fatal status of the settings errors.
[[noreturn]] void refuse(Console& con, const std::string& filename, std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  text += "Check input file : " + filename + " and start the program again....\n";
  con.print(text);
  con.eprint(text);
  fatal(-1, "settings refused");
}

// A regular sample whose spacing is below 1 along an axis with more than
// one sampled node puts every node of that axis on the first one.
void check_sample_spacing(const Settings& s, const KeywordLines& lines, Console& con,
                          const std::string& filename) {
  if (s.specific_sample_design) return;
  const bool x_fault = s.dim_sample1 > 1 && s.sample_spacing_x < 1;
  const bool y_fault = s.dim_sample2 > 1 && s.sample_spacing_y < 1;
  if (!x_fault && !y_fault) return;
  const std::string axis = x_fault ? "X" : "Y";
  const int n = x_fault ? s.dim_sample1 : s.dim_sample2;
  const std::string first = x_fault ? "x=" + str(s.xmin_sample) : "y=" + str(s.ymin_sample);
  const int demes = (x_fault ? 1 : s.dim_sample1) * (y_fault ? 1 : s.dim_sample2);
  refuse(con, filename,
         {"\nVoid_Sample_Node is misspecified:",
          as_read(lines, "Void_Sample_Node", str(s.sample_spacing)) + " with Sample_Size" + axis + "=" +
              str(n) + ": the " + str(n) + " sampled nodes along " + axis + " would all be the node " +
              first + ", so the " + str(s.dim_sample1) + " x " + str(s.dim_sample2) +
              " sampled nodes would be " + str(demes) + (demes == 1 ? " deme;" : " demes;"),
          "Give the spacing of the sampled nodes, 1 or more (Void_Sample_Node=1: neighbouring nodes)"});
}

// Under the stepwise models the states stay within the bounds: bounds that
// leave one state, or none (every gene then keeps the state 0, which a
// Genepop file writes as missing data), give loci without variation.
void check_allelic_bounds(const Settings& s, const KeywordLines& lines, Console& con,
                          const std::string& filename) {
  if (!is_stepwise(s.model_mut) || s.Kmax > s.Kmin) return;
  const std::string bounds = as_read(lines, "Allelic_Lower_Bound", str(s.Kmin)) + " and " +
                             as_read(lines, "Allelic_Upper_Bound", str(s.Kmax)) +
                             " with Mutation_Model=" + model_name(s.model_mut);
  std::string why;
  if (s.Kmin == s.Kmax)
    why = bounds + " leave a single allelic state, " + str(s.Kmin) + ": every gene of every locus carries it" +
          (s.Kmin == 0 ? ", and Genepop files write it 000 (missing data);" : ";");
  else
    why = bounds + " leave no allelic state: every gene keeps the state 0, which Genepop files write "
                   "000 (missing data);";
  refuse(con, filename,
         {"\nAllelic_Lower_Bound and Allelic_Upper_Bound are misspecified:", why,
          "Give the range of the allelic states with Allelic_Upper_Bound above Allelic_Lower_Bound "
          "(for example Allelic_Lower_Bound=1 and Allelic_Upper_Bound=200)"});
}

// The node size of (x, y) in phase 0 from Ind_Per_Pop0 and Void_Nodes0,
// with the settings that give it (a node of the zone has the zone's own).
struct DemeSize {
  int size = 0;
  std::string from;
};

DemeSize phase0_deme_size(const Settings& s, long long x, long long y) {
  const PhaseSettings& p0 = s.phase[0];
  const int d = p0.deme_size;
  const int v = p0.void_period;
  const std::string deme_size = "Ind_Per_Pop0=" + str(d);
  if (v == 1) return {d, deme_size};
  if (v > 1 && x % v == 0 && y % v == 0) return {d, deme_size + ", Void_Nodes0=" + str(v)};
  return {0, "Void_Nodes0=" + str(v)};
}

bool in_phase0_zone(const Settings& s, long long x, long long y) {
  return s.phase[0].zone && s.xmin_zone <= x && x <= s.xmax_zone && s.ymin_zone <= y && y <= s.ymax_zone;
}

// The sampled nodes: the listed ones, or the regular grid.
template <class Visit>
void for_each_sampled_node(const Settings& s, Visit visit) {
  if (s.specific_sample_design) {
    if (s.Spec_Sample_Coord.size() < 3) return;
    const std::vector<int>& xs = s.Spec_Sample_Coord[1];
    const std::vector<int>& ys = s.Spec_Sample_Coord[2];
    for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) visit(xs[k], ys[k]);
    return;
  }
  for (int c = 0; c < s.dim_sample1; ++c)
    for (int r = 0; r < s.dim_sample2; ++r)
      visit(s.xmin_sample + static_cast<long long>(c) * s.sample_spacing_x,
            s.ymin_sample + static_cast<long long>(r) * s.sample_spacing_y);
}

std::string node_text(long long x, long long y) {
  return "(x=" + std::to_string(x) + ", y=" + std::to_string(y) + ")";
}

const char* const kSampleFix =
    "Sample at most as many individuals per node as the smallest sampled deme holds, or move the "
    "sample";

// A sampled node holds at least Ind_Per_Pop_Sampled individuals at the
// sampling time (the density matrix is checked once it is read).
void check_sample_in_demes(const Settings& s, const KeywordLines& lines, Console& con,
                           const std::string& filename) {
  if (s.specific_density_design) return;
  for_each_sampled_node(s, [&](long long x, long long y) {
    // A zone's demes are left to the user: a sample larger than a zone deme
    // is a study some runs make.
    if (in_phase0_zone(s, x, y)) return;
    const DemeSize d = phase0_deme_size(s, x, y);
    if (s.sampled_per_deme <= d.size) return;
    const std::string deme =
        d.size == 0 ? "the sampled node " + node_text(x, y) + " holds no individual in phase 0 (" + d.from + ")"
                    : "the sampled deme " + node_text(x, y) + " holds " + str(d.size) +
                          " individuals in phase 0 (" + d.from + ")";
    refuse(
        con, filename,
        {"\nInd_Per_Pop_Sampled is misspecified:",
         as_read(lines, "Ind_Per_Pop_Sampled", str(s.sampled_per_deme)) + ", but " + deme + ";", kSampleFix});
  });
}

// Every output flag in the order the refusals list them, with the groups
// it belongs to.
struct OutputFlag {
  bool Settings::*on;
  const char* keyword;
  bool genotypes;
  bool run_files;
};
constexpr OutputFlag kOutputFlags[] = {
    {&Settings::genepop_output, "genepop", true, true},
    {&Settings::migrate_output, "Migrate", true, true},
    {&Settings::dg2002_output, "Brevane", true, true},
    {&Settings::vcf_output, "VCF_Output", true, false},
    {&Settings::reference_table, "Reference_Table", true, false},
    {&Settings::generic_computations, "Generic_Computations", true, true},
    {&Settings::iterative_statistics, "Iterative_Statistics", true, true},
    {&Settings::iterative_identity, "Iterative_Identity_Probability", true, true},
    {&Settings::Prob_Id_Matrix, "Prob_Id_Matrix", true, true},
    {&Settings::effective_dispersal, "Effective_Dispersal", false, true},
    {&Settings::Html_Report, "Html_Report", false, true},
};

// No data set, or data sets of no locus, while files are asked for: they
// would hold headers without data and statistics of nothing.
void check_run_size(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  if (s.data_set_count > 0 && s.n_locus > 0) return;
  const std::string outputs = outputs_on(s, lines, OutputGroup::RunFiles);
  if (outputs.empty()) return;
  const bool no_data_set = s.data_set_count <= 0;
  const std::string keyword = no_data_set ? "Run_Number" : "Locus_Number";
  refuse(con, filename,
         {"\n" + keyword + " is misspecified:",
          as_read(lines, keyword, str(no_data_set ? s.data_set_count : s.n_locus)) +
              (no_data_set ? ": no data set would be simulated" : ": the data sets would hold no locus") +
              ", but output files are asked for (" + outputs + ");",
          "Give " + keyword + "=1 or more, or set these outputs to false"});
}

// The keywords of the kernel of phase p that the kernel's build reads, in
// the order of its row; disp_max only with Total_Range_Dispersal.
std::vector<std::string> kernel_keywords(const Settings& s, int p) {
  const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
  std::vector<std::string> k;
  if (!ph.dispersal_kernel) return k;
  const std::string d = digit(p);
  for (const KernelRead& read : kernel_traits(*ph.dispersal_kernel).reads)
    if (read.parameter != KernelParameter::Range || s.total_disp)
      k.push_back(parameter_traits(read.parameter).keyword + d);
  return k;
}

std::string kernel_text(const PhaseSettings& ph, int p) {
  return "Dispersal_Distribution" + digit(p) + "=" + std::string(1, ph.kernel_char);
}

// What differs between the dispersal of phases a and b, empty when nothing
// the tables depend on does.
std::string dispersal_difference(const Settings& s, int a, int b) {
  const PhaseSettings& pa = s.phase[static_cast<std::size_t>(a)];
  const PhaseSettings& pb = s.phase[static_cast<std::size_t>(b)];
  std::vector<std::string> parts;
  if (pa.kernel_char != pb.kernel_char) {
    parts.push_back("kernel (" + kernel_text(pa, a) + ", " + kernel_text(pb, b) + ")");
  } else {
    // The same kernel: the parameters its build reads (the range is shown
    // as such).
    std::string changed;
    if (pa.dispersal_kernel)
      for (const KernelRead& read : kernel_traits(*pa.dispersal_kernel).reads) {
        if (read.parameter == KernelParameter::Range) continue;
        const std::string va = str(parameter_value(pa, read.parameter));
        const std::string vb = str(parameter_value(pb, read.parameter));
        if (va == vb) continue;
        const char* keyword = parameter_traits(read.parameter).keyword;
        if (!changed.empty()) changed += ", ";
        changed += keyword + digit(a) + "=" + va + " and " + keyword + digit(b) + "=" + vb;
      }
    if (!changed.empty()) parts.push_back("kernel parameters (" + changed + ")");
  }
  const DispersalReach ra = dispersal_reach(s, a);
  const DispersalReach rb = dispersal_reach(s, b);
  if (ra.x != rb.x || ra.y != rb.y)
    parts.push_back("range (" + str(ra.x) + " x " + str(ra.y) + " and " + str(rb.x) + " x " + str(rb.y) +
                    " nodes)");
  if (pa.phase_lattice_x != pb.phase_lattice_x || pa.phase_lattice_y != pb.phase_lattice_y ||
      pa.void_period != pb.void_period)
    parts.push_back("lattice (" + str(pa.phase_lattice_x) + " x " + str(pa.phase_lattice_y) +
                    " with Void_Nodes" + digit(a) + "=" + str(pa.void_period) + ", " +
                    str(pb.phase_lattice_x) + " x " + str(pb.phase_lattice_y) + " with Void_Nodes" +
                    digit(b) + "=" + str(pb.void_period) + ")");
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string outputs_on(const Settings& s, const KeywordLines& lines, OutputGroup group) {
  const Settings defaults;
  std::string list;
  for (const OutputFlag& o : kOutputFlags) {
    if (!(group == OutputGroup::Genotypes ? o.genotypes : o.run_files) || !(s.*o.on)) continue;
    if (!list.empty()) list += ", ";
    list += std::string(o.keyword) + "=true";
    if (lines.find(o.keyword) != lines.end()) continue;
    // Not given: on by default, or set by a correction of the checks.
    list += group == OutputGroup::RunFiles || defaults.*o.on ? " (the default)" : " (set by the checks)";
  }
  return list;
}

void check_kernel_parameters(const Settings& s, const KeywordLines& lines, Console& con,
                             const std::string& filename) {
  for (int p = 0; p <= 3; ++p) {
    if (!phase_reached(s, p)) continue;
    const PhaseSettings& ph = s.phase[static_cast<std::size_t>(p)];
    for (const std::string& keyword : kernel_keywords(s, p)) {
      if (lines.find(keyword) != lines.end()) continue;
      refuse(con, filename,
             {"\n" + keyword + " is missing:",
              kernel_text(ph, p) + " in phase " + digit(p) + ", which the run reaches, reads " + keyword +
                  ", but the settings file has no " + keyword + " line (the kernel would take 0);",
              "Add a line " + keyword + "=value"});
    }
  }
}

std::vector<std::string> constant_dispersal_warning(const Settings& s) {
  std::vector<std::string> w;
  if (!s.build_dispersal_once) return w;
  int previous = -1;
  for (int p = 0; p <= 3; ++p) {
    if (!phase_reached(s, p)) continue;
    if (previous >= 0) {
      const std::string difference = dispersal_difference(s, previous, p);
      if (!difference.empty())
        w.push_back("!! Constant_Dispersal=true, but phases " + digit(previous) + " and " + digit(p) +
                    " differ in " + difference + " !!");
    }
    previous = p;
  }
  if (w.empty()) return w;
  w.push_back(
      "!! With Constant_Dispersal=true the dispersal tables are built once, in the first locus: every "
      "later locus draws its moves in every phase from the tables of the last phase the first locus "
      "reached !!");
  w.push_back("!! Constant_Dispersal=false gives the model as written !!");
  return w;
}

void check_study(const Settings& s, const KeywordLines& lines, Console& con, const std::string& filename) {
  check_sample_spacing(s, lines, con, filename);
  check_allelic_bounds(s, lines, con, filename);
  check_sample_in_demes(s, lines, con, filename);
  check_run_size(s, lines, con, filename);
  const std::vector<std::string> warning = constant_dispersal_warning(s);
  if (warning.empty()) return;
  std::string text = "\n";
  for (const std::string& l : warning) text += l + "\n";
  con.print(text);
  con.eprint(text);
  con.print("Press ENTER to continue....\n");
  con.wait_key();
}

void check_sample_in_density_matrix(const Settings& s, const Matrix<int>& deme_sizes, Console& con) {
  if (!s.specific_density_design) return;
  const std::string& matrix = s.SpecificDensityFilename;
  for_each_sampled_node(s, [&](long long x, long long y) {
    if (x < 1 || y < 1 || static_cast<std::size_t>(x) >= deme_sizes.rows() ||
        static_cast<std::size_t>(y) >= deme_sizes.cols())
      return;  // off the lattice: refused by the checks of the settings
    const int size = deme_sizes[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    if (s.sampled_per_deme <= size) return;
    const std::string cell = matrix + " (row " + std::to_string(y) + ", column " + std::to_string(x) + ")";
    if (size == 0 && !s.specific_sample_design)
      refuse(con, s.SettingsFilename,
             {"\nSample position is misspecified:",
              "the sampled node " + node_text(x, y) + " of the regular sample holds no individual in " + cell +
                  ";",
              "Place the sample (Min_Sample_CoordinateX/Y, Sample_SizeX/Y, Void_Sample_Node) on demes of "
              "the matrix, or use Specific_Sample_Design"});
    refuse(con, s.SettingsFilename,
           {"\nInd_Per_Pop_Sampled is misspecified:",
            "Ind_Per_Pop_Sampled=" + str(s.sampled_per_deme) + ", but the sampled deme " + node_text(x, y) +
                " holds " + str(size) + " individuals in " + cell + ";",
            kSampleFix});
  });
}

}  // namespace gridelle
