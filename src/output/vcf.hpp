#pragma once
// VCF 4.2 files of a data set under the SNP model, and the sample file
// beside them.
//
// One record per biallelic site, sorted by locus and 1-based position: a SNP
// locus is contig `locusN` of length 1 with its site at position 1. State 1
// (ancestral) is REF, written 0; state 2 (derived) is ALT, written 1. The
// ID of a record is `locusN_P`, its locus and position.
// Genotypes are phased in gene order (`0|1`), one field per individual
// (`0` when haploid). REF and ALT are nucleotides fixed by the locus and the
// position, never drawn, so that writing a VCF file leaves the draws alone:
// REF is "ACGT"[(locus - 1 + position - 1) mod 4] and ALT is the nucleotide
// (1 + ((locus - 1) / 4) mod 3) places further along A, C, G, T (mod 4),
// never REF.
//
// Sample names say where the individual was sampled: `x3y5i2` is the second
// individual of the deme at x = 3, y = 5 (no underscore, which PLINK would
// split). The individual number counts the individuals of that node, so a
// name stays unique even when a sample design lists a node twice.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "genealogy/node_table.hpp"
#include "mutation/data_set_tables.hpp"
#include "settings/run_counters.hpp"
#include "settings/settings.hpp"

namespace gridelle {

// REF and ALT of a site.
char vcf_ref(int locus, int position);
char vcf_alt(int locus, int position);

// The names of the sampled individuals, in gene order.
std::vector<std::string> vcf_sample_names(const Settings& s, const RunCounters& rc, const DataSetTables& ds);

// The VCF file of data set rc.rep is its header, written when the data set
// starts, then the records of each locus, written when the locus is
// accepted: the SNP genotypes from ds.genotypes; under DNA the carriers of
// each site from the locus's genealogy (the node the site fell on and the
// genes under it).
void write_vcf_header(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds);
// What write_vcf_locus reuses from one locus to the next.
struct VcfScratch {
  std::string line;
  std::vector<std::uint8_t> carries;
  std::vector<int> stack;
};
void write_vcf_locus(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
                     const NodeTable& node_table, int locus, VcfScratch& scratch);
// The whole file from a table of every locus.
void write_vcf(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds,
               const NodeTable& node_table);

// The sample file: a header line, then per individual its name, deme x,
// deme y and Genepop population number (1-based, in file order), tab-separated.
void write_vcf_samples(std::ostream& out, const Settings& s, const RunCounters& rc, const DataSetTables& ds);

}  // namespace gridelle
