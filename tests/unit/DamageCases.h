// What the damage tests share: the tracker run over an input, checked
// for the totals it keeps, and random bytes.
#ifndef SEQCHK_TESTS_UNIT_DAMAGECASES_H
#define SEQCHK_TESTS_UNIT_DAMAGECASES_H

#include "DamageModel.h"
#include "TrackPlaces.h"
#include "seqchk/keep/Tracker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Seqchk::Testing {

// The tracker's places, checked for the totals it keeps as well.
template <class TPieces>
std::vector<TModelPlace>
Track(const std::string &Input, const std::string &Master, std::size_t Start,
      TPieces Pieces, const TTrackerLimits &Limits = {}) {
  std::uint64_t Total = 0;
  const auto Places = TrackPlaces(Input, Master, Start, Pieces, &Total, Limits);
  EXPECT_EQ(Total, Input.size());
  return Places;
}

inline std::vector<TModelPlace> TrackWhole(const std::string &Input,
                                           const std::string &Master) {
  return Track(Input, Master, 0, [] { return std::size_t{1} << 30; });
}

inline std::string RandomBytes(std::mt19937 &Random, std::size_t Size) {
  std::string Bytes(Size, '\0');
  for (char &C : Bytes)
    C = static_cast<char>(Random() & 0xFF);
  return Bytes;
}

} // namespace Seqchk::Testing

#endif
