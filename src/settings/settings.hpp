#pragma once
// Every parameter of a run, under the names of the settings keyword table,
// with its initial value; and the values derived from them by the
// consistency checks. Filled once by read_settings_file, then read by every
// subsystem.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/config_types.hpp"
#include "settings/growth_laws.hpp"

namespace gridelle {

inline constexpr int kNeverGn = 2147483647;  // a phase that never begins

// The parameters of one demographic phase p (keywords with the digit p):
// phase[p].deme_size is deme_size<p>, phase[p].phase_lattice_x is phase_lattice_x<p>, and so on;
// the parameters of its kernel are those of KernelParameters.
struct PhaseSettings : KernelParameters {
  int deme_size = 0;        // Ind_Per_Pop<p>
  int phase_lattice_x = 0;  // Lattice_SizeX<p>
  int phase_lattice_y = 0;  // Lattice_SizeY<p>
  int void_period = 0;      // Void_Nodes<p>
  bool zone = false;       // Zone<p>
  int zone_void_period = 0;  // Void_Nodes_Zone<p>
  int zone_deme_size = 0;    // Ind_Per_Pop_Zone<p>
  // Dispersal_Distribution<p>: the kernel, none for a code the program has
  // no kernel for (refused in a phase the run reaches), and the code as
  // written, which the messages about it print.
  std::optional<KernelCode> dispersal_kernel;
  char kernel_char = 0;
  GrowthLaw ContSizeChange = GrowthLaw::None;  // ContinuousDemeSizeVariation<p> (phases 0..2)
  double LogisticGrowthRate = 0;  // LogisticGrowthRate<p> (phases 0..2)
  bool homogeneous = true;        // homogeneous<p>, derived: homogeneous density in this phase
  SizeChange growth;       // derived: the continuous change of this phase
};

struct Settings {
  // Names and files.
  std::string SettingsFilename = "GridelleSettings.txt";
  std::string SpecificDensityFilename = "DensityMatrix.txt";
  std::string genepop_base_name;  // Data_File_Name + "_"
  std::string migrate_base_name;  // Data_File_Name + "_m"
  std::string dg2002_base_name;   // Data_File_Name + "_dg"
  bool txt_extension = false;
  // Genepop_Extension: the extension of the Genepop files, with its point
  // (".gen"), or empty for none; unset, they follow txt_extension.
  std::optional<std::string> genepop_extension;
  // Genepop_Names=unique: each individual of a Genepop file is named by its
  // deme and its number in the deme ("x3y5i2"), as the VCF samples are;
  // otherwise by its deme's coordinates ("3 5"), the same for a whole deme.
  bool genepop_unique_names = false;

  // Run size and randomness.
  int data_set_count = 0;        // Run_Number
  std::int64_t Seeds = 0;        // Random_Seeds (last integer of the list)
  int n_locus = 0;               // Locus_Number
  int min_allele = 0;            // Min_Allele_Number
  int max_allele = 0;            // Max_Allele_Number
  // Independent_Data_Sets: data set k draws from its own generator, seeded
  // with (Seeds mod 2^32, k), and rebuilds what a run builds once.
  bool independent_data_sets = false;
  int parallel_threads = 1;      // Parallel_Threads: 0 = every core
  // Priors_File: every data set draws some settings from this file (empty:
  // none); needs independent data sets.
  std::string priors_file;
  bool Html_Report = false;      // write Gridelle_Report.html at the end of the run

  // Mutation.
  double mutation_rate = 0;                      // Mutation_Rate
  bool variable_mutation_rate = false;           // Variable_Mutation_Rate
  MutationModel model_mut = MutationModel::SMM;  // Mutation_Model
  int Kmin = 0;                  // Allelic_Lower_Bound
  int Kmax = 0;                  // Allelic_Upper_Bound
  int fixed_mrca_state = 0;      // Allelic_State_MRCA
  double pSMM = 0;               // SMM_Probability_In_TPM
  double var_geom_TPM = 0;       // Geometric_Variance_In_TPM
  double var_geom_GSM = 0;       // Geometric_Variance_In_GSM
  double snp_min_maf = 0;        // SNP_Min_Allele_Frequency
  int seq_length = 1000;         // Sequence_Length: sites of a DNA locus

