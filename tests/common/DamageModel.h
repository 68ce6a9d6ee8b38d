// The damaged places of an input by their plainest definition, to check
// the real tracker against: brute force over every end offset and every
// phase (found by a plain search of the master for the input's 32 bytes),
// and over every spot for a missing or extra run.
#ifndef SEQCHK_TESTS_DAMAGEMODEL_H
#define SEQCHK_TESTS_DAMAGEMODEL_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Seqchk::Testing {

struct TModelPlace {
  std::uint64_t Offset = 0, Changed = 0, Bits = 0, Missing = 0, Extra = 0;
  bool operator==(const TModelPlace &) const = default;
};

inline std::string Describe(const TModelPlace &P) {
  return "at " + std::to_string(P.Offset) + ": " + std::to_string(P.Changed) +
         " changed (" + std::to_string(P.Bits) + " bits), " +
         std::to_string(P.Missing) + " missing, " + std::to_string(P.Extra) +
         " extra";
}

// A place longer than this has its missing or extra run at its end.
inline constexpr std::uint64_t NoHeadLimit = UINT64_MAX;

// The smallest edit that makes input bytes O .. O + I from stream bytes
// P .. P + E, by the plain dynamic program over every pair of prefixes:
// the fewest edits (each one changed, missing or extra byte), then the
// fewest missing plus extra, then the fewest changed bits. None when it
// takes more than MaxEdits edits. (Only the pairs within MaxEdits of the
// diagonal are worked out: no edit of so few edits leaves them.)
template <class TX, class TSt>
std::optional<TModelPlace> SmallestEdit(std::int64_t O, std::int64_t I,
                                        std::int64_t E, std::int64_t P, TX X,
                                        TSt St, std::int64_t MaxEdits = 256) {
  struct TCost {
    std::int64_t Edits = 0, Indels = 0, Bits = 0, Missing = 0;
    auto Key() const { return std::tuple(Edits, Indels, Bits); }
  };
  const auto Bits = [](unsigned D) {
    std::int64_t B = 0;
    for (; D; D &= D - 1)
      ++B;
    return B;
  };
  if ((E > I ? E - I : I - E) > MaxEdits)
    return std::nullopt;
  const TCost Far{MaxEdits + 1, 0, 0, 0};
  const auto Cols = static_cast<std::size_t>(E + 1);
  std::vector<TCost> Row(Cols, Far), Next(Cols, Far);
  Row[0] = {};
  for (std::int64_t J = 1; J <= std::min(E, MaxEdits); ++J)
    Row[static_cast<std::size_t>(J)] = {J, J, 0, J};
  for (std::int64_t A = 1; A <= I; ++A) {
    Next[0] = A <= MaxEdits ? TCost{A, A, 0, 0} : Far;
    for (std::int64_t J = std::max<std::int64_t>(1, A - MaxEdits);
         J <= std::min(E, A + MaxEdits); ++J) {
      const auto At = static_cast<std::size_t>(J);
      TCost Extra = Row[At], Missing = Next[At - 1], Same = Row[At - 1];
      ++Extra.Edits, ++Extra.Indels;
      ++Missing.Edits, ++Missing.Indels, ++Missing.Missing;
      if (const unsigned D = X(O + A - 1) ^ St(P + J - 1); D != 0) {
        ++Same.Edits;
        Same.Bits += Bits(D);
      }
      TCost Best = Same;
      for (const TCost &C : {Missing, Extra})
        if (C.Key() < Best.Key())
          Best = C;
      Next[At] = Best.Edits > MaxEdits ? Far : Best;
    }
    Row.swap(Next);
    // Left of the next row's band, the row two back is out of reach.
    if (A - MaxEdits >= 1 && A - MaxEdits <= E)
      Next[static_cast<std::size_t>(A - MaxEdits)] = Far;
  }
  const TCost &Best = Row[static_cast<std::size_t>(E)];
  if (Best.Edits > MaxEdits)
    return std::nullopt;
  TModelPlace Place;
  Place.Missing = static_cast<std::uint64_t>(Best.Missing);
  Place.Extra = static_cast<std::uint64_t>(Best.Indels - Best.Missing);
  Place.Changed = static_cast<std::uint64_t>(Best.Edits - Best.Indels);
  Place.Bits = static_cast<std::uint64_t>(Best.Bits);
  return Place;
}

