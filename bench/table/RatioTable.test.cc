/*
 * Checks how qnbench::RatioTable turns Google Benchmark results into ratios, verdicts and Markdown
 * rows. Most tests list a few Result entries, which TableOf writes out as JSON through Document
 * and parses with RatioTable::FromText; Printed then gives the table's text, which is searched for
 * expected rows. The tests of odd or broken input pass handwritten JSON to FromText instead, since
 * Document writes only well-formed entries. No state is shared between tests, so they may run in
 * any order.
 */
#include "RatioTable.hh"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using qnbench::RatioTable;

namespace {

// One entry of Google Benchmark's "benchmarks" array.
struct Result {
  // The trailing parameters have defaults so that a floor needs only a name and a time. Entries
  // that leave out the family all land in family 0, so tests that depend on row order give the
  // families explicitly.
  Result(std::string aName, double aCpuTime, std::string aLabel = "",
         int aFamily = 0, std::string aType = "median", std::string aExtra = "")
      : name(std::move(aName)),
        cpuTime(aCpuTime),
        label(std::move(aLabel)),
        family(aFamily),
        type(std::move(aType)),
        extra(std::move(aExtra)) {}

  std::string name;
  double cpuTime;
  std::string label;
  int family;
  std::string type;   // "median", "mean" or "iteration"
  std::string extra;  // further members, each with a leading comma
  // Not a constructor parameter: a test that needs another unit sets it on the finished entry.
  std::string unit = "ns";
};

// Builds the JSON by plain insertion without escaping, so names and labels must hold no quotes or
// backslashes. The extra text goes in just before the closing brace, which is why it must bring
// its own leading comma.
std::string Document(const std::vector<Result>& runs) {
  std::ostringstream doc;
  doc << R"({"context": {"date": "today", "host_name": "box",)"
      << R"( "cpu_model": "Cpu", "num_cpus": 2, "mhz_per_cpu": 3000,)"
      << R"( "load_avg": [0.5, 1, 1], "compiler": "GNU 12",)"
      << R"( "compiler_flags": "-O2", "library_build_type": "release"},)"
      << R"( "benchmarks": [)";
  // Empty before the first entry and a comma after it, because JSON allows no trailing comma.
  const char* separator = "";
  for (const Result& run : runs) {
    // An aggregate's name carries its statistic, as in "X_median" with the run name "X", while a
    // single run has the same text for both and no aggregate_name. The labels refer to floors by
    // run name.
    const bool iteration = run.type == "iteration";
    doc << separator << R"({"name": ")" << run.name
        << (iteration ? "" : "_" + run.type) << R"(", "run_name": ")"
        << run.name << R"(", "run_type": ")"
        << (iteration ? "iteration" : "aggregate") << '"';
    if (!iteration) doc << R"(, "aggregate_name": ")" << run.type << '"';
    doc << R"(, "family_index": )" << run.family
        << R"(, "per_family_instance_index": 0, "cpu_time": )" << run.cpuTime
        << R"(, "time_unit": ")" << run.unit << R"(", "label": ")" << run.label
        << '"' << run.extra << "}";
    separator = ", ";
  }
  doc << "]}";
  return doc.str();
}

std::string Printed(const RatioTable& table) {
  std::ostringstream out;
  table.Print(out);
  return out.str();
}

// Goes through the text form, so these tests cover the parsing as well as the arithmetic.
RatioTable TableOf(const std::vector<Result>& runs) {
  return RatioTable::FromText(Document(runs));
}

