#include "scenarios.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace gridelle::bench {

namespace {

constexpr const char* kNever = "2147483647";

using Lines = std::vector<std::pair<std::string, std::string>>;

// Values of one demographic phase, by keyword stem (the phase digit is added).
struct Phase {
  std::map<std::string, std::string> v{
      {"Ind_Per_Pop", "10"},        {"Lattice_SizeX", "1"},          {"Lattice_SizeY", "1"},
      {"Void_Nodes", "1"},          {"Dispersal_Distribution", "b"}, {"Total_Emigration_Rate", "0.4"},
      {"Geometric_Shape", "0.5"},   {"Pareto_Shape", "2.0"},         {"disp_max", "10"}};
  Phase& set(const std::string& key, const std::string& value) {
    v[key] = value;
    return *this;
  }
};

// A settings file: general lines in order, then the four phases (phases 1 to
// 3 copy phase 0 unless given) with Gn1..Gn3 between them.
std::string settings_text(const std::string& title, const Lines& general, const Phase& p0,
                          std::map<int, Phase> later, const std::vector<std::string>& gn) {
  std::ostringstream os;
  os << "% Benchmark scenario: " << title << '\n';
  for (const auto& [k, v] : general) os << k << '=' << v << '\n';
  for (int p = 0; p < 4; ++p) {
    const Phase& ph = p == 0 || !later.count(p) ? p0 : later[p];
    // Keyword order of the settings table.
    for (const char* key : {"Ind_Per_Pop", "Lattice_SizeX", "Lattice_SizeY", "Void_Nodes",
                            "Dispersal_Distribution", "Total_Emigration_Rate", "Geometric_Shape",
                            "Pareto_Shape", "disp_max"})
      os << key << p << '=' << ph.v.at(key) << '\n';
    if (p < 3) os << "Gn" << (p + 1) << '=' << gn[static_cast<std::size_t>(p)] << '\n';
  }
  os << "EndOfSettings\n";
  return os.str();
}

// General lines shared by every scenario; `extra` overrides or adds.
Lines general(const Lines& extra) {
  Lines g{{"Data_File_Name", "bench"},
          {"Run_Number", "1"},
          {"Random_Seeds", "20250101"},
          {"Locus_Number", "1"},
          {"Min_Allele_Number", "1"},
          {"Max_Allele_Number", "1000"},
          {"Mutation_Rate", "0.0005"},
          {"Variable_Mutation_Rate", "false"},
          {"Mutation_Model", "SMM"},
          {"Allelic_Lower_Bound", "1"},
          {"Allelic_Upper_Bound", "1000"},
          {"Ploidy", "Diploid"},
          {"genepop", "false"},
          {"Lattice_Boundaries", "Circular"},
          {"Max_Lattice_SizeX", "1"},
          {"Max_Lattice_SizeY", "1"},
          {"Sample_SizeX", "1"},
          {"Sample_SizeY", "1"},
          {"Min_Sample_CoordinateX", "1"},
          {"Min_Sample_CoordinateY", "1"},
          {"Ind_Per_Pop_Sampled", "1"},
          {"Void_Sample_Node", "1"}};
  for (const auto& [k, v] : extra) {
    auto it = std::find_if(g.begin(), g.end(), [&](const auto& e) { return e.first == k; });
    if (it != g.end())
      it->second = v;
    else
      g.emplace_back(k, v);
  }
  return g;
}

int scaled(int loci, double scale) { return std::max(1, static_cast<int>(std::lround(loci * scale))); }

Scenario make(std::string name, std::string description, const Lines& extra, const Phase& p0,
              std::map<int, Phase> later, const std::vector<std::string>& gn, int loci, double scale) {
  Scenario sc;
  sc.name = std::move(name);
  sc.description = std::move(description);
  sc.loci = scaled(loci, scale);
  sc.settings = with_loci(settings_text(sc.name, general(extra), p0, std::move(later), gn), sc.loci);
  return sc;
}

}  // namespace