// The place at input offset O of I bytes that stand for E stream bytes
// from position P: its smallest edit, where that has at most 256 edits and
// the place is no longer than HeadLimit; else the missing or extra run
// put where the fewest of the other bytes differ from what they then
// stand for (the earliest such spot), or at the end in a place longer
// than HeadLimit; when E < 0 no byte is compared. X(J) is input byte J, St(Q)
// the stream's byte at position Q.
template <class TX, class TSt>
TModelPlace ModelPlace(std::int64_t O, std::int64_t I, std::int64_t E,
                       std::int64_t P, TX X, TSt St,
                       std::uint64_t HeadLimit = NoHeadLimit) {
  const auto Bits = [](unsigned D) {
    std::uint64_t B = 0;
    for (; D; D &= D - 1)
      ++B;
    return B;
  };
  TModelPlace Place;
  Place.Offset = static_cast<std::uint64_t>(O);
  if (E < 0) {
    Place.Extra = static_cast<std::uint64_t>(I - E);
    return Place;
  }
  if (static_cast<std::uint64_t>(I) <= HeadLimit)
    if (auto Edit = SmallestEdit(O, I, E, P, X, St)) {
      Edit->Offset = Place.Offset;
      return *Edit;
    }
  const std::int64_t Run = E > I ? 0 : I - E; // extra bytes
  const std::int64_t Last = E > I ? I : E;    // spots 0..Last
  std::uint64_t BestC = UINT64_MAX, BestB = 0;
  const bool AtEnd = static_cast<std::uint64_t>(I) > HeadLimit;
  for (std::int64_t Spot = AtEnd ? Last : 0; Spot <= Last; ++Spot) {
    std::uint64_t C = 0, B = 0;
    for (std::int64_t J = 0; J < I; ++J) {
      unsigned D = 0;
      if (J < Spot)
        D = X(O + J) ^ St(P + J);
      else if (J >= Spot + Run)
        D = X(O + J) ^ St(P + J + (E - I));
      C += D != 0;
      B += Bits(D);
    }
    if (C < BestC) {
      BestC = C;
      BestB = B;
    }
  }
  Place.Changed = BestC;
  Place.Bits = BestB;
  if (E > I)
    Place.Missing = static_cast<std::uint64_t>(E - I);
  else
    Place.Extra = static_cast<std::uint64_t>(I - E);
  return Place;
}

// The places of Input, checked from offset Start on with the master at
// phase 0 there.
inline std::vector<TModelPlace>
ModelPlaces(const std::string &Input, const std::string &Master,
            std::size_t Start, std::uint64_t HeadLimit = NoHeadLimit) {
  const auto N = static_cast<std::int64_t>(Master.size());
  const auto T = static_cast<std::int64_t>(Input.size());
  const auto M = [&](std::int64_t I) {
    return static_cast<unsigned char>(
        Master[static_cast<std::size_t>(((I % N) + N) % N)]);
  };
  const auto X = [&](std::int64_t I) {
    return static_cast<unsigned char>(Input[static_cast<std::size_t>(I)]);
  };
  // The master and, after it, as much of it again as a window can reach.
  std::string Cyclic = Master;
  while (Cyclic.size() < Master.size() + 31)
    Cyclic += Master;
  std::vector<TModelPlace> Places;
  std::int64_t Pos = static_cast<std::int64_t>(Start), Phase = 0;
  while (Pos < T) {
    if (X(Pos) == M(Phase)) {
      ++Pos;
      Phase = (Phase + 1) % N;
      continue;
    }
    const std::int64_t O = Pos, P = Phase;
    std::int64_t O2 = T;
    std::vector<std::int64_t> Qs;
    for (std::int64_t Try = O; Try + 32 <= T && Qs.empty(); ++Try) {
      // Every Q whose 32 bytes, around the wrap, equal the input's.
      const auto Needle = Input.begin() + static_cast<std::ptrdiff_t>(Try);
      const std::boyer_moore_horspool_searcher Search(Needle, Needle + 32);
      for (auto At = Cyclic.begin();;) {
        const auto Found = std::search(At, Cyclic.end(), Search);
        if (Found == Cyclic.end() || Found - Cyclic.begin() >= N)
          break;
        Qs.push_back(Found - Cyclic.begin());
        At = Found + 1;
      }
      if (!Qs.empty())
        O2 = Try;
    }
    const std::int64_t I = O2 - O;
    std::int64_t E = I;
    bool First = true;
    for (const std::int64_t Q : Qs) {
      const std::int64_t D = ((Q - P) % N + N) % N;
      // The candidates D + kN around I.
      std::int64_t Best = D;
      for (std::int64_t K = -(I / N) - 2; K <= I / N + 2; ++K) {
        const std::int64_t C = D + K * N;
        const std::int64_t Dc = C > I ? C - I : I - C;
        const std::int64_t Db = Best > I ? Best - I : I - Best;
        if (Dc < Db || (Dc == Db && C < Best))
          Best = C;
      }
      const std::int64_t Dn = Best > I ? Best - I : I - Best;
      const std::int64_t De = E > I ? E - I : I - E;
      if (First || Dn < De || (Dn == De && Best < E))
        E = Best;
      First = false;
    }
    Places.push_back(ModelPlace(O, I, E, P, X, M, HeadLimit));
    Pos = O2;
    Phase = ((P + E) % N + N) % N;
  }
  return Places;
}

} // namespace Seqchk::Testing

#endif
