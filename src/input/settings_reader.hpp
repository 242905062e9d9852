#pragma once
// Reading a settings file: the lines as written (read_raw_settings), then
// their values decoded by the keyword table and checked (derive_settings),
// which gives the configuration of the run. Nothing changes it afterwards.
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "input/study_checks.hpp"  // KeywordLines
#include "settings/settings.hpp"

namespace gridelle {

// One line that holds a setting: its number in the file (from 1), its text
// from the first character that is not a blank, and where its keyword ends
// (the first "=" or tab; npos when there is none).
struct SettingsLine {
  int number = 0;
  std::string text;
  std::size_t separator = std::string::npos;

  std::string_view keyword() const { return std::string_view(text).substr(0, separator); }
  std::string_view value() const {
    return separator == std::string::npos ? std::string_view() : std::string_view(text).substr(separator + 1);
  }
};

// The setting lines of a file up to EndOfSettings, in file order, without
// empty lines and comments (a keyword starting with "%" or "/").
struct RawSettings {
  std::vector<SettingsLine> lines;
  int end_line = 0;  // the number of the EndOfSettings line, 0 without one
};

// The lines of `filename`. A file that cannot be opened prints its lines and
// raises FatalError(unopened_status).
RawSettings read_raw_settings(Console& con, const std::string& filename, int unopened_status = -1);
// The same from `file`, an open stream of the text of a settings file
// (`filename` names it in the messages).
RawSettings read_raw_settings(Console& con, const std::string& filename, std::istream& file);

// Decodes every line in file order (each value refused where it is read),
// then applies the consistency checks, and returns the configuration, with
// sample_spacing_x, sample_spacing_y, homogeneous0..homogeneous3, all_phases_homogeneous and
// origin_slot_period derived. Every failure prints its lines and raises FatalError.
Settings derive_settings(const RawSettings& raw, Console& con, const std::string& filename,
                         bool simulates = true);

// read_raw_settings, then derive_settings.
Settings load_settings(Console& con, const std::string& filename, bool simulates = true);

// s = load_settings(con, filename). Returns 0.
int read_settings_file(Settings& s, Console& con, const std::string& filename);

// The keywords of the lines of `raw` that name one, as the keyword table
// spells them (an alternative spelling as the keyword's own), each with the
// number of its last line: what the checks are given as the lines read.
KeywordLines keyword_lines(const RawSettings& raw);

// The names of every keyword the reader accepts, as written in its table
// (phase keywords with their digit, alternative spellings included), in the
// order they are compared. Used to check the manual against the reader.
std::vector<std::string> settings_keyword_names();

}  // namespace gridelle
