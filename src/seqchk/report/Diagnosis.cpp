#include "seqchk/report/Diagnosis.h"

namespace Seqchk {

namespace {
// Fewer bytes than this, over the places that bear a mark, are no evidence
// of a fault.
constexpr std::uint64_t LeastNamed = 3;
constexpr std::uint64_t LeastPlaces = 3;
constexpr std::uint64_t LeastSectorBytes = 512;
constexpr std::uint64_t LeastOutOfStep = 1000;

// Part is at least 90 % of Whole.
bool NinetyPercent(std::uint64_t Part, std::uint64_t Whole) noexcept {
  return Part >= Whole - Whole / 10;
}

// How many of the offsets from From up to Total are Offset plus a multiple
// of Step.
std::uint64_t Slots(std::uint64_t Offset, std::uint64_t Step,
                    std::uint64_t From, std::uint64_t Total) noexcept {
  const std::uint64_t Lowest =
      Offset >= From ? From + (Offset - From) % Step
                     : Offset + (From - Offset + Step - 1) / Step * Step;
  return Lowest < Total ? (Total - 1 - Lowest) / Step + 1 : 0;
}
} // namespace

bool TDiagnosis::NearlyAll(std::uint64_t Places,
                           std::uint64_t Damaged) const noexcept {
  // One place of other damage is noise however few places there are, as
  // long as the rest hold nearly all of the damaged bytes.
  return Places > 0 &&
         (NinetyPercent(Places, FPlaces) || Places + 1 == FPlaces) &&
         NinetyPercent(Damaged, FDamaged);
}

void TDiagnosis::Place(const TPlace &Place, const TPlaceView &View) {
  const std::uint64_t Damaged =
      SaturatingAdd(SaturatingAdd(Place.Changed, Place.Missing), Place.Extra);
  if (FPlaces++ == 0) {
    FFirst = Place;
    FFirstLength = View.Length;
  }
  FDamaged = SaturatingAdd(FDamaged, Damaged);
  FBlocks.Add(Place, Damaged);
  FSteps.Add(Place, Damaged);
  FCut = View.ToTheEnd;
  FCutOffset = Place.Offset;
  FCutDamaged = Damaged;
  // A place too long to keep whole is judged on the bytes told as they
  // came.
  const TPlaceMarks Marked =
      View.Whole ? WholeMarks(Place, View) : FStreamed.End(Place, View);
  for (int Mark = 0; Mark < Marks; ++Mark) {
    if (!Marked.Bears[Mark])
      continue;
    TTally &Tally = FTallies[Mark];
    ++Tally.Places;
    Tally.Damaged = SaturatingAdd(Tally.Damaged, Damaged);
    Tally.Length += View.Length;
    Tally.Named += Marked.Named[Mark];
  }
}

std::vector<TFoundHint> TDiagnosis::Hints(std::uint64_t Total) const {
  std::vector<TFoundHint> Hints;
  if (FPlaces == 0)
    return Hints;
  const std::uint64_t FirstChecked = FKnownMaster ? 0 : FCount;
  const std::uint64_t Checked = Total > FirstChecked ? Total - FirstChecked : 0;
  const auto ByMark = [&](TMark Mark, THint Hint, std::uint64_t Least) {
    const TTally &T = FTallies[Mark];
    if (T.Named >= Least && NearlyAll(T.Places, T.Damaged))
      Hints.push_back({Hint, T.Places, FPlaces});
  };
  ByMark(CrAddedMark, THint::CrAdded, LeastNamed);
  ByMark(CrAsLfMark, THint::CrAsLf, LeastNamed);
  ByMark(LfAsCrMark, THint::LfAsCr, LeastNamed);
  ByMark(CrLostMark, THint::CrLost, LeastNamed);
  ByMark(XonXoffMark, THint::XonXoff, LeastNamed);
  // A 7-bit line damages nearly every byte: a few bytes that lost their
  // top bit in otherwise intact data are accidents.
  if (FTallies[SevenBitsMark].Length >= Checked - Checked / 2)
    ByMark(SevenBitsMark, THint::SevenBits, LeastNamed);

  // The same difference at the same place of (nearly) every block after
  // the first.
  if (const TPlaceKinds::TKind *Kind = FBlocks.Most();
      Kind && !FKnownMaster && FCount > 0 && Kind->Places >= LeastPlaces &&
      NearlyAll(Kind->Places, Kind->Damaged) &&
      NinetyPercent(Kind->Places, Slots(Kind->First, FCount, FCount, Total)))
    Hints.push_back({THint::FirstBlock, Kind->Places, FPlaces});

  ByMark(ZerosMark, THint::Zeros, LeastSectorBytes);
  ByMark(OnesMark, THint::Ones, LeastSectorBytes);

  // Places alike and evenly spaced over the whole input, at a step that
  // the count is no multiple of: the input repeats with another period.
  // The last place, cut short by the end, is one of them where it begins
  // one step after the last.
  if (const TPlaceKinds::TKind *Found = FSteps.Most()) {
    TPlaceKinds::TKind Kind = *Found;
    if (FCut && Kind.Step > 0 && FCutOffset == Kind.Last + Kind.Step) {
      ++Kind.Places;
      Kind.Damaged = SaturatingAdd(Kind.Damaged, FCutDamaged);
    }
    if (Kind.Places >= LeastPlaces && Kind.Step > 0 &&
        FCount % Kind.Step != 0 && NearlyAll(Kind.Places, Kind.Damaged) &&
        NinetyPercent(Kind.Places,
                      Slots(Kind.First, Kind.Step, FirstChecked, Total)))
      Hints.push_back(
          {THint::Repeats, Kind.Places, FPlaces, Kind.Step, FCount});
  }

  // One place from the first byte checked to the end: never in step.
  if (Hints.empty() && FPlaces == 1 && FFirst.Offset == FirstChecked &&
      FFirst.Offset + FFirstLength == Total && FFirstLength >= LeastOutOfStep)
    Hints.push_back({THint::NeverInStep, 1, 1});
  return Hints;
}

} // namespace Seqchk
