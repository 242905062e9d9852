#pragma once
// The settings of a data set of a run with a priors file: its values drawn,
// put in place of the settings file's, and the whole settings checked again
// as a settings file is (the reader's checks, the table sizes, a genealogy
// that can end, the sample against the density matrix).
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/storage.hpp"
#include "input/priors.hpp"
#include "input/settings_reader.hpp"
#include "settings/settings.hpp"
#include "settings/table_parameters.hpp"

namespace gridelle {

// What every data set of the run draws from, read once at start.
struct PriorsPlan {
  Priors priors;
  RawSettings raw;                          // the settings file's lines
  std::string settings_filename;
  std::uint32_t seed = 0;                   // Random_Seeds mod 2^32
  const Matrix<int>* density = nullptr;     // Specific_Density_Design, read at start
  std::uint64_t memory_bytes = 0;           // for the table-size check (0: not compared)
};

struct DrawnDataSet {
  std::vector<double> values;  // one per parameter of the priors file
  Settings settings;
  TableParameters parameters;
};

// Data set k's values and settings. Settings that fail a check print the
// check's lines on `con`, then a line naming the data set and the values
// drawn, and raise FatalError with the check's status.
DrawnDataSet draw_data_set(const PriorsPlan& plan, int k, Console& con);

// The priors file of the settings `s` (Priors_File), refused unless the
// data sets are independent; then every data set of first..last drawn and
// checked, so that a draw that fails stops the run before it begins.
PriorsPlan start_priors(Console& con, const Settings& s, const RawSettings& raw, const Matrix<int>* density,
                        int first, int last);

}  // namespace gridelle
