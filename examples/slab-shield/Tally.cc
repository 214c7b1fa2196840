#include "Tally.hh"

#include <stdexcept>

#include "Bytes.hh"

namespace slabshield {

Tally::Tally(int layers)
    : fCrossed(static_cast<std::size_t>(layers) + 1, 0.0),
      fIsCrossed(static_cast<std::size_t>(layers) + 1, 0),
      fForward(static_cast<std::size_t>(layers) + 1) {
  fCrossedBoundaries.reserve(static_cast<std::size_t>(layers) + 1);
}

void Tally::CrossForward(int boundary, double w) {
  if (!fIsCrossed[boundary]) {
    fIsCrossed[boundary] = 1;
    fCrossedBoundaries.push_back(boundary);
  }
  fCrossed[boundary] += w;
}

void Tally::EndHistory() {
  ++fHistories;
  fTransmission.Add(fTransmitted);
  fReflection.Add(fReflected);
  fAbsorption.Add(fAbsorbed);
  fBalance.Record(fSource, {1, fTransmitted + fReflected + fAbsorbed});
  fSource = 0.0;
  fTransmitted = 0.0;
  fReflected = 0.0;
  fAbsorbed = 0.0;
  for (int boundary : fCrossedBoundaries) {
    fForward[boundary].Add(fCrossed[boundary]);
    fCrossed[boundary] = 0.0;
    fIsCrossed[boundary] = 0;
  }
  fCrossedBoundaries.clear();
}

void Tally::Merge(const Tally& other) {
  if (other.fForward.size() != fForward.size()) {
    throw std::logic_error("tallies of other layers merged");
  }
  fHistories += other.fHistories;
  fTracked += other.fTracked;
  fTransmission.Merge(other.fTransmission);
  fReflection.Merge(other.fReflection);
  fAbsorption.Merge(other.fAbsorption);
  fBalance.Merge(other.fBalance);
  for (std::size_t k = 0; k < fForward.size(); ++k) {
    fForward[k].Merge(other.fForward[k]);
  }
}

void Tally::Write(qnexample::ByteWriter& out) const {
  out.Put(static_cast<std::uint64_t>(fForward.size()));
  out.Put(fHistories);
  out.Put(fTracked);
  fTransmission.Write(out);
  fReflection.Write(out);
  fAbsorption.Write(out);
  WriteAuditSums(out, fBalance);
  for (const Accumulator& boundary : fForward) boundary.Write(out);
}

void Tally::Read(qnexample::ByteReader& in) {
  if (in.Get<std::uint64_t>() != fForward.size()) {
    throw std::runtime_error("a rank's tally has other layers");
  }
  fHistories = in.Get<std::int64_t>();
  fTracked = in.Get<std::int64_t>();
  fTransmission.Read(in);
  fReflection.Read(in);
  fAbsorption.Read(in);
  fBalance = ReadAuditSums(in);
  for (Accumulator& boundary : fForward) boundary.Read(in);
}

}  // namespace slabshield
