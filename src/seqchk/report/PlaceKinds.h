// Damaged places that are alike: the same counts and, where a period is
// given, the same offset modulo it. The diagnosis follows a few kinds at a
// time, in a fixed amount of memory however many places there are; a kind
// that holds more than half of the places so far is never the one let go
// for a new kind.
#ifndef SEQCHK_SEQCHK_REPORT_PLACEKINDS_H
#define SEQCHK_SEQCHK_REPORT_PLACEKINDS_H

#include "seqchk/contract/Check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace Seqchk {

class TPlaceKinds {
public:
  struct TKind {
    TPlace Counts; // with Offset the places' offset modulo the period
    std::uint64_t Places = 0;
    std::uint64_t Damaged = 0;
    std::uint64_t First = 0; // the offsets of its first and last places
    std::uint64_t Last = 0;
    std::uint64_t Step = 0; // how far apart: what all the gaps are made of
  };

  // Period 0: the offsets do not tell kinds apart.
  explicit TPlaceKinds(std::uint64_t Period) noexcept : FPeriod(Period) {}

  void Add(const TPlace &Place, std::uint64_t Damaged) noexcept {
    TPlace Counts = Place;
    Counts.Offset = FPeriod > 0 ? Place.Offset % FPeriod : 0;
    TKind *Kind = nullptr;
    for (std::size_t I = 0; I < FFollowed && !Kind; ++I)
      if (Alike(FKinds[I].Counts, Counts))
        Kind = &FKinds[I];
    if (!Kind) {
      // A new kind takes the place of the one with the fewest places.
      if (FFollowed < FKinds.size())
        Kind = &FKinds[FFollowed++];
      else
        for (TKind &Other : FKinds)
          if (!Kind || Other.Places < Kind->Places)
            Kind = &Other;
      *Kind = TKind{Counts, 0, 0, Place.Offset, Place.Offset, 0};
    }
    if (Kind->Places > 0)
      Kind->Step = std::gcd(Kind->Step, Place.Offset - Kind->Last);
    Kind->Last = Place.Offset;
    ++Kind->Places;
    Kind->Damaged = SaturatingAdd(Kind->Damaged, Damaged);
  }

  // The kind with the most places (the first followed on a tie), if any.
  const TKind *Most() const noexcept {
    const TKind *Best = nullptr;
    for (std::size_t I = 0; I < FFollowed; ++I)
      if (!Best || FKinds[I].Places > Best->Places)
        Best = &FKinds[I];
    return Best;
  }

private:
  static bool Alike(const TPlace &A, const TPlace &B) noexcept {
    return A.Offset == B.Offset && A.Changed == B.Changed && A.Bits == B.Bits &&
           A.Missing == B.Missing && A.Extra == B.Extra;
  }

  std::uint64_t FPeriod;
  std::array<TKind, 8> FKinds{};
  std::size_t FFollowed = 0;
};

} // namespace Seqchk

#endif
