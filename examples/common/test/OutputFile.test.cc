/*
 * Checks how results reach their path: constructing an OutputFile refuses an unusable path, Stage
 * writes the text, and Commit makes it appear. For an ordinary target the staged text waits in a
 * temporary file beside it and is renamed over it; a FIFO, or the file that standard output or
 * error writes to, is written in place. The tests use real files in a fresh directory each, and
 * list its entries to catch temporary files left behind. WriteAll is tested apart, against a
 * scripted write call.
 */
#include "OutputFile.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qnexample {
namespace {

// A fresh directory, removed with what it holds.
class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "slab-shield-XXXXXX";
    // mkdtemp replaces the Xs in place, so it needs a writable buffer that ends in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    fDirectory = buffer.data();
  }
  // Goes one level deep. rmdir takes empty subdirectories and fails on anything else, which is
  // then unlinked; for a symbolic link that removes the link, not its target. A test that fills a
  // subdirectory has to empty it itself.
  void TearDown() override {
    for (const std::string& name : Entries()) {
      const std::string path = fDirectory + "/" + name;
      if (rmdir(path.c_str()) != 0) unlink(path.c_str());
    }
    rmdir(fDirectory.c_str());
  }

  std::string Path(const std::string& name) const {
    return fDirectory + "/" + name;
  }

  // The names come in readdir's order, which is unspecified, so tests compare a single name, a
  // count or a sorted list.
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

  // A file that cannot be opened reads as empty text, so comparing with text that is not empty
  // also checks that the file is there.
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
  // The staged text is already in the directory, but under another name than out.json.
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_NE(access(Path("out.json").c_str(), F_OK), 0);
  file.Commit();
  EXPECT_EQ(Read(Path("out.json")), "{}\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.json"});
}

TEST_F(OutputFileTest, ReplacesAnOldFile) {
  // The unnamed stream closes at the end of the statement, so the old text is in the file before
  // the OutputFile is made.
  std::ofstream(Path("out.svg")) << "old";
  OutputFile file(Path("out.svg"));
  file.Stage("new");
  EXPECT_EQ(Read(Path("out.svg")), "old");
  file.Commit();
  EXPECT_EQ(Read(Path("out.svg")), "new");
}

TEST_F(OutputFileTest, GetsTheModeOfANewFile) {
  // The mask belongs to the whole process, so a known one is set and the old one put back. A new
  // file asked for with 0666 gets 0666 & ~022 = 0644, while one made by mkstemp starts out as
  // 0600.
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
  // Caught by hand rather than with EXPECT_THROW, to compare the message as well.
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

// The second name does not exist, so looking at the file itself is not enough: the refusal has to
// come from where the path lies.
TEST_F(OutputFileTest, RefusesAFileOfTheKernel) {
  // Not "No such file or directory", which the probe beside it would say.
  for (const std::string path : {"/proc/version", "/proc/qn-none.json"}) {
    try {
      OutputFile file(path);
      ADD_FAILURE() << path << " taken";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), "cannot write " + path +
                                  ": a file of the kernel's proc file system, "
                                  "which takes no results");
    }
  }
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

