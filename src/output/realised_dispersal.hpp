#pragma once
// The files of the realised dispersal (Effective_Dispersal=true), per data
// set ("EmpImmigRate_", "EmpDisp_") and for the whole run
// ("MeanEmpImmigRate.txt", "MeanEmpDisp.txt"):
//  - the immigration file: rows y = dim2 down to 1, for every deme the share
//    of the moves from it that left it, in the stream's default format (six
//    significant digits), NaN for a deme no lineage visited;
//  - the displacement file: one line per displacement -G..G with its x and
//    y counts and frequencies, then the moments of the whole and of the
//    one-sided distribution.
//
// The formatters only write what realised_dispersal_statistics (data set) or
// run_realised_dispersal_statistics (run) computed into the EmpiricalDispersal;
// write_realised_dispersal and write_run_realised_dispersal (output_files.hpp) open the files.
#include <ostream>

#include "dispersal/empirical_dispersal.hpp"

namespace gridelle {

// Which counts a file shows: the data set's, or the run sums.
enum class RealisedScope { DataSet, Run };

void write_realised_immigration(std::ostream& out, const EmpiricalDispersal& ed, RealisedScope scope);

// The run file has one space less after the displacement and "sigma2" for
// the second moments, where the data-set file has "sigma" and U+2264.
void write_realised_displacements(std::ostream& out, const EmpiricalDispersal& ed, RealisedScope scope);

}  // namespace gridelle
