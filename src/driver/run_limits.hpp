#pragma once
// The sizes of the working tables a run will create, computed from the
// settings in 64 bits before any table exists, and the refusal of a run that
// could not hold them.
//
// A table whose size cannot be represented, cannot be indexed by the code
// that reads it, or alone needs more memory than the machine has, stops the
// run through the storage-failure message of its table (status -1), with a
// line giving the size first. A run whose tables together need more memory
// than the machine has stops with a message giving the total and the largest
// tables (status -1). On Linux an allocation larger than the memory often
// succeeds and the process is killed later, when the pages are touched, so
// the memory is compared before the first table is made.
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "settings/settings.hpp"

namespace gridelle {

inline constexpr std::uint64_t kSizeOverflow = UINT64_MAX;  // a size beyond 64 bits

struct TableSize {
  std::string name;         // the table and what its size is made of
  const char* message;      // storage-failure message of the table's family
  std::uint64_t entries;    // kSizeOverflow when it does not fit in 64 bits
  std::uint64_t entry_bytes;
  std::uint64_t bytes;      // entries * entry_bytes, kSizeOverflow on overflow
  // Largest entry count (or extent) the code that builds or reads the table
  // can index with 32-bit integers; 0 when the table is indexed in 64 bits.
  std::uint64_t int_limit = 0;
  std::uint64_t extent = 0;  // the counted extent compared with int_limit
};

struct RunSizes {
  std::int64_t n_genes = 0;
  std::vector<TableSize> tables;  // in the order the run creates them
  std::uint64_t total_bytes = 0;  // every table at once; kSizeOverflow on overflow
};

// Every table the run creates and keeps at the same time (run lifetime, one
// data set, one locus attempt), sized for the settings.
RunSizes run_table_sizes(const Settings& s);

// Memory the run may use: the physical memory, lowered to the control-group
// limit and the address-space limit of the process when those are smaller.
// 0 when it cannot be found.
std::uint64_t machine_memory_bytes();

// Refuses the run as described at the top of this file; `memory_bytes` 0
// skips the comparisons with the memory (the 64-bit and index checks stay).
void check_run_limits(Console& con, const Settings& s, std::uint64_t memory_bytes);

// The same with machine_memory_bytes(): called by Run::main once the
// settings are read and before the run tables are created.
void check_run_limits(Console& con, const Settings& s);

// "12345678 bytes (12.3 MB)".
std::string size_text(std::uint64_t bytes);

}  // namespace gridelle
