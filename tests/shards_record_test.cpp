// The pieces of a shard: the --data-sets option and the settings hash that
// tells the shards of one run from those of another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/shards.hpp"

namespace gridelle {
namespace {

TEST(Shards, DataSetsOption) {
  struct Case {
    std::string arg;
    bool ok;
    int first, last;
  };
  const std::vector<Case> cases = {
      {"--data-sets=1-1", true, 1, 1},     {"--data-sets=3-12", true, 3, 12},
      {"--data-sets=12-3", false, 0, 0},   {"--data-sets=0-3", false, 0, 0},
      {"--data-sets=5-4", true, 5, 4},     {"--data-sets=1-0", true, 1, 0},
      {"--data-sets=5-3", false, 0, 0},
      {"--data-sets=3", false, 0, 0},      {"--data-sets=-3", false, 0, 0},
      {"--data-sets=1-2x", false, 0, 0},   {"--data-sets= 1-2", false, 0, 0},
      {"--data-sets=1-99999999999", false, 0, 0}, {"--data-set=1-2", false, 0, 0},
  };
  for (const Case& c : cases) {
    DataSetRange r;
    EXPECT_EQ(parse_data_sets_option(c.arg, r), c.ok) << c.arg;
    EXPECT_EQ(r.given, c.ok) << c.arg;
    if (c.ok) {
      EXPECT_EQ(r.first, c.first) << c.arg;
      EXPECT_EQ(r.last, c.last) << c.arg;
      EXPECT_EQ(r.empty(), c.last < c.first) << c.arg;
    }
  }
}

TEST(Shards, SettingsHashSeesWhatTheReaderReads) {
  const std::string base = "Run_Number=10\nRandom_Seeds=5\nLocus_Number=3\n";
  const std::string h = settings_hash(base, "");
  EXPECT_EQ(h.size(), 16u);
  // What the reader does not read, or what does not change the files.
  for (const std::string& same : std::vector<std::string>
       {"% a comment\n" + base + "\n  \n/ another\n", "RUN_NUMBER=10\r\nrandom_seeds=5  \nLocus_Number=3\n",
        "  " + base + "Parallel_Threads=8\n", base + "EndOfSettings\nRun_Number=99\n",
        "Run_Number\t10\nRandom_Seeds=5\nLocus_Number=3\n"})
    EXPECT_EQ(settings_hash(same, ""), h) << same;
  for (const std::string& other : std::vector<std::string> {"Run_Number=10\nRandom_Seeds=6\nLocus_Number=3\n",
                                  base + "Independent_Data_Sets=true\n",
                                  "Random_Seeds=5\nRun_Number=10\nLocus_Number=3\n"})
    EXPECT_NE(settings_hash(other, ""), h) << other;
  EXPECT_NE(settings_hash(base, "1 2\n3 4\n"), h);
}

}  // namespace
}  // namespace gridelle
