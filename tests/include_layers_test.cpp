// The folders of src/ form layers: a file includes files of its own folder
// and of folders below it, never of a folder above. The order is the layer
// table of docs/architecture.md (the one place it is written); this test
// reads that table and every #include "..." line of src/, so that an
// include that runs upward (and with it any loop between folders) fails the
// suite with the file and line to mend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;
using testing::source_dir;
using testing::write_file;

// Layer of each folder of src/ (and of each file directly in src/, by its
// name), from the rows "| rank | `name` | ... |" between the table's two
// marker comments.
std::map<std::string, int> layer_table(const std::string& doc) {
  const std::string begin = "<!-- layer table begin -->";
  const std::string end = "<!-- layer table end -->";
  const auto b = doc.find(begin);
  const auto e = doc.find(end);
  std::map<std::string, int> table;
  if (b == std::string::npos || e == std::string::npos || e < b) return table;
  std::istringstream rows(doc.substr(b, e - b));
  const std::regex row(R"(^\|\s*(\d+)\s*\|\s*`([^`/]+)/?`\s*\|)");
  std::string line;
  std::smatch m;
  while (std::getline(rows, line))
    if (std::regex_search(line, m, row)) table[m[2].str()] = std::stoi(m[1].str());
  return table;
}

// The unit a file of src/ belongs to: its folder, or its own name for a file
// directly in src/.
std::string unit_of(const fs::path& relative) {
  auto it = relative.begin();
  return it->string();
}

// Every include of `root` that is not allowed by `table`, one line each:
// upward includes, and files or included folders the table does not list.
std::vector<std::string> layer_faults(const fs::path& root, const std::map<std::string, int>& table) {
  std::vector<std::string> faults;
  const std::regex include(R"(^\s*#\s*include\s*\"([^\"]+)\")");
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".cpp" || ext == ".hpp" || ext == ".h") files.insert(entry.path());
  }
  for (const fs::path& file : files) {
    const fs::path rel = fs::relative(file, root);
    const std::string unit = unit_of(rel);
    const auto own = table.find(unit);
    if (own == table.end()) {
      faults.push_back("src/" + rel.generic_string() + ": " + unit + " has no row in the layer table");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    int number = 0;
    std::smatch m;
    while (std::getline(in, line)) {
      ++number;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1].str();
      const auto slash = target.find('/');
      if (slash == std::string::npos) continue;  // a file of the same folder
      const std::string folder = target.substr(0, slash);
      const std::string where =
          "src/" + rel.generic_string() + ":" + std::to_string(number) + " includes " + target;
      const auto to = table.find(folder);
      if (to == table.end()) {
        faults.push_back(where + ": " + folder + " has no row in the layer table");
      } else if (to->second > own->second) {
        faults.push_back(where + ": " + unit + " (layer " + std::to_string(own->second) +
                         ") may not include " + folder + " (layer " + std::to_string(to->second) + ")");
      }
    }
  }
  return faults;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  write_file(path, text);
}

std::map<std::string, int> project_table() {
  return layer_table(read_file(source_dir() / "docs" / "architecture.md"));
}

TEST(IncludeLayers, TableListsEveryFolderOfSrcOnceAndNothingElse) {
  const std::map<std::string, int> table = project_table();
  ASSERT_FALSE(table.empty()) << "no layer table in docs/architecture.md";
  std::set<int> ranks;
  for (const auto& [name, rank] : table) {
    EXPECT_TRUE(ranks.insert(rank).second) << "two rows share layer " << rank;
    EXPECT_TRUE(fs::exists(source_dir() / "src" / name))
        << "the layer table lists " << name << ", not in src/";
  }
  for (const auto& entry : fs::directory_iterator(source_dir() / "src")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(table.count(name)) << "src/" << name << " has no row in the layer table";
  }
}

TEST(IncludeLayers, NoIncludeOfSrcRunsUpward) {
  const std::map<std::string, int> table = project_table();
  ASSERT_FALSE(table.empty());
  const std::vector<std::string> faults = layer_faults(source_dir() / "src", table);
  EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The check itself, on a small tree: the include that runs upward is found
// with its line, a downward one, a same-folder one and one of the own folder
// pass, and a folder missing from the table is named.
TEST(IncludeLayers, FindsAnUpwardIncludeWithItsLine) {
  const fs::path root = scratch_dir("include_layers") / "src";
  put(root / "low" / "a.hpp", "#pragma once\n#include <vector>\n#include \"low/b.hpp\"\n");
  put(root / "low" / "b.hpp", "#pragma once\n// #include \"high/c.hpp\" in a comment is not an include\n");
  put(root / "mid" / "m.cpp", "#include \"m.hpp\"\n#include \"low/a.hpp\"\n  #  include \"high/c.hpp\"\n");
  put(root / "high" / "c.hpp", "#pragma once\n#include \"mid/m.hpp\"\n#include \"extra/e.hpp\"\n");
  put(root / "top.cpp", "#include \"high/c.hpp\"\n");
  const std::map<std::string, int> table = layer_table(
      "<!-- layer table begin -->\n| rank | folder |\n|---|---|\n| 0 | `low/` | x |\n"
      "| 1 | `mid/` | y |\n| 2 | `high/` | z |\n| 3 | `top.cpp` | main |\n<!-- layer table end -->\n"
      "| 9 | `outside/` | not read |\n");
  EXPECT_EQ(table, (std::map<std::string, int>{{"low", 0}, {"mid", 1}, {"high", 2}, {"top.cpp", 3}}));
  const std::vector<std::string> faults = layer_faults(root, table);
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "src/high/c.hpp:3 includes extra/e.hpp: extra has no row in the layer table",
                        "src/mid/m.cpp:3 includes high/c.hpp: mid (layer 1) may not include high (layer 2)",
                    }))
      << joined(faults);
}

}  // namespace
}  // namespace gridelle