TEST_F(OutputFileTest, KeepsTheModeOfTheFileItReplaces) {
  std::ofstream(Path("private.json")) << "old";
  // Unlike the 0644 a new file gets under the common mask 022, so a mode that was not carried over
  // would show.
  ASSERT_EQ(chmod(Path("private.json").c_str(), 0600), 0);
  OutputFile file(Path("private.json"));
  file.Stage("new");
  file.Commit();
  struct stat status;
  ASSERT_EQ(stat(Path("private.json").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// lstat describes the link itself, where stat would follow it to the target.
bool IsLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST_F(OutputFileTest, WritesThroughALinkAndKeepsIt) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  std::ofstream(Path("real/target.json")) << "old";
  // A relative link, which names its target from its own directory.
  ASSERT_EQ(symlink("real/target.json", Path("link.json").c_str()), 0);
  {
    OutputFile file(Path("link.json"));
    // The link's target is what gets replaced; a rename onto link.json would put a plain file in
    // place of the link.
    EXPECT_FALSE(file.WrittenInPlace());
    file.Stage("new");
    file.Commit();
  }
  EXPECT_TRUE(IsLink(Path("link.json")));
  EXPECT_EQ(Read(Path("real/target.json")), "new");
  // Removed here, since TearDown cannot remove a subdirectory that still holds a file.
  unlink(Path("real/target.json").c_str());
  rmdir(Path("real").c_str());
}

TEST_F(OutputFileTest, CreatesTheTargetOfADanglingLink) {
  ASSERT_EQ(symlink(Path("made.json").c_str(), Path("dangling.json").c_str()),
            0);
  OutputFile file(Path("dangling.json"));
  file.Stage("made");
  file.Commit();
  EXPECT_TRUE(IsLink(Path("dangling.json")));
  EXPECT_EQ(Read(Path("made.json")), "made");
}

TEST_F(OutputFileTest, RefusesALinkLoopAndALinkIntoNowhere) {
  // Two links that name each other, so following them never ends; the message expected is the
  // system's text for ELOOP.
  ASSERT_EQ(symlink("b", Path("a").c_str()), 0);
  ASSERT_EQ(symlink("a", Path("b").c_str()), 0);
  try {
    OutputFile file(Path("a"));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "cannot write " + Path("a") + ": Too many levels of symbolic links");
  }
  ASSERT_EQ(symlink("missing/x.json", Path("nowhere").c_str()), 0);
  EXPECT_THROW(OutputFile{Path("nowhere")}, std::runtime_error);
  // The links a, b and nowhere, and nothing left by the refused attempts.
  EXPECT_EQ(Entries().size(), 3u);
}

TEST_F(OutputFileTest, WritesAFifoInPlace) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string received;
  // Opening a FIFO to write normally waits for a reader, so the reader needs a thread of its own.
  // It reads until the writing end is closed, so the join comes after the block that ends the
  // OutputFile.
  std::thread reader([&] { received = Read(Path("fifo")); });
  {
    OutputFile file(Path("fifo"));
    EXPECT_TRUE(file.WrittenInPlace());
    file.Stage("through the pipe");
    file.Commit();
  }
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  struct stat status;
  ASSERT_EQ(lstat(Path("fifo").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(Entries(), std::vector<std::string>{"fifo"});
}

// Standard output redirected to a file of the scratch directory for the
// fixture's lifetime.
class StandardOutputFile {
 public:
  // Standard output, or another descriptor (standard error), redirected.
  explicit StandardOutputFile(const std::string& path,
                              int stream = STDOUT_FILENO)
      : fStream(stream), fSaved(dup(stream)) {
    // Text still buffered belongs to the old destination; flushed after the switch it would land
    // in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The stream's descriptor now refers to the same open file, so `fd` itself is no longer
    // needed.
    dup2(fd, fStream);
    close(fd);
    // Stands for output the program has already written: were the file truncated or replaced, this
    // line would be lost. The null at the array's end is not written, hence the - 1.
    const char table[] = "the table\n";
    EXPECT_EQ(write(fStream, table, sizeof table - 1),
              static_cast<ssize_t>(sizeof table - 1));
  }
  // The tests declare this object before the OutputFile, so the stream stays redirected until that
  // one is destroyed.
  ~StandardOutputFile() {
    dup2(fSaved, fStream);
    close(fSaved);
  }
  // A copy would restore the stream and close the saved descriptor a second time.
  StandardOutputFile(const StandardOutputFile&) = delete;
  StandardOutputFile& operator=(const StandardOutputFile&) = delete;

 private:
  int fStream;
  int fSaved;
};

TEST_F(OutputFileTest, AppendsToStandardOutputAndKeepsItsLink) {
  // A link of our own to what /dev/stdout leads to, so that no fault here
  // can touch the system's.
  ASSERT_EQ(symlink("/proc/self/fd/1", Path("stdout").c_str()), 0);
  // One open file under three names: a link to the descriptor, the descriptor's path, and the
  // file's ordinary name, which does not show that standard output leads there.
  for (const std::string& name :
       {Path("stdout"), std::string("/proc/self/fd/1"), Path("out.txt")}) {
    SCOPED_TRACE(name);
    {
      StandardOutputFile redirected(Path("out.txt"));
      OutputFile file(name);
      EXPECT_TRUE(file.WrittenInPlace());
      file.Stage("{}\n");
      file.Commit();
    }
    // Each round opens the file with O_TRUNC, so it holds one table line and one result, not those
    // of earlier rounds.
    EXPECT_EQ(Read(Path("out.txt")), "the table\n{}\n");
    EXPECT_TRUE(IsLink(Path("stdout")));
    std::vector<std::string> entries = Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"out.txt", "stdout"}));
  }
}