std::string with_loci(const std::string& settings, int loci) {
  const std::string key = "\nLocus_Number=";
  const std::size_t at = settings.find(key);
  if (at == std::string::npos) return settings;
  const std::size_t end = settings.find('\n', at + 1);
  return settings.substr(0, at) + key + std::to_string(loci) + settings.substr(end);
}

std::vector<Scenario> all_scenarios(double scale) {
  std::vector<Scenario> out;
  const std::vector<std::string> never{kNever, kNever, kNever};

  // 1. One deme of 1000 diploid individuals, 50 sampled genes, IAM.
  out.push_back(make("s1_deme_iam", "one deme of 1000 diploids, 50 genes, IAM",
                     {{"Mutation_Model", "IAM"}, {"Ind_Per_Pop_Sampled", "25"}},
                     Phase{}.set("Ind_Per_Pop", "1000"), {}, never, 1000, scale));

  // 2. 100 x 100 torus, 10 per deme, code '2' (range 49), one individual in
  // each of 20 x 20 demes spaced 5 apart.
  const Lines torus{{"Max_Lattice_SizeX", "100"}, {"Max_Lattice_SizeY", "100"}};
  Lines s2 = torus;
  s2.insert(s2.end(), {{"Sample_SizeX", "20"},
                       {"Sample_SizeY", "20"},
                       {"Min_Sample_CoordinateX", "3"},
                       {"Min_Sample_CoordinateY", "3"},
                       {"Void_Sample_Node", "5"}});
  const Phase torus2 =
      Phase{}.set("Lattice_SizeX", "100").set("Lattice_SizeY", "100").set("Dispersal_Distribution", "2");
  out.push_back(make("s2_torus_pareto", "100x100 torus, N=10, code 2, 20x20 demes spaced 5", s2, torus2,
                     {}, never, 8, scale));

  // 3. The same lattice with every second node void, the sample on occupied
  // nodes: the density-weighted per-origin tables.
  Lines s3 = torus;
  s3.insert(s3.end(), {{"Sample_SizeX", "20"},
                       {"Sample_SizeY", "20"},
                       {"Min_Sample_CoordinateX", "2"},
                       {"Min_Sample_CoordinateY", "2"},
                       {"Void_Sample_Node", "4"}});
  Phase void2 = torus2;
  void2.set("Void_Nodes", "2");
  out.push_back(make("s3_torus_void_nodes", "s2 with Void_Nodes0=2, 20x20 demes spaced 4 from (2,2)", s3,
                     void2, {{1, torus2}, {2, torus2}, {3, torus2}}, never, 20, scale));

  // 4. A 1D absorbing chain of 200 demes, code 'g', whose lattice doubles to
  // 400 demes back in time at generation 2000.
  const Phase chain200 = Phase{}.set("Lattice_SizeX", "200").set("Dispersal_Distribution", "g");
  Phase chain400 = chain200;
  chain400.set("Lattice_SizeX", "400");
  out.push_back(make("s4_chain_absorbing", "1D absorbing chain 200 -> 400 demes at G=2000, code g",
                     {{"Lattice_Boundaries", "Absorbing"},
                      {"Max_Lattice_SizeX", "400"},
                      {"Sample_SizeX", "20"},
                      {"Min_Sample_CoordinateX", "5"},
                      {"Void_Sample_Node", "10"},
                      {"Ind_Per_Pop_Sampled", "2"}},
                     chain200, {{1, chain400}, {2, chain400}, {3, chain400}}, {"2000", kNever, kNever},
                     200, scale));

  // 5. Scenario 1 under SMM with mu = 0.01: long branches through the
  // binomial.
  out.push_back(make("s5_deme_smm_mu01", "s1 under SMM, mu=0.01",
                     {{"Mutation_Model", "SMM"}, {"Mutation_Rate", "0.01"}, {"Ind_Per_Pop_Sampled", "25"}},
                     Phase{}.set("Ind_Per_Pop", "1000"), {}, never, 1000, scale));

  // 6. A 500 x 500 torus, 10 per deme, code 'b', a 10 x 10 sample of 2
  // individuals.
  out.push_back(make("s6_torus_500",
                     "500x500 torus, N=10, code b, 10x10 demes spaced 10, 2 individuals each",
                     {{"Max_Lattice_SizeX", "500"},
                      {"Max_Lattice_SizeY", "500"},
                      {"Sample_SizeX", "10"},
                      {"Sample_SizeY", "10"},
                      {"Min_Sample_CoordinateX", "200"},
                      {"Min_Sample_CoordinateY", "200"},
                      {"Void_Sample_Node", "10"},
                      {"Ind_Per_Pop_Sampled", "2"}},
                     Phase{}.set("Lattice_SizeX", "500").set("Lattice_SizeY", "500"), {}, never, 4, scale));

  // Scenario 2 with a 40 x 40 sample spaced 2 apart (linearity figure).
  Lines s2b = torus;
  s2b.insert(s2b.end(), {{"Sample_SizeX", "40"},
                         {"Sample_SizeY", "40"},
                         {"Min_Sample_CoordinateX", "3"},
                         {"Min_Sample_CoordinateY", "3"},
                         {"Void_Sample_Node", "2"}});
  out.push_back(make("s2b_torus_pareto_40x40", "s2 with 40x40 demes spaced 2", s2b, torus2, {}, never, 3,
                     scale));
  return out;
}

