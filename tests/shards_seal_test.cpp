// What a shard record seals: the merge refuses, before it writes anything, a
// file of a data set or a record changed after the shard wrote it, and a
// record written before records were sealed; a shard refuses a folder whose
// record is another run's. Two shards of six data sets, copied for every
// case and damaged there.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings_support.hpp"
#include "support/test_paths.hpp"

namespace gridelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::scratch_dir;
using testing::write_file;

// Genepop and coordinates files, and the reference table with its drawn
// statistics, for six independent data sets.
const std::string kStudy = std::string(testing::kBaseSettings) +
                           "Data_File_Name=abc\nRun_Number=6\nLocus_Number=4\n"
                           "Independent_Data_Sets=true\nReference_Table=true\n";

fs::path make_shard(const fs::path& dir, const std::string& range) {
  fs::create_directories(dir);
  write_file(dir / "GridelleSettings.txt", kStudy);
  const testing::ProgramResult r = run_program(dir, "--data-sets=" + range);
  EXPECT_EQ(r.status, 0) << range << "\n" << r.out;
  return dir;
}

// The shards 1-3 and 4-6 in `name`/a and `name`/b, made once for the cases
// of a test (each test has its own: ctest runs them at once).
fs::path shards(const std::string& name) {
  const fs::path d = scratch_dir(name);
  make_shard(d / "a", "1-3");
  make_shard(d / "b", "4-6");
  return d;
}

// Replaces the first `from` of the file by `to`.
void edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = read_file(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << file;
  text.replace(at, from.size(), to);
  write_file(file, text);
}

// One digit of the file changed, past its first line: the size stays.
void change_a_digit(const fs::path& file) {
  std::string text = read_file(file);
  const std::size_t at = text.find_first_of("0123456789", text.find('\n'));
  ASSERT_NE(at, std::string::npos) << file;
  text[at] = text[at] == '9' ? '8' : static_cast<char>(text[at] + 1);
  write_file(file, text);
}

