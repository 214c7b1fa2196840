/*
 * Checks a random engine that computes its deviates from a Philox4x32-10 counter block, so that a
 * seed and a history number alone fix a stream. Each block of four 32-bit words yields two
 * deviates, and the state is the key, the counter and the number of deviates already used from the
 * block. The tests compare draws with known answers and with Random123 itself, then cover seeding,
 * copying, saving and restoring, and the reports on bad input. The last part measures
 * statistically that neighbouring streams are uncorrelated.
 */
#include "QnHistoryEngine.hh"

#include <CLHEP/Random/MTwistEngine.h>
#include <Random123/philox.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RecordingReporter.hh"

using qntest::RecordingReporter;
using qntest::Report;

namespace {

// Origin, code and severity are the same for every error of the engine, so the tests differ only
// in the description. The severity is fatal, yet under a RecordingReporter the engine's call
// returns, and the tests go on to inspect the state left behind.
Report EngineError(const std::string& description) {
  return {"QnHistoryEngine::Error()", "GeomBias0002", QnFatalError,
          description};
}

// The cast has to come before the shift, because shifting a 32-bit value by 32 is undefined.
// Join(1, 2) gives 0x200000001.
std::uint64_t Join(std::uint32_t low, std::uint32_t high) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Random123's published known answers for Philox4x32-10 (its file
// kat_vectors, lines "philox4x32 10"): counter, key, block.
struct KnownAnswer {
  std::array<std::uint32_t, 4> counter;
  std::array<std::uint32_t, 2> key;
  std::array<std::uint32_t, 4> block;
};

constexpr KnownAnswer kKnownAnswers[] = {
    {{0x00000000, 0x00000000, 0x00000000, 0x00000000},
     {0x00000000, 0x00000000},
     {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
    {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
     {0xffffffff, 0xffffffff},
     {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
    {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
     {0xa4093822, 0x299f31d0},
     {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
};

// Builds the eight-element vector that get() accepts: the engine's own identifier, two key words,
// four counter words and the number of deviates used. The identifier is read from a default
// engine's put(), so the tests need not know its value.
std::vector<unsigned long> State(const KnownAnswer& k, unsigned long used) {
  const QnHistoryEngine reference;
  return {reference.put()[0], k.key[0],     k.key[1],     k.counter[0],
          k.counter[1],       k.counter[2], k.counter[3], used};
}

// A block's two deviates, as the engine makes them of its four words.
std::array<double, 2> Deviates(const std::array<std::uint32_t, 4>& block) {
  return {QnHistoryEngine::Deviate(Join(block[0], block[1])),
          QnHistoryEngine::Deviate(Join(block[2], block[3]))};
}

TEST(QnHistoryEngine, DrawsRandom123sKnownAnswers) {
  for (const KnownAnswer& k : kKnownAnswers) {
    QnHistoryEngine engine;
    // Loading the counter directly reaches blocks that SetHistory cannot, since that starts a
    // stream at block 0.
    ASSERT_TRUE(engine.get(State(k, 0)));
    const std::array<double, 2> expected = Deviates(k.block);
    // Exact equality of doubles is right here, as both sides pass the same words through Deviate.
    EXPECT_EQ(engine.flat(), expected[0]);
    EXPECT_EQ(engine.flat(), expected[1]);
  }
}

// Seed s, history h: key (s low, s high), counter (block low, block high,
// h low, h high), so the first known answer is seed 0, history 0.
TEST(QnHistoryEngine, SetHistoryPlacesSeedAndHistoryInKeyAndCounter) {
  const KnownAnswer& zero = kKnownAnswers[0];
  // It starts on another stream, so SetHistory must replace both numbers and not merely rewind.
  QnHistoryEngine engine(7, 9);
  engine.SetHistory(0, 0);
  const std::array<double, 2> expected = Deviates(zero.block);
  EXPECT_EQ(engine.flat(), expected[0]);
  EXPECT_EQ(engine.flat(), expected[1]);

  // These are the key and the upper two counter words of the third known answer, each joined low
  // word first: a4093822 and 299f31d0 become 0x299f31d0a4093822.
  const std::uint64_t seed = 0x299f31d0a4093822;
  const std::uint64_t history = 0x0370734413198a2e;
  engine.SetHistory(seed, history);
  EXPECT_EQ(engine.GetSeed(), seed);
  EXPECT_EQ(engine.GetHistory(), history);
  const std::vector<unsigned long> state = engine.put();
  // The identifier is copied from the state under test, so only the other seven elements are
  // compared. The block words and the used count must be zero for a fresh history.
  const std::vector<unsigned long> expectedState = {
      state[0], 0xa4093822, 0x299f31d0, 0, 0, 0x13198a2e, 0x03707344, 0};
  EXPECT_EQ(state, expectedState);
}

TEST(QnHistoryEngine, StreamIsAPureFunctionOfSeedAndHistory) {
  QnHistoryEngine a(12345, 678);
  std::vector<double> first(50);
  a.flatArray(50, first.data());
  QnHistoryEngine b(1, 1);
  // Seven draws stop in the middle of the fourth block, so SetHistory must also drop the deviate
  // left over there.
  for (int i = 0; i < 7; ++i) b.flat();
  b.SetHistory(12345, 678);
  for (double u : first) EXPECT_EQ(b.flat(), u);
}

// The upper 53 bits of the word, and nothing else, make the deviate; the
// ends of the range stay strictly inside (0, 1).
TEST(QnHistoryEngine, DeviateHas53BitsStrictlyInsideZeroOne) {
  // The words sit around the edges of the 11 discarded bits: 0x7ff is the largest whose upper 53
  // bits are zero, and 0x800 is the smallest where they are one.
  constexpr std::uint64_t kWords[] = {0,
                                      1,
                                      0x7ff,
                                      0x800,
                                      0x1000,
                                      0x8000000000000000,
                                      0xfffffffffffff7ff,
                                      0xfffffffffffff800,
                                      0xffffffffffffffff,
                                      0x123456789abcdef0};
  for (std::uint64_t word : kWords) {
    const double u = QnHistoryEngine::Deviate(word);
    EXPECT_GT(u, 0.) << std::hex << word;
    EXPECT_LT(u, 1.) << std::hex << word;
    // Scaling by a power of two is exact, so the floor recovers the upper bits: for 0x1000 it is
    // 2. Any offset that keeps 0 out of the range must therefore stay below one unit of 2^-53.
    EXPECT_EQ(std::floor(u * 0x1p53), static_cast<double>(word >> 11))
        << std::hex << word;
    // Filling the 11 low bits with ones must not change the result.
    EXPECT_EQ(u, QnHistoryEngine::Deviate(word | 0x7ff)) << std::hex << word;
    // Taking away 0x800 lowers the upper part by one, which must give another deviate. Words whose
    // upper part is zero are skipped, since the subtraction would wrap round.
    if (word >> 11 != 0) {
      EXPECT_NE(u, QnHistoryEngine::Deviate(word - 0x800)) << std::hex << word;
    }
  }
  // This is the largest double below 1, so the top of the range does not round up to 1.
  EXPECT_EQ(QnHistoryEngine::Deviate(~std::uint64_t{0}), 1. - 0x1p-53);
}

// Every one of the 53 bits varies along a stream.
TEST(QnHistoryEngine, StreamFillsAll53Bits) {
  QnHistoryEngine engine(2024, 3);
  std::uint64_t ones = 0;
  std::uint64_t zeros = 0;
  for (int i = 0; i < 1000; ++i) {
    const double u = engine.flat();
    ASSERT_GT(u, 0.);
    ASSERT_LT(u, 1.);
    const auto k = static_cast<std::uint64_t>(u * 0x1p53);
    // Collects the bits that were ever set in ones and those that were ever clear in zeros; a bit
    // stuck at either value would be absent from one of the two.
    ones |= k;
    zeros |= ~k;
  }
  // The mask is needed because ~k also sets the 11 bits above the 53 that carry the deviate.
  const std::uint64_t all = (std::uint64_t{1} << 53) - 1;
  EXPECT_EQ(ones & all, all);
  EXPECT_EQ(zeros & all, all);
}

TEST(QnHistoryEngine, FlatArrayIsSuccessiveFlats) {
  for (int size : {0, 1, 2, 3, 8, 101}) {
    QnHistoryEngine a(99, 5);
    QnHistoryEngine b(99, 5);
    // One draw beforehand makes the array start with the second deviate of a block, so odd and
    // even sizes end at different places within a block.
    a.flat();
    b.flat();
    std::vector<double> array(static_cast<std::size_t>(size));
    a.flatArray(size, array.data());
    for (double u : array) EXPECT_EQ(u, b.flat()) << "size " << size;
    // The next draw shows that flatArray left the engine at the right place; for size 0 it must
    // not have moved at all.
    EXPECT_EQ(a.flat(), b.flat()) << "size " << size;
  }
}

// A place in a stream: key, block and history words, deviates used.
struct StreamStart {
  std::uint32_t key[2];
  std::uint64_t block;
  std::uint64_t history;
  unsigned long used;
};

// Where the engine draws many blocks at once: from the first, across a carry
// into the block's upper word, across the wrap after 2^64 blocks, and from a
// block and deviate that no batch of blocks starts at.
constexpr StreamStart kStreamStarts[] = {
    {{0, 0}, 0, 0, 0},
    {{0xa4093822, 0x299f31d0}, 0xfffffff5, 0x0370734413198a2e, 1},
    {{7, 9}, 0xfffffffffffffff3, 0xffffffffffffffff, 0},
    {{0xffffffff, 1}, 12345, 678, 1},
};

// The stream's deviates made by Random123 block by block.
std::vector<double> Random123Stream(const StreamStart& start, int count) {
  const r123::Philox4x32::key_type key = {{start.key[0], start.key[1]}};
  std::vector<double> deviates;
  // The deviates to be skipped are generated too. For 300 deviates with one used, the loop makes
  // 151 blocks, or 302 deviates; the first is then erased and the surplus last one cut off. The
  // unsigned block number wraps to 0 by itself.
  for (std::uint64_t block = start.block;
       deviates.size() < static_cast<std::size_t>(count) + start.used;
       ++block) {
    const r123::Philox4x32::ctr_type counter = {
        {static_cast<std::uint32_t>(block),
         static_cast<std::uint32_t>(block >> 32),
         static_cast<std::uint32_t>(start.history),
         static_cast<std::uint32_t>(start.history >> 32)}};
    const r123::Philox4x32::ctr_type words = r123::Philox4x32()(counter, key);
    for (double u : Deviates({words[0], words[1], words[2], words[3]})) {
      deviates.push_back(u);
    }
  }
  deviates.erase(deviates.begin(), deviates.begin() + start.used);
  deviates.resize(static_cast<std::size_t>(count));
  return deviates;
}

QnHistoryEngine EngineAt(const StreamStart& start) {
  QnHistoryEngine engine;
  const QnHistoryEngine reference;
  // This is a non-fatal check because ASSERT_TRUE returns without a value and so cannot be used in
  // a function that returns one.
  EXPECT_TRUE(engine.get(std::vector<unsigned long>{
      reference.put()[0], start.key[0], start.key[1],
      static_cast<std::uint32_t>(start.block),
      static_cast<std::uint32_t>(start.block >> 32),
      static_cast<std::uint32_t>(start.history),
      static_cast<std::uint32_t>(start.history >> 32), start.used}));
  return engine;
}

// Every deviate of several batches of blocks, by flat() and by flatArray()
// in pieces of lengths 1, 4, 7 and on past a batch, is Random123's.
TEST(QnHistoryEngine, LongStreamsAreRandom123sBlocksInOrder) {
  constexpr int kCount = 300;
  for (const StreamStart& start : kStreamStarts) {
    const std::vector<double> expected = Random123Stream(start, kCount);
    QnHistoryEngine byFlat = EngineAt(start);
    for (int i = 0; i < kCount; ++i) {
      // The fatal form stops at the first wrong deviate, as those after it would most likely fail
      // as well.
      ASSERT_EQ(byFlat.flat(), expected[static_cast<std::size_t>(i)])
          << "block " << start.block << ", deviate " << i;
    }
    QnHistoryEngine byArray = EngineAt(start);
    std::vector<double> drawn(kCount);
    // The pieces grow by 3 and their sums run 1, 5, 12, 22 and so on up to 287, after which the
    // piece of 43 is cut to the 13 that remain. In the increment, done must advance by the cut
    // piece before piece grows.
    for (int done = 0, piece = 1; done < kCount; done += piece, piece += 3) {
      piece = std::min(piece, kCount - done);
      byArray.flatArray(piece, drawn.data() + done);
    }
    EXPECT_EQ(drawn, expected) << "block " << start.block;
  }
}

TEST(QnHistoryEngine, SeedsAsCLHEPsEnginesTakeThem) {
  QnHistoryEngine engine;
  // A single seed selects history 0.
  engine.setSeed(41, 0);
  EXPECT_EQ(engine.GetSeed(), 41u);
  EXPECT_EQ(engine.GetHistory(), 0u);
  EXPECT_EQ(engine.getSeed(), 41);

  // The first element becomes the seed and the second the history, with a zero to end the list.
  const long seeds[] = {17, 23, 0};
  engine.setSeeds(seeds, -1);
  EXPECT_EQ(engine.GetSeed(), 17u);
  EXPECT_EQ(engine.GetHistory(), 23u);
  // getSeeds() returns the pair in the same zero-terminated form.
  EXPECT_EQ(engine.getSeeds()[0], 17);
  EXPECT_EQ(engine.getSeeds()[1], 23);
  EXPECT_EQ(engine.getSeeds()[2], 0);
  EXPECT_EQ(engine.flat(), QnHistoryEngine(17, 23).flat());

  // The terminating zero stands where the history would be, so a list of one seed gives history 0.
  const long onlySeed[] = {5, 0};
  engine.setSeeds(onlySeed, -1);
  EXPECT_EQ(engine.GetSeed(), 5u);
  EXPECT_EQ(engine.GetHistory(), 0u);
  // A null list is accepted and gives seed 0.
  engine.setSeeds(nullptr, -1);
  EXPECT_EQ(engine.GetSeed(), 0u);
  EXPECT_EQ(engine.name(), "QnHistoryEngine");
}

TEST(QnHistoryEngine, CopyContinuesTheSameStream) {
  QnHistoryEngine engine(3, 4);
  // One draw leaves half a block unused, so a copy must take over the position within the block as
  // well as the seed and history.
  engine.flat();
  QnHistoryEngine copy(engine);
  QnHistoryEngine assigned;
  assigned = engine;
  for (int i = 0; i < 5; ++i) {
    const double u = engine.flat();
    EXPECT_EQ(copy.flat(), u);
    EXPECT_EQ(assigned.flat(), u);
  }
  EXPECT_EQ(copy.getSeeds()[0], 3);
  EXPECT_EQ(copy.getSeeds()[1], 4);
}

// After 0, 1, 2 and 3 draws (within a block, at its end, in the next).
class HistoryEngineState : public ::testing::TestWithParam<int> {};

TEST_P(HistoryEngineState, TextRoundTripContinuesTheStream) {
  // The low and high halves of both numbers differ, so writing or reading them in the wrong order
  // would show.
  QnHistoryEngine engine(0xfedcba9876543210, 0xffffffff00000001);
  for (int i = 0; i < GetParam(); ++i) engine.flat();
  std::stringstream text;
  engine.put(text);
  QnHistoryEngine restored;
  restored.get(text);
  // Reading must leave the stream in a good state; the text is printed if it does not.
  ASSERT_TRUE(text) << text.str();
  EXPECT_EQ(restored.GetSeed(), engine.GetSeed());
  EXPECT_EQ(restored.GetHistory(), engine.GetHistory());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(restored.flat(), engine.flat());
}

TEST_P(HistoryEngineState, VectorRoundTripContinuesTheStream) {
  QnHistoryEngine engine(77, 88);
  for (int i = 0; i < GetParam(); ++i) engine.flat();
  QnHistoryEngine restored;
  ASSERT_TRUE(restored.get(engine.put()));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(restored.flat(), engine.flat());
}

TEST_P(HistoryEngineState, StatusFileRoundTripContinuesTheStream) {
  // The draw count is part of the name, so the instances do not overwrite each other's file when
  // they run side by side.
  const std::string file = ::testing::TempDir() + "qn-history-engine-" +
                           std::to_string(GetParam()) + ".conf";
  QnHistoryEngine engine(5, 6);
  for (int i = 0; i < GetParam(); ++i) engine.flat();
  engine.saveStatus(file.c_str());
  QnHistoryEngine restored;
  restored.restoreStatus(file.c_str());
  // The file is removed before the comparisons, since the restored engine no longer needs it.
  std::remove(file.c_str());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(restored.flat(), engine.flat());
}

INSTANTIATE_TEST_SUITE_P(Draws, HistoryEngineState,
                         ::testing::Values(0, 1, 2, 3));

TEST(QnHistoryEngine, PutWritesTaggedWords) {
  // Four different small words make each position in the text recognisable.
  QnHistoryEngine engine(Join(1, 2), Join(3, 4));
  engine.flat();
  std::ostringstream text;
  engine.put(text);
  // The order is seed low and high, block low and high, history low and high, then the used count.
  // After one draw the block is still 0 and the count is 1. Unlike the vector, the text has no
  // numeric identifier, as the tags do that job.
  EXPECT_EQ(text.str(),
            "QnHistoryEngine-begin 1 2 0 0 3 4 1 QnHistoryEngine-end\n");
  EXPECT_EQ(QnHistoryEngine::beginTag(), "QnHistoryEngine-begin");
}

// This report is for input that does not open with the begin tag; once the tag has been read,
// whatever is wrong after it gives the other one.
const Report kNotAState = EngineError(
    "get() - the input holds no QnHistoryEngine state; the state is "
    "unchanged.");
const Report kDamagedState = EngineError(
    "getState() - the QnHistoryEngine state is damaged or incomplete; the "
    "state is unchanged.");

struct BadText {
  const char* text;
  const Report* report;
};

// After the two inputs without the tag come a missing end tag, a used count of 3 where a block has
// two deviates, a negative word, a word of 2^32 that needs 33 bits, a word with a trailing letter,
// another engine's end tag and a missing word.
const BadText kBadTexts[] = {
    {"", &kNotAState},
    {"MTwistEngine-begin 1 2 3", &kNotAState},
    {"QnHistoryEngine-begin 1 2 0 0 3 4 1", &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 4 3 QnHistoryEngine-end", &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 -4 1 QnHistoryEngine-end",
     &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 4294967296 1 QnHistoryEngine-end",
     &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 4x 1 QnHistoryEngine-end",
     &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 4 1 MTwistEngine-end", &kDamagedState},
    {"QnHistoryEngine-begin 1 2 0 0 3 QnHistoryEngine-end", &kDamagedState},
};

TEST(QnHistoryEngine, DamagedTextIsReportedAndChangesNothing) {
  for (const BadText& bad : kBadTexts) {
    RecordingReporter reporter;
    QnHistoryEngine engine(8, 9);
    // One draw makes the used count nonzero, so a failed read that resets it would be noticed.
    engine.flat();
    const std::vector<unsigned long> before = engine.put();
    std::istringstream in(bad.text);
    engine.get(in);
    EXPECT_TRUE(in.fail()) << bad.text;
    EXPECT_EQ(engine.put(), before) << bad.text;
    // Comparing the whole list demands exactly one report per bad input, not merely that the right
    // one is among them.
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{*bad.report}) << bad.text;
  }
}

TEST(QnHistoryEngine, DamagedVectorIsReportedAndChangesNothing) {
  // Each damaged vector below is this one with a single change, so its identifier stays right and
  // only the named defect can be the cause.
  const std::vector<unsigned long> good = QnHistoryEngine(1, 2).put();
  const Report wrongEngine = EngineError(
      "get() - the state vector is not a QnHistoryEngine's; the state is "
      "unchanged.");
  const Report damaged = EngineError(
      "getState() - the QnHistoryEngine state vector is damaged; the state "
      "is unchanged.");
  std::vector<unsigned long> shorter = good;
  shorter.pop_back();
  std::vector<unsigned long> longer = good;
  longer.push_back(0);
  std::vector<unsigned long> usedThree = good;
  // Element 7 is the used count, and a block has only two deviates.
  usedThree[7] = 3;
  std::vector<unsigned long> wideWord = good;
  // Element 4 is the upper block word; this value is one more than 32 bits can hold.
  wideWord[4] = 0x100000000UL;
  const struct {
    std::vector<unsigned long> state;
    Report report;
  } cases[] = {
      {{}, wrongEngine},    {CLHEP::MTwistEngine(1).put(), wrongEngine},
      {shorter, damaged},   {longer, damaged},
      {usedThree, damaged}, {wideWord, damaged},
  };
  // The other engine's vector also has another length but is reported as foreign, so the
  // identifier is judged before the length.
  for (const auto& c : cases) {
    RecordingReporter reporter;
    QnHistoryEngine engine(8, 9);
    const std::vector<unsigned long> before = engine.put();
    EXPECT_FALSE(engine.get(c.state));
    EXPECT_EQ(engine.put(), before);
    EXPECT_EQ(reporter.Reports(), std::vector<Report>{c.report});
  }
}

TEST(QnHistoryEngine, MissingStatusFileIsReported) {
  RecordingReporter reporter;
  QnHistoryEngine engine(8, 9);
  const std::vector<unsigned long> before = engine.put();
  // The directory does not exist, so the file can be opened neither for reading nor for writing.
  const std::string file = ::testing::TempDir() + "qn-no-such-dir/x.conf";
  engine.restoreStatus(file.c_str());
  engine.saveStatus(file.c_str());
  EXPECT_EQ(engine.put(), before);
  // One report is expected from each call, in the order of the calls.
  EXPECT_EQ(reporter.Reports(),
            (std::vector<Report>{
                EngineError("restoreStatus() - cannot open " + file +
                            "; the state is unchanged."),
                EngineError("saveStatus() - cannot write the state to " + file +
                            ".")}));
}

// Independence of neighbouring streams: the deviates drawn at one place of
// the streams of neighbouring (seed, history) pairs. Over n pairs the
// sample correlation has a standard deviation of 1 / sqrt(n), and the
// chi-square of the pairs in 16 x 16 equal cells has 255 degrees of freedom
// (mean 255, standard deviation sqrt(510)); each must lie within 5 standard
// deviations. The engine's seed is fixed, so the test is deterministic.
struct Neighbours {
  const char* name;
  std::uint64_t seedStep;
  std::uint64_t historyStep;
  int draw;  // the place in each stream, from 0
};

// The steps of 2^32 change only the upper word of the history or seed, while the steps of 1 change
// the lower one, so both halves are shown to matter.
constexpr Neighbours kNeighbours[] = {
    {"next history, first draw", 0, 1, 0},
    {"next history, second draw", 0, 1, 1},
    {"next history, third draw", 0, 1, 2},
    {"history 2^32 on", 0, std::uint64_t{1} << 32, 0},
    {"next seed, same history", 1, 0, 0},
    {"seed 2^32 on", std::uint64_t{1} << 32, 0, 0},
};

class NeighbouringHistories : public ::testing::TestWithParam<Neighbours> {};

// SetHistory restarts the stream on every call, so one engine can serve all pairs and nothing
// carries over between draws.
double DrawAt(QnHistoryEngine& engine, std::uint64_t seed,
              std::uint64_t history, int draw) {
  engine.SetHistory(seed, history);
  for (int i = 0; i < draw; ++i) engine.flat();
  return engine.flat();
}

TEST_P(NeighbouringHistories, AreUncorrelated) {
  const Neighbours& n = GetParam();
  constexpr int kPairs = 100000;
  constexpr int kBins = 16;
  constexpr double kSigmas = 5.;
  constexpr std::uint64_t kSeed = 20261221;
  QnHistoryEngine engine;
  std::vector<long> cells(kBins * kBins, 0);
  double sx = 0., sy = 0., sxx = 0., syy = 0., sxy = 0.;
  for (std::uint64_t i = 0; i < kPairs; ++i) {
    // Pairs of neighbours that share no stream with another pair.
    const std::uint64_t seed = kSeed + 2 * i * n.seedStep;
    // The factor 2 keeps the pairs apart: with a step of 1 they are histories 0 and 1, then 2 and
    // 3, and so on.
    const std::uint64_t history = 2 * i * n.historyStep;
    const double x = DrawAt(engine, seed, history, n.draw);
    const double y =
        DrawAt(engine, seed + n.seedStep, history + n.historyStep, n.draw);
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    // Deviates are strictly below 1, so each factor is at most 15 and the index stays within the
    // 256 cells. For x = 0.5 and y = 0.25 it is 8 * 16 + 4 = 132.
    ++cells[static_cast<int>(x * kBins) * kBins + static_cast<int>(y * kBins)];
  }
  const double count = kPairs;
  // Covariance and variances come from the running sums as the mean of the product less the
  // product of the means.
  const double cov = sxy / count - (sx / count) * (sy / count);
  const double vx = sxx / count - (sx / count) * (sx / count);
  const double vy = syy / count - (sy / count) * (sy / count);
  const double correlation = cov / std::sqrt(vx * vy);
  // With 100000 pairs the limit is about 0.0158 in either direction.
  EXPECT_LT(std::fabs(correlation), kSigmas / std::sqrt(count)) << n.name;

  // Each cell should receive 390.625 pairs on average, enough for the chi-square approximation to
  // hold.
  const double expected = count / (kBins * kBins);
  double chi2 = 0.;
  for (long observed : cells) {
    chi2 += (observed - expected) * (observed - expected) / expected;
  }
  const double dof = kBins * kBins - 1;
  // The limit is about 113 on either side of 255. Testing both sides also catches pairs spread too
  // evenly to be random.
  EXPECT_LT(std::fabs(chi2 - dof), kSigmas * std::sqrt(2. * dof)) << n.name;
}

INSTANTIATE_TEST_SUITE_P(Pairs, NeighbouringHistories,
                         ::testing::ValuesIn(kNeighbours));

}  // namespace
