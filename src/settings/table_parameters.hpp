#pragma once
// The parameter columns of one data set in the reference table: the names of
// the parameters a priors file marks `output`, in the file's order, and the
// values this data set drew for them, formatted as the table prints them
// (whole numbers as integers, reals with %.10g). Both are empty in a run
// without a priors file.
#include <string>
#include <vector>

namespace gridelle {

struct TableParameters {
  std::vector<std::string> names;
  std::vector<std::string> cells;
};

}  // namespace gridelle
