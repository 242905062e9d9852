#pragma once
// The groups of columns of the reference table as the settings see them: the
// words Reference_Table_Statistics may name, and the refusal of a choice that
// would leave the table without a column. Each group (its word, its columns,
// how it computes them and when it gives any) is a row of the table of groups
// in statistics/summary_table.cpp, which defines these functions: the reader
// and the checks ask that table, so that a group is written there alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gridelle {

struct Settings;

// The words of the groups, each once, in the order of their first columns.
std::vector<std::string_view> statistic_group_words();

// Why the groups chosen give the table no column, after the line
// "Reference_Table_Statistics is misspecified:", and what to do about it.
struct EmptyTableRefusal {
  std::string reason;
  std::string fix;
};
// None when some group chosen by s gives a column; else the reason of the
// first group chosen (in table order) that gives none.
std::optional<EmptyTableRefusal> empty_table_refusal(const Settings& s);

}  // namespace gridelle