// The bound itself counts as met: 11.5 / 10 = 1.15 passes and 11.6 / 10 = 1.16 does not. NoTarget
// gets a ratio but no verdict, and neither it nor NoFloor enters the count, hence 1 of 2.
TEST(RatioTableTest, FiguresAreDividedByTheirFloorsAndChecked) {
  const RatioTable table = TableOf({
      {"Floor/F", 10.},
      {"AtTheBound", 11.5, "floor=Floor/F max=1.15", 1},
      {"AboveTheBound", 11.6, "floor=Floor/F max=1.15", 2},
      {"NoTarget", 5., "floor=Floor/F", 3},
      {"NoFloor", 7., "", 4},
  });

  const std::string text = Printed(table);
  // Each expected row ends in its newline, so an additional column at the end would make the
  // search fail too.
  for (const char* line : {
           "| Floor/F | 10.00 |\n",
           "| AtTheBound | 11.50 | Floor/F | 10.00 | 1.15 | <= 1.15 | yes |\n",
           "| AboveTheBound | 11.60 | Floor/F | 10.00 | 1.16 | <= 1.15 | NO "
           "|\n",
           "| NoTarget | 5.00 | Floor/F | 10.00 | 0.50 | - | - |\n",
           "| NoFloor | 7.00 | - | - | - | - | - |\n",
           "Targets met: 1 of 2.\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(table.TargetCount(), 2);
  EXPECT_EQ(table.MetCount(), 1);
}

// The ratios come from the counter: 168 / 752 = 0.22 meets 0.25 and 376 / 752 = 0.50 does not. By
// time, Memory/Table would give 9 / 3 = 3 and fail, while Memory/Fat would give 1 / 3, so a mix-up
// of the two measures shows in the rows.
TEST(RatioTableTest, FiguresOfMemoryDivideTheirBytesPerCell) {
  const RatioTable table = TableOf({
      {"Floor/F", 10.},
      {"Memory/Store", 3., "", 1, "median", R"(, "bytes_per_cell": 752)"},
      {"Memory/Table", 9., "floor=Memory/Store max=0.25", 2, "median",
       R"(, "bytes_per_cell": 168)"},
      {"Memory/Fat", 1., "floor=Memory/Store max=0.25", 3, "median",
       R"(, "bytes_per_cell": 376)"},
      {"Memory/Lost", 1., "floor=Memory/Gone max=0.25", 4, "median",
       R"(, "bytes_per_cell": 8)"},
  });

  const std::string text = Printed(table);
  for (const char* line : {
           "| Memory | bytes per cell | Floor | Floor bytes per cell | Ratio | "
           "Target | Met |\n",
           "| Memory/Store | 752.0 | - | - | - | - | - |\n",
           "| Memory/Table | 168.0 | Memory/Store | 752.0 | 0.22 | <= 0.25 | "
           "yes |\n",
           "| Memory/Fat | 376.0 | Memory/Store | 752.0 | 0.50 | <= 0.25 | NO "
           "|\n",
           "| Memory/Lost | 8.0 | Memory/Gone (not measured) | - | - | <= 0.25 "
           "| not checked |\n",
           "Targets met: 1 of 2.\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  // Not among the figures of time.
  EXPECT_EQ(text.find("| Memory/Table | 9.00"), std::string::npos) << text;
  // Memory/Lost names a floor that is not in the results, so its target counts as unchecked and
  // stays out of the "1 of 2".
  EXPECT_EQ(table.UncheckedCount(), 1);
}

// A draw target asks for the exact count, beside any bound on the ratio. TooFew has the same
// passing ratio as Draws, 24 / 20 = 1.20, yet fails with 0.5 draws per call. Uncounted shows that
// a missing counter is not taken for zero draws: it fails where NoDraw, with a counted 0, passes.
TEST(RatioTableTest, DrawTargetsCompareTheCountedDraws) {
  const std::string target = "floor=Floor/E max=1.3 draws=1";
  const RatioTable table = TableOf({
      {"Floor/E", 20.},
      {"Draws", 24., target, 1, "median", R"(, "draws": 1)"},
      {"TooFew", 24., target, 2, "median", R"(, "draws": 0.5)"},
      {"NoDraw", 4., "floor=Floor/E draws=0", 3, "median", R"(, "draws": 0)"},
      {"Uncounted", 4., "floor=Floor/E draws=0", 4},
  });

  const std::string text = Printed(table);
  for (const char* line : {
           "| Draws | 24.00 | Floor/E | 20.00 | 1.20 | <= 1.30, 1 draw | yes "
           "|\n",
           "| TooFew | 24.00 | Floor/E | 20.00 | 1.20 | <= 1.30, 1 draw | NO "
           "(0.500 draws) |\n",
           "| NoDraw | 4.00 | Floor/E | 20.00 | 0.20 | 0 draws | yes |\n",
           "| Uncounted | 4.00 | Floor/E | 20.00 | 0.20 | 0 draws | NO "
           "(draws not counted) |\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(table.MetCount(), 2);
}

// The time of the second floor is subtracted before the division: (12 - 5) / 20 = 0.35 is met and
// (12.2 - 5) / 20 = 0.36 is not. The row still prints the full time, 12.00, and names the
// subtraction in the floor's column.
TEST(RatioTableTest, AFloorBesideTheWorkIsTakenOffTheFigure) {
  const RatioTable table = TableOf({
      {"Floor/Search", 20.},
      {"Floor/Query", 5., "", 1},
      {"Known", 12., "floor=Floor/Search beside=Floor/Query max=0.35", 2},
      {"Slow", 12.2, "floor=Floor/Search beside=Floor/Query max=0.35", 3},
  });

  const std::string text = Printed(table);
  for (const char* line : {
           "| Known | 12.00 | Floor/Search (figure less Floor/Query) | 20.00 | "
           "0.35 | <= 0.35 | yes |\n",
           "| Slow | 12.20 | Floor/Search (figure less Floor/Query) | 20.00 | "
           "0.36 | <= 0.35 | NO |\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(table.MetCount(), 1);
}

TEST(RatioTableTest, ExcessTargetsCompareTheDifferenceToTheFloor) {
  const RatioTable table = TableOf({
      {"Floor/C", 0.5},
      {"AtTheBound", 2.5, "floor=Floor/C above=2", 1},
      {"AboveTheBound", 2.51, "floor=Floor/C above=2", 2},
      {"BothMet", 0.9, "floor=Floor/C max=2 above=0.5", 3},
      {"RatioMissed", 1.1, "floor=Floor/C max=2 above=0.75", 4},
  });

  const std::string text = Printed(table);
  for (const char* line : {
           "| AtTheBound | 2.50 | Floor/C | 0.50 | 5.00 | <= floor + 2.00 ns "
           "| yes |\n",
           "| AboveTheBound | 2.51 | Floor/C | 0.50 | 5.02 | <= floor + 2.00 "
           "ns | NO |\n",
           "| BothMet | 0.90 | Floor/C | 0.50 | 1.80 | <= 2.00, <= floor + "
           "0.50 ns | yes |\n",
           "| RatioMissed | 1.10 | Floor/C | 0.50 | 2.20 | <= 2.00, <= floor + "
           "0.75 ns | NO |\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(table.TargetCount(), 4);
  EXPECT_EQ(table.MetCount(), 2);
}

// The single runs and the mean carry times far from the medians, so reading the wrong entry would
// change the ratio from 20 / 10 = 2.00.
TEST(RatioTableTest, MediansOfRepeatedRunsAreRead) {
  const std::string text = Printed(TableOf({
      {"Floor/F", 1., "", 0, "iteration"},
      {"Floor/F", 10.},
      {"Floor/F", 99., "", 0, "mean"},
      {"X", 3., "floor=Floor/F", 1, "iteration"},
      {"X", 20., "floor=Floor/F", 1},
  }));
  EXPECT_NE(text.find("median CPU time per call"), std::string::npos);
  EXPECT_NE(text.find("| X | 20.00 | Floor/F | 10.00 | 2.00 |"),
            std::string::npos)
      << text;
}

// With no aggregates in the results the single runs supply the times, and the heading must say so.
TEST(RatioTableTest, SingleRunsAreReadWithoutRepetitions) {
  const std::string text = Printed(TableOf({
      {"Floor/F", 4., "", 0, "iteration"},
      {"X", 6., "floor=Floor/F", 1, "iteration"},
  }));
  EXPECT_NE(text.find("CPU time per call of a single run"), std::string::npos);
  EXPECT_NE(text.find("| X | 6.00 | Floor/F | 4.00 | 1.50 |"),
            std::string::npos)
      << text;
}

// The same 2.5 is read in three units; 2.5 us must print as 2500.00, since bounds such as "above"
// are given in nanoseconds.
TEST(RatioTableTest, TimesAreShownInNanoseconds) {
  const struct {
    const char* unit;
    const char* row;
  } cases[] = {
      {"ns", "| Floor/F | 2.50 |"},
      {"us", "| Floor/F | 2500.00 |"},
      {"ms", "| Floor/F | 2500000.00 |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    Result floor{"Floor/F", 2.5};
    floor.unit = c.unit;
    const std::string text = Printed(TableOf({floor}));
    EXPECT_NE(text.find(c.row), std::string::npos) << text;
  }
}

// The entries arrive with family 2 ahead of family 1, so the expected order can come only from
// family_index, not from the position in the array.
TEST(RatioTableTest, RowsKeepTheOrderOfRegistration) {
  const std::string text = Printed(TableOf({
      {"Floor/F", 1.},
      {"Second", 2., "floor=Floor/F", 2},
      {"First", 3., "floor=Floor/F", 1},
  }));
  EXPECT_LT(text.find("| First |"), text.find("| Second |")) << text;
}

// A search from position 0 that returns 0 means the text starts with this block. The two spaces
// before each newline are Markdown's hard line break, and the load average shown is the first of
// the three.
TEST(RatioTableTest, PrintsTheMachine) {
  const std::string text = Printed(TableOf({{"Floor/F", 1.}}));
  EXPECT_EQ(text.rfind("Run: today on box  \n"
                       "CPU: Cpu, 2 CPUs at 3000 MHz, load average 0.50  \n"
                       "Compiler: GNU 12, -O2  \n"
                       "Google Benchmark library build: release  \n",
                       0),
            0u)
      << text;
}

// A filtered run holds some figures without their floors: the table shows
// every row it can, and names each missing floor once.
TEST(RatioTableTest, FiguresWhoseFloorIsMissingKeepTheirRows) {
  // Unmeasured and QueryGone have bounds that cannot be checked, which makes two unchecked
  // targets; AlsoGone has no bound and is not counted. QueryGone has its main floor but lacks the
  // one to subtract, which also leaves it without a ratio.
  const RatioTable table = TableOf({
      {"Floor/Here", 10.},
      {"Measured", 11., "floor=Floor/Here max=1.15", 1},
      {"Unmeasured", 12., "floor=Floor/Gone max=1.15", 2},
      {"AlsoGone", 13., "floor=Floor/Gone", 3},
      {"QueryGone", 5., "floor=Floor/Here beside=Floor/Query max=0.35", 4},
  });

  const std::string text = Printed(table);
  for (const char* line : {
           "| Measured | 11.00 | Floor/Here | 10.00 | 1.10 | <= 1.15 | yes |\n",
           "| Unmeasured | 12.00 | Floor/Gone (not measured) | - | - | <= 1.15 "
           "| not checked |\n",
           "| AlsoGone | 13.00 | Floor/Gone (not measured) | - | - | - | - |\n",
           "| QueryGone | 5.00 | Floor/Here less Floor/Query (not measured) | "
           "- "
           "| - | <= 0.35 | not checked |\n",
           "\nTargets met: 1 of 1.\nFloors not among the results (a filtered "
           "run?), so their figures have no ratio and 2 targets are not "
           "checked:\n- Floor/Gone\n- Floor/Query\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  EXPECT_EQ(table.TargetCount(), 1);
  EXPECT_EQ(table.MetCount(), 1);
  EXPECT_EQ(table.UncheckedCount(), 2);
  // Two figures name Floor/Gone, yet it is listed once, at the place of the first figure that
  // names it.
  EXPECT_EQ(table.MissingFloors(),
            (std::vector<std::string>{"Floor/Gone", "Floor/Query"}));
  // With every named floor present, the closing note must not appear at all.
  EXPECT_EQ(Printed(TableOf({{"Floor/Here", 10.}})).find("not among"),
            std::string::npos);
}

// Members that are missing or of another kind read as absent: the machine's
// fields as "?", a time as 0, a label as no target, a count as uncounted.
TEST(RatioTableTest, MembersOfAnotherKindReadAsAbsent) {
  // The CPU count is a string here and so reads as 0 rather than 2. The last two array entries are
  // not objects and must be passed over without an error.
  const std::string json =
      R"({"context": {"date": 7, "host_name": ["box"], "num_cpus": "2",)"
      R"( "load_avg": "high"},)"
      R"( "benchmarks": [{"name": "Floor/F", "run_type": "iteration",)"
      R"( "cpu_time": "fast", "family_index": 0},)"
      R"( {"name": "X", "run_type": "iteration", "cpu_time": 2,)"
      R"( "label": 3, "draws": "one", "family_index": 1}, 42, "text"]})";
  const std::string text = Printed(RatioTable::FromText(json));
  for (const char* line : {
           "Run: ? on ?  \nCPU: ?, 0 CPUs at 0 MHz, load average ?  \n",
           "| Floor/F | 0.00 |\n",
           "| X | 2.00 | - | - | - | - | - |\n",
           "Targets met: 0 of 0.\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

TEST(RatioTableTest, NamesAreReadWithTheirEscapes) {
  const std::string text = Printed(RatioTable::FromText(
      R"({"benchmarks": [{"name": "Floor/\u00e9t\u00e9 \"1\"",)"
      R"( "run_type": "iteration", "cpu_time": 1}]})"));
  EXPECT_NE(text.find("| Floor/\xC3\xA9t\xC3\xA9 \"1\" | 1.00 |"),
            std::string::npos)
      << text;
}

// Google Benchmark writes NaN and Infinity, which JSON does not know: read
// as absent outside strings, kept inside them.
TEST(RatioTableTest, NonFiniteLiteralsReadAsAbsent) {
  // The escaped quotes around Infinity in the name test that the end of a string is found
  // correctly: taking \" for the closing quote would treat that word as a literal. The signed
  // forms and the one nested in an array must be handled too.
  const std::string text = Printed(RatioTable::FromText(
      R"({"benchmarks": [{"name": "Floor/NaN \"Infinity\"",)"
      R"( "run_type": "iteration", "cpu_time": 2, "cv": NaN},)"
      R"( {"name": "X", "run_type": "iteration", "cpu_time": Infinity,)"
      R"( "draws": -NaN, "x": [-Infinity], "family_index": 1}]})"));
  for (const char* line : {
           "| Floor/NaN \"Infinity\" | 2.00 |\n",
           "| X | 0.00 | - | - | - | - | - |\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
}

// The first three cases are valid JSON without a list of benchmarks; the others are not JSON.
// Columns count from 1, so "[1, 2" fails at column 6, just past its five characters. The wording
// after "not JSON: " is the parser's own, so a change in the JSON library's messages can break
// these cases.
TEST(RatioTableTest, RefusesResultsItCannotRead) {
  const struct {
    std::string json;
    const char* message;  // the start of it
  } cases[] = {
      {"{}", "no benchmarks"},
      {"[]", "no benchmarks"},
      {R"({"benchmarks": {}})", "no benchmarks"},
      {"",
       "not JSON: [json.exception.parse_error.101] parse error at line "
       "1, column 1"},
      {"[1, 2",
       "not JSON: [json.exception.parse_error.101] parse error at "
       "line 1, column 6"},
      {R"({"benchmarks": []} x)",
       "not JSON: [json.exception.parse_error.101] parse error at line 1, "
       "column 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      RatioTable::FromText(c.json);
      // Reached only when nothing was thrown; without it, accepted input would pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

}  // namespace