std::vector<Scenario> scale_scenarios(double scale) {
  std::vector<Scenario> out;
  const std::vector<std::string> never{kNever, kNever, kNever};
  // Samples: genes -> (side of the square of sampled demes, individuals per deme).
  struct Sample {
    int genes, side, per_deme;
  };
  const Sample samples[] = {{100, 5, 2}, {1000, 10, 5}, {10000, 50, 2}};
  // Lattices: side (demes = side^2), loci per sample size.
  struct Lattice {
    int side;
    const char* tag;
    int loci[3];
  };
  const Lattice lattices[] = {{10, "1e2", {400, 100, 0}},
                              {100, "1e4", {40, 10, 4}},
                              {316, "1e5", {4, 2, 1}},
                              {1000, "1e6", {1, 1, 1}}};
  auto one = [&](const Lattice& lat, const Sample& smp, int loci, bool absorbing) {
    const std::string side = std::to_string(lat.side);
    // The sample: spacing 2 where it fits, else adjacent demes; centred.
    const int spacing = (smp.side - 1) * 2 + 1 <= lat.side ? 2 : 1;
    const int first = (lat.side - ((smp.side - 1) * spacing + 1)) / 2 + 1;
    Lines g{{"Max_Lattice_SizeX", side},
            {"Max_Lattice_SizeY", side},
            {"Sample_SizeX", std::to_string(smp.side)},
            {"Sample_SizeY", std::to_string(smp.side)},
            {"Min_Sample_CoordinateX", std::to_string(first)},
            {"Min_Sample_CoordinateY", std::to_string(first)},
            {"Void_Sample_Node", std::to_string(spacing)},
            {"Ind_Per_Pop_Sampled", std::to_string(smp.per_deme)}};
    if (absorbing) g.emplace_back("Lattice_Boundaries", "Absorbing");
    const Phase p0 = Phase{}.set("Lattice_SizeX", side).set("Lattice_SizeY", side).set(
        "Dispersal_Distribution", "2");
    std::string name = std::string(absorbing ? "scale_abs_" : "scale_torus_") + lat.tag + "_n" +
                       std::to_string(smp.genes);
    std::string desc = side + "x" + side + (absorbing ? " absorbing" : " torus") + ", N=10, code 2, " +
                       std::to_string(smp.side) + "x" + std::to_string(smp.side) + " demes spaced " +
                       std::to_string(spacing) + ", " + std::to_string(smp.per_deme) + " individuals each";
    out.push_back(make(std::move(name), std::move(desc), g, p0, {}, never, loci, scale));
    out.back().demes = lat.side * lat.side;
    out.back().genes = smp.genes;
    out.back().absorbing = absorbing;
  };
  for (const Lattice& lat : lattices)
    for (int k = 0; k < 3; ++k)
      if (lat.loci[k] > 0) one(lat, samples[k], lat.loci[k], false);
  one(lattices[3], samples[1], 1, true);
  return out;
}

}  // namespace gridelle::bench
