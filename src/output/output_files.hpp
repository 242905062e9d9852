#pragma once
// The files a run writes besides its statistics files: their names, and the
// one place that opens them. Every writer of output/ is a formatter onto a
// std::ostream from const inputs; the functions below turn a data-set number
// and the settings into a file name, open the file's temporary
// (common/output_file.hpp), hand the stream to the formatter and put the
// file in place once whole (replacing an earlier file, or a link, of that
// name), and stop the run with the file's own messages, leaving no file,
// when it cannot be opened or written:
//  - cannot be opened, or its name cannot be replaced (a folder there):
//    "<writer> cannot open file: <name>" and status 1;
//  - cannot be written completely (a full device): the data files first
//    print "file close error.", then every file prints
//    "cannot write the whole file: <name>" and the run ends with status 1
//    (write_check.hpp); the report page repeats its open message instead.
//
// `dir`, where a function takes one, is where the file goes: empty for the
// working directory, the program's own choice. The realised-dispersal files
// take it as a prefix of the name, as it has always been given.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/output_file.hpp"
#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "output/tree_sequence.hpp"
#include "output/vcf.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

struct EmpiricalDispersal;
struct HtmlReportData;

// ---- File names ----------------------------------------------------------

// Genepop: genepop_base_name (Data_File_Name + "_"), rep in decimal, then
// genepop_extension when set, else ".txt" when txt_extension.
std::string genepop_file_name(const Settings& s, int rep);
// Migrate: migrate_base_name (Data_File_Name + "_m"), rep, ".txt" likewise.
std::string migrate_file_name(const Settings& s, int rep);
// DG2002: dg2002_base_name (Data_File_Name + "_dg"), rep, ".txt" likewise.
std::string dg2002_file_name(const Settings& s, int rep);
// VCF files of data set rep beside the Genepop file, without the .txt
// extension: name_rep.vcf and name_rep.samples.tsv.
std::string vcf_file_name(const Settings& s, int rep);
std::string vcf_samples_file_name(const Settings& s, int rep);
// The tree sequence of data set rep: name_rep.trees.
std::string tree_sequence_file_name(const Settings& s, int rep);
// The coordinates file of data set rep beside the Genepop file, written with
// the reference table (the demes of its populations, for --observed):
// name_rep.coordinates.txt, without the .txt extension of the data file.
std::string coordinates_file_name(const Settings& s, int rep);
// Realised dispersal of a data set: "EmpImmigRate_" / "EmpDisp_" + the
// Genepop stem + rep, never with an extension.
std::string realised_immigration_file_name(const std::string& genepop_base_name, int rep);
std::string realised_displacement_file_name(const std::string& genepop_base_name, int rep);
// Realised dispersal of the whole run.
inline constexpr const char* kMeanRealisedImmigrationFileName = "MeanEmpImmigRate.txt";
inline constexpr const char* kMeanRealisedDisplacementFileName = "MeanEmpDisp.txt";
// The run's report page.
inline constexpr const char* kHtmlReportFileName = "Gridelle_Report.html";

// Every file the run writes for data set `rep` under these settings (its
// data files, then its realised-dispersal files), from the same table as the
// writers.
std::vector<std::string> data_set_file_names(const Settings& s, int rep);

// ---- Data files of one data set (counters.rep) ----------------------------

// The data files of a data set, each a row of the file kinds in
// output_files.cpp, for a caller that writes one of them:
//  - Genepop (genepop.hpp): gives first, at the last data set, the state-0
//    warning when it applies; a state above 999 prints its four lines and
//    ends the run with status -1, leaving no file;
//  - Coordinates (coordinates.hpp), beside the Genepop file when
//    Reference_Table is on;
//  - Migrate (migrate.hpp): letter coding requested under SMM, TPM or GSM
//    writes the numbers and says so once, at the last data set;
//  - Dg2002 (dg2002.hpp), in the layout of the run's model: size-based (SMM,
//    TPM, GSM) or count vectors (IAM, KAM), with data.Kmin..data.Kmax as
//    the state range.
// The VCF file (vcf.hpp) and the tree sequence (tree_sequence.hpp) take the
// loci as they are accepted (LocusFiles).
enum class DataSetFile { Genepop, Coordinates, Migrate, Dg2002 };

// The data files that take each locus of a data set when it is accepted,
// so that nothing of a locus's genealogy is kept once the next locus starts:
// the VCF file, opened (under its temporary name) when the data set starts
// and given its header and the records of each locus as it is accepted,
// and the tree-sequence columns, which become the file when the data set
// ends. write_data_set_files puts both in place in their turn; a data set
// that is dropped (a signal) leaves neither.
class LocusFiles {
 public:
  // Data set counters.rep starts: the files the settings ask for, empty.
  void start(Console& con, const Settings& s, const RunCounters& counters, const std::filesystem::path& dir = {});
  // Locus `locus` is accepted: its records from data (its states, its DNA
  // sites and mutations) and from node_table (its genealogy).
  void locus_accepted(const Settings& s, const RunCounters& counters, const DataSetTables& data,
                      const NodeTable& node_table, int locus);
  // The data set is dropped: the VCF's temporary is removed.
  void discard();
  // Heap bytes held by the tree-sequence columns.
  std::uint64_t bytes() const;

  // What write_data_set_files reads (output_files.cpp).
  OutputFile& vcf() { return vcf_; }
  TreeSequenceColumns& trees() { return trees_; }

 private:
  OutputFile vcf_;
  VcfScratch vcf_scratch_;
  TreeSequenceColumns trees_;
  bool vcf_on_ = false;
  bool vcf_header_written_ = false;
  bool trees_on_ = false;
};

// Writes one data file of data set counters.rep from the data set's tables
// (Genepop, Coordinates, Migrate, Dg2002: the files written from the whole
// data set once its loci are done).
void write_data_set_file(DataSetFile which, Console& con, const Settings& s, const RunCounters& counters,
                         const DataSetTables& data, const std::filesystem::path& dir = {});

// Every data file the settings ask for, in this order: Genepop
// (Genepop=true) with its coordinates file (and Reference_Table=true),
// Migrate (Migrate=true), DG2002 (Brevane=true), VCF (VCF_Output=true),
// tree sequence (Tree_Sequence_Output=true); the last two from `loci`,
// which took every locus of the data set.
void write_data_set_files(Console& con, const Settings& s, const RunCounters& counters,
                          const DataSetTables& data, LocusFiles& loci, const std::filesystem::path& dir = {});

// ---- Realised dispersal (realised_dispersal.hpp) ---------------------------

// The immigration file, then the displacement file, of data set `rep`, from
// the data set's counts and the statistics realised_dispersal_statistics computed. The
// immigration file is tried first: when it cannot be opened the displacement
// file is never tried.
void write_realised_dispersal(const EmpiricalDispersal& ed, const std::string& genepop_base_name, int rep,
                              Console& con, const std::string& dir = "");

// The two files of the whole run, from the run sums and the statistics
// run_realised_dispersal_statistics computed.
void write_run_realised_dispersal(const EmpiricalDispersal& ed, Console& con, const std::string& dir = "");

// ---- Report page (html_report.hpp) ----------------------------------------

// Writes the page to `file` (normally kHtmlReportFileName in the working
// directory). A file that cannot be opened or written prints
// "ecriture fichiers cannot open file: <name>" and ends the run with status 1.
void write_html_report(Console& con, const std::filesystem::path& file, const HtmlReportData& data);
// The same, reporting on the process's console.
void write_html_report(const std::filesystem::path& file, const HtmlReportData& data);

}  // namespace gridelle