TEST(ShardSeal, TheMergeRefusesADamagedFileOrRecordAndWritesNothing) {
  const fs::path made = shards("shards_seal_damaged");
  struct Case {
    std::string name;
    std::function<void(const fs::path& b)> damage;  // on a copy of shard 4-6
    std::vector<std::string> told;                    // in the error output
  };
  const std::string not_written = ", a file of data set 5, is not the file the shard wrote: it has ";
  const std::vector<Case> cases = {
      {"truncated",
       [](const fs::path& b) { fs::resize_file(b / "abc_5", 500); },
       {"abc_5" + not_written + "500 bytes and SHA-256 "}},
      {"emptied",
       [](const fs::path& b) { write_file(b / "abc_5", ""); },
       {"abc_5" + not_written + "0 bytes and SHA-256 "}},
      {"one digit changed",
       [](const fs::path& b) { change_a_digit(b / "abc_5"); },
       {"abc_5" + not_written}},
      {"coordinates edited",
       [](const fs::path& b) { change_a_digit(b / "abc_5.coordinates.txt"); },
       {"abc_5.coordinates.txt" + not_written}},
      {"statistic edited in the record",
       [](const fs::path& b) {
         std::string text = read_file(b / "ShardRecord.txt");
         // The first statistic of data set 4 in the reference table: the
         // last line of its entry.
         const std::size_t at = text.rfind('\n', text.find("\ndata_set 5 ") - 1) + 1;
         ASSERT_TRUE(text.compare(at, 2, "0.") == 0) << text.substr(at, 20);
         text[at] = text[at] == '9' ? '8' : static_cast<char>(text[at] + 1);
         write_file(b / "ShardRecord.txt", text);
       },
       {"is damaged or incomplete (its content was changed after the shard wrote it: its seal gives "
        "SHA-256 "}},
      {"Run_Number edited in the record",
       [](const fs::path& b) { edit(b / "ShardRecord.txt", "\nrun_number 6\n", "\nrun_number 7\n"); },
       {"is damaged or incomplete (its content was changed after the shard wrote it"}},
      {"record without its seal",
       [](const fs::path& b) {
         const std::string text = read_file(b / "ShardRecord.txt");
         write_file(b / "ShardRecord.txt", text.substr(0, text.rfind("seal ")));
       },
       {"is damaged or incomplete (it has no seal at its end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir("shards_seal_case");
    fs::copy(made / "a", dir / "a");
    fs::copy(made / "b", dir / "b");
    c.damage(dir / "b");
    const testing::ProgramResult r = run_program(dir, "--merge out a b");
    EXPECT_EQ(r.status, 1) << r.out;
    for (const std::string& t : c.told) EXPECT_NE(r.err.find(t), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
    EXPECT_EQ(r.out.find("checked"), std::string::npos) << r.out;
  }

  // Every damaged file and record is named, each file with its size and
  // digest as sealed.
  const fs::path dir = scratch_dir("shards_seal_case");
  fs::copy(made / "a", dir / "a");
  fs::copy(made / "b", dir / "b");
  const std::string record = read_file(dir / "b" / "ShardRecord.txt");
  fs::resize_file(dir / "b" / "abc_4", 10);
  write_file(dir / "b" / "abc_6.coordinates.txt", "");
  edit(dir / "a" / "ShardRecord.txt", "\nrun_number 6\n", "\nrun_number 5\n");
  const testing::ProgramResult r = run_program(dir, "--merge out a b");
  EXPECT_EQ(r.status, 1);
  for (const char* f : {"the shard record a/ShardRecord.txt is damaged", "abc_4, a file of data set 4",
                        "abc_6.coordinates.txt, a file of data set 6"})
    EXPECT_NE(r.err.find(f), std::string::npos) << f << "\n" << r.err;
  // The record's line "file 6 SIZE SHA-256 21" before the name.
  const std::size_t name = record.find("\nabc_6.coordinates.txt\n");
  ASSERT_NE(name, std::string::npos);
  const std::size_t line = record.rfind("\nfile 6 ", name) + 8;
  std::string sealed = record.substr(line, name - line);  // "SIZE SHA-256 21"
  sealed = sealed.substr(0, sealed.rfind(' '));
  const std::string size = sealed.substr(0, sealed.find(' '));
  EXPECT_NE(r.err.find("abc_6.coordinates.txt, a file of data set 6, is not the file the shard wrote: it has 0 bytes "
                       "and SHA-256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855; the shard "
                       "record b/ShardRecord.txt gives " +
                       size + " bytes and SHA-256 " + sealed.substr(size.size() + 1) + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));

  // Shards of other settings: both settings hashes told whole.
  const fs::path other = scratch_dir("shards_seal_other");
  write_file(other / "GridelleSettings.txt", kStudy + "Random_Seeds=99\n");
  ASSERT_EQ(run_program(other, "--data-sets=4-6").status, 0);
  const auto hash_of = [](const fs::path& shard) {
    const std::string text = read_file(shard / "ShardRecord.txt");
    const std::size_t at = text.find("\nsettings_hash ") + 15;
    return text.substr(at, text.find('\n', at) - at);
  };
  const testing::ProgramResult mixed =
      run_program(other, "--merge out '" + (made / "a").string() + "' .");
  EXPECT_EQ(mixed.status, 255);
  EXPECT_NE(mixed.err.find("(settings hash " + hash_of(other) + " and Run_Number=6, not " + hash_of(made / "a") +
                           " and Run_Number=6)\n"),
            std::string::npos)
      << mixed.err;
  EXPECT_EQ(hash_of(other).size(), 16u);

  // The undamaged shards merge, every file checked.
  const fs::path good = scratch_dir("shards_seal_good");
  const testing::ProgramResult ok =
      run_program(good, "--merge out '" + (made / "a").string() + "' '" + (made / "b").string() + "'");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find("12 files of the data sets copied from the shards and checked"), std::string::npos)
      << ok.out;
}

TEST(ShardSeal, AnEarlierRecordWithoutSealIsRefusedWithTheCommandThatRunsItAgain) {
  const fs::path dir = scratch_dir("shards_seal_old");
  const fs::path made = shards("shards_seal_old_made");
  fs::copy(made / "a", dir / "a");
  fs::copy(made / "b", dir / "b");
  // The record as the earlier version wrote it: heading 1, no files, no seal.
  std::string text = read_file(dir / "b" / "ShardRecord.txt");
  text = text.substr(0, text.rfind("\nfiles ") + 1);
  text.replace(0, text.find('\n'), "Gridelle shard record 1");
  write_file(dir / "b" / "ShardRecord.txt", text + "end\n");
  const testing::ProgramResult r = run_program(dir, "--merge out a b");
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string command = "\n  cd 'b' && gridelle --data-sets=4-6\n";
  EXPECT_NE(r.err.find("(!) Cannot merge: the shard record b/ShardRecord.txt was written by an earlier version "
                       "of the program, without the sizes and digests of the files of its data sets, which the "
                       "merge checks: run the shard again in its folder"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(command), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  // The command, run there, replaces the record; the merge then goes on.
  EXPECT_EQ(run_program(dir / "b", "--data-sets=4-6").status, 0);
  EXPECT_EQ(read_file(dir / "b" / "ShardRecord.txt"), read_file(made / "b" / "ShardRecord.txt"));
  EXPECT_EQ(run_program(dir, "--merge out a b").status, 0);
}

TEST(ShardSeal, AFolderKeepsItsShardRecordButTheSameShardRunsAgain) {
  const fs::path made = shards("shards_seal_again_made");
  const std::string record = read_file(made / "a" / "ShardRecord.txt");
  struct Case {
    std::string name;
    std::string settings;  // of the second run
    std::string args;
    int status;
  };
  const std::vector<Case> cases = {
      {"another range", kStudy, "--data-sets=4-6", 255},
      {"a range within", kStudy, "--data-sets=2-3", 255},
      {"a range from before", kStudy, "--data-sets=1-2", 255},
      {"the whole run", kStudy + "Random_Seeds=99\n", "", 255},
      {"other settings", kStudy + "Random_Seeds=99\n", "--data-sets=1-3", 255},
      {"the same shard again", "% the same, another comment\n" + kStudy, "--data-sets=1-3", 0},
      {"the same shard, to a later data set", kStudy, "--data-sets=1-5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_dir("shards_seal_again");
    fs::copy(made / "a", dir);
    write_file(dir / "GridelleSettings.txt", c.settings);
    fs::remove(dir / "abc_2");
    const testing::ProgramResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_FALSE(fs::exists(dir / "ShardRecord.txt.part"));
    if (c.status != 0) {
      EXPECT_NE(r.err.find("\n(!) This folder holds ShardRecord.txt, the record of data sets 1 to 3 of a run "
                           "with settings hash "),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("That shard may be run again here, with its settings: gridelle --data-sets=1-3 "),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(fs::exists(dir / "ShardRecord.txt") && read_file(dir / "ShardRecord.txt") == record);
      EXPECT_FALSE(fs::exists(dir / "abc_2")) << "refused before the first data set";
    } else {
      EXPECT_TRUE(fs::exists(dir / "abc_2"));
      const std::string now = read_file(dir / "ShardRecord.txt");
      EXPECT_NE(now.find(c.args == "--data-sets=1-5" ? "\ndata_sets 1 5\n" : "\ndata_sets 1 3\n"),
                std::string::npos);
    }
  }

  // A stopped run's record (data sets 1 to 2) is its shard's first data
  // sets: the shard runs again over it; the whole run as well, which then
  // removes it, its files being whole.
  const fs::path dir = scratch_dir("shards_seal_stopped");
  make_shard(dir, "1-2");
  EXPECT_EQ(run_program(dir, "--data-sets=1-3").status, 0);
  EXPECT_NE(read_file(dir / "ShardRecord.txt").find("\ndata_sets 1 3\n"), std::string::npos);
  const fs::path whole = scratch_dir("shards_seal_whole");
  make_shard(whole, "1-2");
  EXPECT_EQ(run_program(whole, "").status, 0);
  EXPECT_FALSE(fs::exists(whole / "ShardRecord.txt"));
  EXPECT_TRUE(fs::exists(whole / "ReferenceTable.txt"));
}

TEST(ShardSeal, TwoRunsAtOnceInOneFolder) {
  // The record another run is writing in the folder: the second is refused.
  const fs::path dir = scratch_dir("shards_seal_at_once");
  write_file(dir / "GridelleSettings.txt", kStudy);
  const int fd = ::open((dir / "ShardRecord.txt.part").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const testing::ProgramResult r = run_program(dir, "--data-sets=4-6");
  ::close(fd);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.err.find("\n(!) Another run is writing its shard record in this folder (ShardRecord.txt.part is in "
                       "use): run each shard in a folder of its own\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "abc_4"));
  // Once that run has ended, its file left behind is no obstacle.
  EXPECT_EQ(run_program(dir, "--data-sets=4-6").status, 0);
  EXPECT_FALSE(fs::exists(dir / "ShardRecord.txt.part"));
  EXPECT_TRUE(fs::exists(dir / "ShardRecord.txt"));
}

}  // namespace
}  // namespace gridelle
