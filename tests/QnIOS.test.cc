/*
 * Qncout must start on std::cout's buffer and accept another; the first is put back before the
 * local buffer dies.
 */
#include "QnIOS.hh"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

TEST(QncoutTest, StartsInCoutsBufferAndCanBeRedirected) {
  EXPECT_EQ(Qncout.rdbuf(), std::cout.rdbuf());
  std::stringbuf buffer;
  std::streambuf* const previous = Qncout.rdbuf(&buffer);
  Qncout << "to the host";
  Qncout.rdbuf(previous);
  EXPECT_EQ(buffer.str(), "to the host");
}

}  // namespace
