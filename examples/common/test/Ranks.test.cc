/*
 * Exercises Ranks as a single process and the byte records that ByteWriter makes and ByteReader
 * reads back. With one rank, Gather and Broadcast hand back the caller's own bytes, and Agree and
 * Together depend on that rank's result alone. Values must be read in the order and with the types
 * in which they were written.
 */
#include "Ranks.hh"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bytes.hh"

namespace {

using qnexample::ByteReader;
using qnexample::ByteWriter;
using qnexample::Ranks;

// A program started without mpirun is one rank, whether or not it was
// built with Open MPI.
class OneRank : public ::testing::Test {
 protected:
  // Laid out as main receives them: one writable name, then the null pointer that ends argv.
  int argc = 1;
  char name[8] = "program";
  char* args[2] = {name, nullptr};
  char** argv = args;
};

TEST_F(OneRank, AgreesWithItself) {
  Ranks ranks(argc, argv);
  EXPECT_EQ(ranks.Rank(), 0);
  EXPECT_EQ(ranks.Size(), 1);
  EXPECT_TRUE(ranks.IsRoot());
  std::vector<std::string> failures;
  // An empty text means that the step went well; any other text is the failure, listed under its
  // rank.
  EXPECT_TRUE(ranks.Agree("", failures));
  EXPECT_TRUE(failures.empty());
  EXPECT_FALSE(ranks.Agree("the file is gone", failures));
  EXPECT_EQ(failures, std::vector<std::string>{"rank 0: the file is gone"});
  EXPECT_EQ(ranks.Gather("bytes"), std::vector<std::string>{"bytes"});
  EXPECT_EQ(ranks.Broadcast("windows"), "windows");
}

// A type of its own, since EXPECT_THROW for Special would not accept a plain runtime_error made
// from the same text.
struct Special : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST_F(OneRank, TogetherThrowsTheStepsOwnException) {
  Ranks ranks(argc, argv);
  int steps = 0;
  ranks.Together([&steps] { ++steps; });
  EXPECT_EQ(steps, 1);
  EXPECT_THROW(ranks.Together([] { throw Special("bad arguments"); }), Special);
}

TEST(Bytes, NumbersComeBackBitForBit) {
  const double values[] = {0.0,
                           -0.0,
                           1.0 / 3.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  ByteWriter out;
  for (double v : values) out.Put(v);
  out.Put(std::int64_t{-7});
  out.PutBytes("two words");
  out.Put(long{42});
  ByteReader in(out.Bytes());
  for (double v : values) {
    const double got = in.Get<double>();
    // Compares bytes, because == would take -0.0 for 0.0 and would find NaN unequal to itself.
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
  }
  EXPECT_EQ(in.Get<std::int64_t>(), -7);
  EXPECT_EQ(in.GetBytes(), "two words");
  EXPECT_EQ(in.Get<long>(), 42);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_THROW(in.Get<double>(), std::runtime_error);
}

TEST(Bytes, AShortRecordIsRefused) {
  ByteWriter out;
  out.PutBytes("twelve bytes");
  // Drops the last byte of the text, so that fewer bytes follow than were written.
  const std::string cut = out.Bytes().substr(0, out.Bytes().size() - 1);
  ByteReader in(cut);
  EXPECT_THROW(in.GetBytes(), std::runtime_error);
}

}  // namespace
