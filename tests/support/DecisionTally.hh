#ifndef QNTEST_DECISIONTALLY_HH
#define QNTEST_DECISIONTALLY_HH

#include "QnNsplit_Weight.hh"

namespace qntest {

// The means, over many decisions, of the number of copies and of the total
// weight n * w that they carry, with the standard errors of both means
// (Welford's sums, which stay exact for outcomes that never vary).
class DecisionTally {
 public:
  void Add(const QnNsplit_Weight& nw);

  long Count() const { return fCount; }
  double MeanCopies() const { return fCopies.mean; }
  double CopiesError() const { return fCopies.Error(fCount); }
  double MeanWeight() const { return fWeight.mean; }
  double WeightError() const { return fWeight.Error(fCount); }

 private:
  struct Moments {
    double mean = 0;
    double squares = 0;  // sum of squared deviations from the mean
    void Add(double x, long count);
    double Error(long count) const;
  };

  long fCount = 0;
  Moments fCopies;
  Moments fWeight;
};

}  // namespace qntest

#endif
