// Importances and windows saved by a run and loaded into the next: the
// loaded run plays the same game, and a file that does not fit the shield
// is refused with what is wrong.

#include "BiasingFiles.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Biasing.hh"
#include "Run.hh"

namespace slabshield {
namespace {

// Saved and loaded runs share the seed and the number of histories, without which their results
// could not be expected to agree bit for bit.
constexpr std::uint32_t kSeed = 7;
constexpr std::int64_t kHistories = 2000;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Comparing bit patterns is stricter than ==: 0.0 and -0.0 differ, while a NaN equals an identical
// NaN. Copying with memcpy avoids the undefined behaviour of reading a double through an integer
// pointer.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void ExpectSameEstimate(const Estimate& a, const Estimate& b,
                        const char* what) {
  EXPECT_EQ(Bits(a.mean), Bits(b.mean)) << what;
  EXPECT_EQ(Bits(a.sigma), Bits(b.sigma)) << what;
}

// Besides the estimates, the file text each run produces must match, so a loaded run has to write
// out again exactly what it was given. The size check leaves this function on failure, before the
// loop could index past the end of b.forward.
void ExpectSameRun(const MethodResult& a, const MethodResult& b) {
  ExpectSameEstimate(a.transmission, b.transmission, "transmission");
  ExpectSameEstimate(a.reflection, b.reflection, "reflection");
  ASSERT_EQ(a.forward.size(), b.forward.size());
  for (std::size_t k = 0; k < a.forward.size(); ++k) {
    ExpectSameEstimate(a.forward[k], b.forward[k], "forward");
  }
  EXPECT_EQ(a.trackedPerHistory, b.trackedPerHistory);
  EXPECT_EQ(a.biasingFile, b.biasingFile);
}

// Parameters whose windows are not the inverse importances, so that a
// loaded file that took the ratio instead would show.
BiasingParameters Parameters() {
  BiasingParameters parameters;
  parameters.importanceRatio = 1.7;
  parameters.survivalFactor = 2.5;
  return parameters;
}

TEST(BiasingFiles, ALoadedRunPlaysTheSavedGame) {
  const Problem problem{Model::kSlab3d, 4.0, 6, 0.7};
  for (const Method method : {Method::kImportance, Method::kWeightWindow}) {
    SCOPED_TRACE(MethodName(method));
    const MethodResult saved =
        RunMethod(problem, Parameters(), method, kHistories, kSeed);
    ASSERT_FALSE(saved.biasingFile.empty());
    // The text goes from the saved result straight into the reader, with no file on disk.
    std::istringstream file(saved.biasingFile);
    GivenBiasing given;
    if (method == Method::kImportance) {
      given.importances = ReadImportances(file, problem.layers);
    } else {
      given.windows = ReadWindows(file, problem.layers);
    }
    // Other parameters for the loaded run: the file's values hold.
    BiasingParameters other = Parameters();
    // A run that rebuilt its importances from the ratio would use 3.0 here instead of the saved
    // run's 1.7, and its results would no longer match.
    other.importanceRatio = 3.0;
    const MethodResult loaded =
        RunMethod(problem, other, method, kHistories, kSeed, {}, given);
    ExpectSameRun(saved, loaded);
  }
}

TEST(BiasingFiles, AnalogHasNoFile) {
  const Problem problem{Model::kRod, 2.0, 2, 0.5};
  EXPECT_EQ(
      RunMethod(problem, Parameters(), Method::kAnalog, 10, kSeed).biasingFile,
      "");
}

TEST(BiasingFiles, ReadsOneValuePerRegionInAnyOrder) {
  // The result is ordered by position, not by line: World 0 in front, the shield cells by number,
  // then World 1 behind. These lines therefore read back as 1, 2, 4, 4. The closing line carries
  // the number of cell lines before it.
  std::istringstream importances(
      "qngeombias-importances 2\n"
      "Shield 1 4\nWorld 1 4\nShield 0 2\nWorld 0 1\nend 4\n");
  EXPECT_EQ(ReadImportances(importances, 2), (std::vector<double>{1, 2, 4, 4}));
  // Each pair becomes a map entry, with the number before the colon as its key. A key of 1.0000001
  // is just enough to cover the beam's 1 MeV; the refusal cases below reject a lone key of 1.
  std::istringstream windows(
      "qngeombias-weight-windows 2\n"
      "World 0 inf:1\nShield 0 0.5:9 2:0.5\nWorld 1 1.0000001:0.25\nend 3\n");
  const std::vector<std::map<double, double>> expected = {
      {{kInf, 1}}, {{0.5, 9}, {2, 0.5}}, {{1.0000001, 0.25}}};
  EXPECT_EQ(ReadWindows(windows, 1), expected);
}

TEST(BiasingFiles, FilesThatDoNotFitTheShieldAreRefused) {
  const std::string importances = "qngeombias-importances 2\n";
  const std::string windows = "qngeombias-weight-windows 2\n";
  // A complete set of cells for one layer, which several cases extend with one line too many.
  const std::string three = "World 0 1\nShield 0 2\nWorld 1 2\n";
  // One file text with the whole message expected for it. The flag picks the reader, and layers is
  // the shield of the current run, 1 unless a case overrides it.
  struct Case {
    bool windows;
    std::string text;
    std::string fault;
    int layers = 1;
  };
  // A file that is complete for another number of layers is refused by its layer count, whereas
  // one with gaps has its missing cells named. In the 7-layer case seven cells are missing, so
  // five are listed and "2 more" stands for Shield 6 and World 1.
  const Case cases[] = {
      {false, "", "Line 1: no header; expected \"qngeombias-importances 2\""},
      {false, windows + three + "end 3\n",
       "Line 1: a file of weight windows; expected "
       "\"qngeombias-importances 2\""},
      {false, importances + three + "Shield 1 4\nend 4\n",
       "the file is for a shield of 2 layers, against 1 in this run "
       "(--layers)"},
      {false, importances + "World 0 1\nShield 0 2\nend 2\n",
       "no importance for World 1"},
      // Saved for 5 layers, loaded into 15: the counts, not a missing cell.
      {false,
       importances + "World 0 1\nShield 0 1\nShield 1 1\nShield 2 1\n" +
           "Shield 3 1\nShield 4 1\nWorld 1 1\nend 7\n",
       "the file is for a shield of 5 layers, against 15 in this run "
       "(--layers)",
       15},
      {false, importances + "World 0 1\nShield 0 1\nShield 2 1\nend 3\n",
       "no importance for Shield 1, Shield 3 and World 1", 4},
      {false, importances + three + "Shield 2 4\nend 4\n",
       "Shield 2 is no cell of this shield (World 0 before it, Shield 0, "
       "World 1 behind it)"},
      {false, importances + "World 0 1\nShield 0 0\nWorld 1 2\nend 3\n",
       "the importance of Shield 0 is 0, and the importance method needs "
       "positive ones"},
      {false, importances + three + "Lead 0 1\n",
       "Line 5: no volume named \"Lead\" in the store's world"},
      {true, windows + "World 0 inf:1\nShield 0 1:0.5\nWorld 1 inf:1\nend 3\n",
       "the window of Shield 0 has no band for the beam's energy (1 MeV)"},
      {true, windows + "World 0 inf:1\nShield 0\nWorld 1 inf:1\nend 3\n",
       "the window of Shield 0 has no band for the beam's energy (1 MeV)"},
      {true, windows + "World 0 inf:1\nWorld 1 inf:1\nend 2\n",
       "no window for Shield 0"},
      // Every missing cell is found before a value is taken; five are named.
      {true, windows + "World 0 inf:1\nShield 3 1:0.5\nend 2\n",
       "no window for Shield 0, Shield 1, Shield 2, Shield 4, Shield 5 and 2 "
       "more",
       7},
      {true, windows + "World 0 inf:1\nShield 0 2:1\nShield 7 2:1\nend 3\n",
       "Shield 7 is no cell of this shield (World 0 before it, Shield 0, "
       "World 1 behind it)"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    try {
      if (c.windows) {
        ReadWindows(in, c.layers);
      } else {
        ReadImportances(in, c.layers);
      }
      // Reached only when the reader returned without throwing, which would otherwise let a bad
      // file pass unnoticed.
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.fault) << c.text;
    }
  }
}

TEST(BiasingFiles, LoadingNamesTheFileAndWhatItIs) {
  // File names are appended without a separator, so the path has to end in one. The directory
  // itself also serves below as a path that is no regular file.
  const std::string directory = testing::TempDir();
  const std::string importances = directory + "slab-importances.txt";
  const std::string windows = directory + "slab-windows.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything loads it.
  std::ofstream(importances)
      << "qngeombias-importances 2\nWorld 0 1\nShield 0 2\nWorld 1 2\nend 3\n";
  std::ofstream(windows) << "qngeombias-weight-windows 2\nWorld 0 inf:1\n"
                            "Shield 0 inf:1\nWorld 1 inf:1\nend 3\n";
  struct Case {
    bool windows;
    std::string path;
    std::string message;
  };
  // Loading puts the kind and the path in front of the reader's message. For a file of the other
  // kind it also adds the option that does read it, which the stream readers leave out.
  const Case cases[] = {
      {true, "/nonexistent/windows.txt",
       "cannot load windows from /nonexistent/windows.txt: No such file or "
       "directory"},
      {false, directory,
       "cannot load importances from " + directory + ": it is a directory"},
      {true, importances,
       "cannot load windows from " + importances +
           ": Line 1: a file of importances; expected "
           "\"qngeombias-weight-windows 2\" (--load-importances reads it)"},
      {false, windows,
       "cannot load importances from " + windows +
           ": Line 1: a file of weight windows; expected "
           "\"qngeombias-importances 2\" (--load-windows reads it)"},
  };
  for (const Case& c : cases) {
    try {
      if (c.windows) {
        LoadWindows(c.path, 1);
      } else {
        LoadImportances(c.path, 1);
      }
      ADD_FAILURE() << "taken: " << c.path;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // The files of the right kind load.
  EXPECT_EQ(LoadImportances(importances, 1), (std::vector<double>{1, 2, 2}));
  // One layer has three cells, the shield cell and the world on either side.
  EXPECT_EQ(LoadWindows(windows, 1).size(), 3u);
  // A failed EXPECT does not end the test, so the files are removed even after a mismatch above.
  std::remove(importances.c_str());
  std::remove(windows.c_str());
}

}  // namespace
}  // namespace slabshield
