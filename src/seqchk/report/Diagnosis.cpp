#include "seqchk/report/Diagnosis.h"

namespace Seqchk {

namespace {
constexpr unsigned char Cr = 0x0D, Lf = 0x0A, Xon = 0x11, Xoff = 0x13;
// Fewer bytes than this, over all places, are no evidence of a fault.
constexpr std::uint64_t LeastNamed = 3;
constexpr std::uint64_t LeastPlaces = 3;
constexpr std::uint64_t LeastZeros = 512;
constexpr std::uint64_t LeastOutOfStep = 1000;

// The input's bytes, with each byte that Drop(input byte, next input byte)
// takes out removed, equal the Expected bytes the place stands for; Dropped
// counts them.
template <class TDrop>
bool InputLessDropped(const TPlaceView &V, TDrop Drop, std::uint64_t &Dropped) {
  if (V.Expected < 0)
    return false;
  const auto E = static_cast<std::uint64_t>(V.Expected);
  std::uint64_t K = 0;
  for (std::uint64_t J = 0; J < V.Length; ++J) {
    // The byte after the place, where it was read, counts as next.
    const int Next = J + 1 < V.Kept ? V.Input[J + 1] : -1;
    if (Drop(V.Input[J], Next)) {
      ++Dropped;
      continue;
    }
    if (K == E || V.Input[J] != V.StreamByte(K))
      return false;
    ++K;
  }
  // A place cut short by the end of the input is judged as far as it goes.
  return V.ToTheEnd ? K <= E : K == E;
}

// The Expected bytes the place stands for, with each byte that Drop takes
// out removed, equal the input's bytes.
template <class TDrop>
bool StreamLessDropped(const TPlaceView &V, TDrop Drop,
                       std::uint64_t &Dropped) {
  if (V.Expected < 0)
    return false;
  // A place cut short by the end of the input is judged as far as its
  // bytes go, against as much of the stream as they take.
  const std::uint64_t E =
      V.ToTheEnd ? 2 * V.Length + 1 : static_cast<std::uint64_t>(V.Expected);
  std::uint64_t J = 0;
  for (std::uint64_t K = 0; K < E && !(V.ToTheEnd && J == V.Length); ++K) {
    const unsigned char S = V.StreamByte(K);
    if (Drop(S)) {
      ++Dropped;
      continue;
    }
    if (J == V.Length || V.Input[J] != S)
      return false;
    ++J;
  }
  return J == V.Length;
}

// No byte missing or extra, and each input byte B fits Fits(B, S) with
// the stream's S; Changed counts those that differ.
template <class TFits>
bool EachByte(const TPlaceView &V, TFits Fits, std::uint64_t &Changed) {
  if (V.Expected < 0 || static_cast<std::uint64_t>(V.Expected) != V.Length)
    return false;
  for (std::uint64_t J = 0; J < V.Length; ++J) {
    const unsigned char B = V.Input[J], S = V.StreamByte(J);
    if (!Fits(B, S))
      return false;
    Changed += B != S;
  }
  return true;
}
} // namespace

void TDiagnosis::Place(const TPlace &Place, const TPlaceView &View) {
  if (FPlaces++ == 0) {
    FFirst = Place;
    FFirstLength = View.Length;
  } else if (Place.Changed != FFirst.Changed || Place.Bits != FFirst.Bits ||
             Place.Missing != FFirst.Missing || Place.Extra != FFirst.Extra ||
             (FCount > 0 && Place.Offset % FCount != FFirst.Offset % FCount)) {
    FAlike = false;
  }
  if (!View.Whole) {
    // A place too long to keep whole: its bytes cannot be judged.
    for (TRule &Rule : FRules)
      Rule.Holds = false;
    return;
  }
  // Each rule judges the place and counts the bytes it names; one that
  // has failed a place already is done.
  const auto Judge = [&](int Rule, auto Rules) {
    if (!FRules[Rule].Holds)
      return;
    std::uint64_t Named = 0;
    const bool Fits = Rules(Named);
    FRules[Rule].Judge(Fits, Named);
  };
  const auto Bytewise = [&](int Rule, auto Fits) {
    Judge(Rule, [&](std::uint64_t &N) {
      return Place.Missing == 0 && Place.Extra == 0 && EachByte(View, Fits, N);
    });
  };
  Judge(Added, [&](std::uint64_t &N) {
    return InputLessDropped(
        View, [](unsigned char B, int Next) { return B == Cr && Next == Lf; },
        N);
  });
  Bytewise(AsLf, [](unsigned char B, unsigned char S) {
    return B == S || (B == Lf && S == Cr);
  });
  Bytewise(AsCr, [](unsigned char B, unsigned char S) {
    return B == S || (B == Cr && S == Lf);
  });
  Judge(Lost, [&](std::uint64_t &N) {
    return StreamLessDropped(
        View, [](unsigned char S) { return S == Cr; }, N);
  });
  Judge(Flow, [&](std::uint64_t &N) {
    return StreamLessDropped(
        View, [](unsigned char S) { return S == Xon || S == Xoff; }, N);
  });
  // Every byte of the place, unchanged ones too, is the stream's with its
  // top bit clear.
  Bytewise(Seven,
           [](unsigned char B, unsigned char S) { return B == (S & 0x7F); });
  Bytewise(ZeroBytes,
           [](unsigned char B, unsigned char S) { return B == S || B == 0; });
}

std::vector<THint> TDiagnosis::Hints(std::uint64_t Total) const {
  std::vector<THint> Hints;
  if (FPlaces == 0)
    return Hints;
  const auto ByBytes = [&](int Rule, THint Hint) {
    if (FRules[Rule].Holds && FRules[Rule].Named >= LeastNamed)
      Hints.push_back(Hint);
  };
  ByBytes(Added, THint::CrAdded);
  ByBytes(AsLf, THint::CrAsLf);
  ByBytes(AsCr, THint::LfAsCr);
  ByBytes(Lost, THint::CrLost);
  ByBytes(Flow, THint::XonXoff);
  ByBytes(Seven, THint::SevenBits);

  // The same difference at the same place of every block after the first.
  if (!FKnownMaster && FAlike && FPlaces >= LeastPlaces && FCount > 0) {
    const std::uint64_t Phase = FFirst.Offset % FCount;
    const std::uint64_t Blocks =
        Total > Phase + FCount ? (Total - 1 - Phase) / FCount : 0;
    if (FPlaces == Blocks)
      Hints.push_back(THint::FirstBlock);
  }
  if (FRules[ZeroBytes].Holds && FRules[ZeroBytes].Named >= LeastZeros)
    Hints.push_back(THint::Zeros);

  // One place from the first byte checked to the end: never in step.
  const std::uint64_t FirstChecked = FKnownMaster ? 0 : FCount;
  if (Hints.empty() && FPlaces == 1 && FFirst.Offset == FirstChecked &&
      FFirst.Offset + FFirstLength == Total && FFirstLength >= LeastOutOfStep)
    Hints.push_back(THint::NeverInStep);
  return Hints;
}

} // namespace Seqchk