TEST_F(OutputFileTest, KnowsOneFileUnderTwoSpellings) {
  std::ofstream(Path("here.json")) << "x";
  ASSERT_EQ(symlink("here.json", Path("there.json").c_str()), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(link(Path("here.json").c_str(), Path("hard.json").c_str()), 0);
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // No single comparison settles all of these. The hard link has a path of its own and shares only
  // the inode, while new.json does not exist and has no inode, so its spellings can be matched
  // only by directory and name.
  const Case cases[] = {
      {Path("here.json"), fDirectory + "/./here.json", true},
      {Path("here.json"), Path("sub/../here.json"), true},
      {Path("here.json"), Path("there.json"), true},
      {Path("here.json"), Path("hard.json"), true},
      {Path("new.json"), Path("sub/../new.json"), true},
      {Path("new.json"), fDirectory + "//new.json", true},
      {Path("new.json"), Path("new.svg"), false},
      {Path("new.json"), Path("sub/new.json"), false},
      {Path("here.json"), Path("new.json"), false},
  };
  for (const Case& c : cases) {
    const OutputFile a(c.a);
    const OutputFile b(c.b);
    EXPECT_EQ(a.SameFileAs(b), c.same) << c.a << " and " << c.b;
    // Asked both ways, since one side may exist and the other not.
    EXPECT_EQ(b.SameFileAs(a), c.same) << c.b << " and " << c.a;
  }
  rmdir(Path("sub").c_str());
}

TEST_F(OutputFileTest, RefusesAnEmptyName) {
  EXPECT_THROW(OutputFile{""}, std::runtime_error);
  // A path that ends in a slash has no file name after its directory.
  EXPECT_THROW(OutputFile{fDirectory + "/"}, std::runtime_error);
}

// The file that standard error writes to (a run's log, say) is appended
// to, never renamed over: the program's own messages would go into a file
// no longer in the directory.
TEST_F(OutputFileTest, AppendsToTheFileStandardErrorWritesTo) {
  {
    StandardOutputFile redirected(Path("log.txt"), STDERR_FILENO);
    OutputFile file(Path("log.txt"));
    EXPECT_TRUE(file.WrittenInPlace());
    file.Stage("{}\n");
    file.Commit();
  }
  EXPECT_EQ(Read(Path("log.txt")), "the table\n{}\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"log.txt"});
}

// The mode of a replaced file, as its owner set it.
class ReplacedMode : public Scratch,
                     public testing::WithParamInterface<mode_t> {};

TEST_P(ReplacedMode, IsKeptWithSetuidSetgidAndStickyBits) {
  const mode_t mode = GetParam();
  std::ofstream(Path("tool")) << "old";
  ASSERT_EQ(chmod(Path("tool").c_str(), mode), 0);
  struct stat status;
  ASSERT_EQ(stat(Path("tool").c_str(), &status), 0);
  // chmod can succeed and still leave a bit unset, such as setgid for a group the user is not in,
  // so the mode is read back. The mask 07777 keeps the permission and special bits and drops the
  // file type.
  if ((status.st_mode & 07777) != mode) {
    GTEST_SKIP() << "this file system or user cannot set mode " << std::oct
                 << mode;
  }
  OutputFile file(Path("tool"));
  file.Stage("new");
  file.Commit();
  ASSERT_EQ(stat(Path("tool").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
  EXPECT_EQ(Read(Path("tool")), "new");
}

INSTANTIATE_TEST_SUITE_P(OutputFile, ReplacedMode,
                         testing::Values(04755, 02755, 01644, 07755, 06711,
                                         0600),
                         [](const testing::TestParamInfo<mode_t>& param) {
                           // Gives each mode a test name in octal, such as mode4755 for 04755.
                           std::ostringstream name;
                           name << "mode" << std::oct << param.param;
                           return name.str();
                         });

// A rename that fails (the target became a directory during the run)
// leaves the target as it was and no temporary file beside it.
TEST_F(OutputFileTest, RemovesItsTemporaryFileWhenTheRenameFails) {
  OutputFile file(Path("out.json"));
  file.Stage("{}\n");
  // Made only after the constructor has accepted the path, so that Commit is the step that meets
  // the directory.
  ASSERT_EQ(mkdir(Path("out.json").c_str(), 0755), 0);
  std::ofstream(Path("out.json/inside")) << "kept";
  EXPECT_THROW(file.Commit(), std::runtime_error);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.json"});
  EXPECT_EQ(Read(Path("out.json/inside")), "kept");
  unlink(Path("out.json/inside").c_str());
}

// What a scripted write call answers, in turn: a count of bytes taken, or
// -1 with an error.
struct WriteAnswer {
  // An upper limit where positive: ScriptedWrite takes no more than it is asked to write.
  ssize_t result;
  // Becomes errno where `result` is negative, and is not used otherwise.
  int error;
};

struct WriteCase {
  const char* name;
  std::vector<WriteAnswer> answers;
  // WriteAll's result, and the bytes taken in all.
  int error;
  std::string taken;
};

// googletest prints a case through this operator; without it a failure would show the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
  return out << c.name;
}

// The scripted answers, and what was taken; once the answers run out,
// everything asked for is taken.
std::vector<WriteAnswer> gAnswers;
std::size_t gAnswered = 0;
std::string gTaken;

ssize_t ScriptedWrite(int, const void* data, size_t size) {
  if (gAnswered < gAnswers.size()) {
    const WriteAnswer answer = gAnswers[gAnswered++];
    if (answer.result < 0) {
      errno = answer.error;
      return -1;
    }
    const auto taken = std::min(size, static_cast<size_t>(answer.result));
    gTaken.append(static_cast<const char*>(data), taken);
    return static_cast<ssize_t>(taken);
  }
  gTaken.append(static_cast<const char*>(data), size);
  return static_cast<ssize_t>(size);
}

class WriteAllCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteAllCases, WritesEverythingOrSaysWhy) {
  const WriteCase& c = GetParam();
  // The script lives in globals that outlast a case, so all three are set anew before each call.
  gAnswers = c.answers;
  gAnswered = 0;
  gTaken.clear();
  EXPECT_EQ(WriteAll(3, "0123456789", ScriptedWrite), c.error);
  EXPECT_EQ(gTaken, c.taken);
}

// In "short" the calls take 3 and 4 bytes and, the answers having run out, the last 3, which makes
// 10. In "disk full" the first 4 bytes stay taken, and the error of the second call is returned.
INSTANTIATE_TEST_SUITE_P(
    OutputFile, WriteAllCases,
    testing::Values(
        WriteCase{"whole", {}, 0, "0123456789"},
        WriteCase{"short", {{3, 0}, {4, 0}}, 0, "0123456789"},
        // An interrupted write is tried again, not taken for a failure.
        WriteCase{"interrupted", {{-1, EINTR}}, 0, "0123456789"},
        WriteCase{"interrupted twice after a short write",
                  {{2, 0}, {-1, EINTR}, {-1, EINTR}},
                  0,
                  "0123456789"},
        WriteCase{"disk full", {{4, 0}, {-1, ENOSPC}}, ENOSPC, "0123"},
        WriteCase{"input-output error", {{-1, EIO}}, EIO, ""},
        // A write that takes nothing would never end.
        WriteCase{"nothing taken", {{0, 0}}, EIO, ""}),
    [](const testing::TestParamInfo<WriteCase>& param) {
      // googletest takes only letters, digits and underscores in a test's name, so "disk full"
      // becomes disk_full.
      std::string name;
      for (const char* c = param.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace qnexample
