/*
 * Checks OutputFile against a real directory: text handed to Stage becomes visible under the
 * target name only at Commit, and the constructor throws when the target could not be written.
 * Each test gets a new temporary directory from the fixture, and several compare its full listing
 * afterwards, so a leftover temporary file fails them as surely as a wrong target does. The order
 * exercised is construct, Stage, Commit; leaving out Commit must leave the directory empty.
 */
#include "OutputFile.hh"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace slabshield {
namespace {

// A fresh directory, removed with what it holds.
class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "slab-shield-XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    fDirectory = buffer.data();
  }
  void TearDown() override {
    for (const std::string& name : Entries()) {
      const std::string path = fDirectory + "/" + name;
      // rmdir fails on a plain file, which unlink then removes. Only one level is cleared, so a
      // subdirectory made by a test has to be empty by now.
      if (rmdir(path.c_str()) != 0) unlink(path.c_str());
    }
    rmdir(fDirectory.c_str());
  }

  std::string Path(const std::string& name) const {
    return fDirectory + "/" + name;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* directory = opendir(fDirectory.c_str());
    if (directory == nullptr) return names;
    while (dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    return names;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string fDirectory;
};

using OutputFileTest = Scratch;

TEST_F(OutputFileTest, AppearsWholeOnCommit) {
  OutputFile file(Path("out.json"));
  EXPECT_TRUE(Entries().empty()) << "the start-up probe stays behind";
  file.Stage("{}\n");
  // The staged text already sits in the same directory, but under another name than out.json.
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_NE(access(Path("out.json").c_str(), F_OK), 0);
  file.Commit();
  EXPECT_EQ(Read(Path("out.json")), "{}\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.json"});
}

TEST_F(OutputFileTest, ReplacesAnOldFile) {
  std::ofstream(Path("out.svg")) << "old";
  OutputFile file(Path("out.svg"));
  file.Stage("new");
  EXPECT_EQ(Read(Path("out.svg")), "old");
  file.Commit();
  EXPECT_EQ(Read(Path("out.svg")), "new");
}

TEST_F(OutputFileTest, GetsTheModeOfANewFile) {
  // The umask belongs to the whole process, so it is fixed here and put back below. The usual
  // creation mode 0666 without the 022 bits gives the 0644 expected at the end.
  const mode_t mask = umask(022);
  {
    OutputFile file(Path("out.json"));
    file.Stage("x");
    file.Commit();
  }
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(Path("out.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(OutputFileTest, LeavesNothingWhenNeverCommitted) {
  {
    OutputFile file(Path("out.json"));
    file.Stage("half a run");
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(OutputFileTest, RefusesAMissingDirectory) {
  try {
    OutputFile file(Path("missing/out.json"));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " +
                                             Path("missing/out.json") +
                                             ": No such file or directory");
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(OutputFileTest, RefusesADirectory) {
  ASSERT_EQ(mkdir(Path("plot.svg").c_str(), 0755), 0);
  EXPECT_THROW(OutputFile{Path("plot.svg")}, std::runtime_error);
  EXPECT_EQ(Entries(), std::vector<std::string>{"plot.svg"});
}

TEST_F(OutputFileTest, RefusesAPathThroughAFile) {
  std::ofstream(Path("file")) << "x";
  EXPECT_THROW(OutputFile{Path("file/out.json")}, std::runtime_error);
  EXPECT_EQ(Entries(), std::vector<std::string>{"file"});
}

TEST_F(OutputFileTest, RefusesAnEmptyName) {
  EXPECT_THROW(OutputFile{""}, std::runtime_error);
  // A path ending in a slash leaves the file name empty.
  EXPECT_THROW(OutputFile{fDirectory + "/"}, std::runtime_error);
}

}  // namespace
}  // namespace slabshield