  // Ploidy.
  int ploidy = 0;
  bool is_diploid = true;

  // Outputs and statistics.
  bool genepop_output = true;
  bool dg2002_output = false;    // Brevane
  bool AllStates = false;        // Brevane_AllStates
  bool migrate_output = false;   // Migrate
  bool vcf_output = false;       // VCF_Output
  bool tree_sequence_output = false;  // Tree_Sequence_Output
  // The settings file as read (its bytes), kept when a writer records it
  // (Tree_Sequence_Output); empty otherwise.
  std::string settings_text;
  bool migrate_letters = false;
  bool generic_computations = false;  // Generic_Computations
  bool want_HexpNei = false;
  bool want_DeltaH = false;
  bool want_Var = false;              // Allelic_Variance
  bool iterative_identity = false;    // Iterative_Identity_Probability
  bool iterative_statistics = false;  // Iterative_Statistics
  bool tidy_statistics = false;       // Tidy_Statistics: the tables also as long tab-separated files
  bool allelic_number_folder = false;
  bool Prob_Id_Matrix = false;
  bool old_version_computation = false;  // Old_Version_Computation
  bool effective_dispersal = false;      // Effective_Dispersal
  bool reference_table = false;  // Reference_Table: ReferenceTable.txt, one row per data set
  // Reference_Table_Statistics: the groups of columns of the table.
  // The groups as the table of groups spells them, in the order written;
  // none: the groups the table holds by default.
  std::optional<std::vector<std::string>> table_groups;
  double regression_min_distance = 1.0;  // Regression_Min_Distance, in lattice steps
  int bootstrap_resamples = 999;         // Bootstrap_Resamples
  bool ibd_regression = false;           // IBD_Regression: its block in Various_Statistics.txt

  // Dispersal.
  bool build_dispersal_once = true;                // Constant_Dispersal
  TwoDMode twoD_disp = TwoDMode::Simple1DProduct;  // 2D_Dispersal
  bool total_disp = true;        // Total_Range_Dispersal

  // Lattice and boundaries.
  EdgeRule EdgeEffect = EdgeRule::Circular;  // Lattice_Boundaries
  bool boundaries_given = false;
  int max_lattice_x = 0;  // Max_Lattice_SizeX
  int max_lattice_y = 0;  // Max_Lattice_SizeY

  // Sample.
  int dim_sample1 = 0;           // Sample_SizeX
  int dim_sample2 = 0;           // Sample_SizeY
  int xmin_sample = 0;
  int ymin_sample = 0;
  bool specific_sample_design = false;
  int Spec_SampleSize = 0;
  // Lists 1 (x) and 2 (y) of the specific design; list 0 is never used.
  std::vector<std::vector<int>> Spec_Sample_Coord;
  int sampled_per_deme = 0;  // Ind_Per_Pop_Sampled
  int sample_spacing = 0;    // Void_Sample_Node

  // Zone of different density (same rectangle in every phase).
  int xmin_zone = 0;
  int xmax_zone = 0;
  int ymin_zone = 0;
  int ymax_zone = 0;
  bool specific_density_design = false;

  // Demographic phases.
  std::array<PhaseSettings, 4> phase{};
  int Gn1 = 0;
  int Gn2 = 0;
  int Gn3 = 0;
  bool random_translation = false;
  LinearSizeRate linear_size_rate = LinearSizeRate::Integer;  // Linear_Size_Change_Rate

  // Derived by the consistency checks.
  int sample_spacing_x = 0;
  int sample_spacing_y = 0;
  int all_phases_homogeneous = 0;
  int origin_slot_period = 0;

  // Set by the checks for the Genepop writer: under SMM, TPM or GSM with
  // Genepop output, a sampled state can be 0, which Genepop reads as missing
  // data ("000"); the writer warns about it once, framed by "!!".
  bool genepop_state0_warning = false;

  // Start generation of phase p (0 for phase 0).
  int Gn(int p) const { return p == 0 ? 0 : p == 1 ? Gn1 : p == 2 ? Gn2 : Gn3; }
};

}  // namespace gridelle
