// Where the input may be back in step on the stream of numbered blocks,
// which has no period: at a position in the blocks round where it was,
// where 32 bytes agree (rule a), or, for a whole block and the next
// number, at the start of the block whose number it reads (rule b).
#include "seqchk/keep/Tracker.h"

#include "BlockIndex.h"
#include "Bytes.h"
#include "Candidates.h"
#include "NumberedIndex.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace Seqchk {

namespace {

// The most a span or a count of bytes may be: E, and a place's counts
// worked out from it, are signed 64-bit numbers.
constexpr auto MostSpan = static_cast<std::uint64_t>(INT64_MAX);

// E = Q - P, for positions no more than MostSpan apart (either may be past
// 2^63, where the blocks after the last one a jump can reach begin).
std::int64_t Span(std::uint64_t Q, std::uint64_t P) noexcept {
  return Q >= P ? static_cast<std::int64_t>(Q - P)
                : -static_cast<std::int64_t>(P - Q);
}

// Either index finds every agreement of 32 bytes; they differ only in
// what they cost.
template <class TIndex> class TNumberedCandidates final : public TCandidates {
public:
  TNumberedCandidates(const Masters::TNumberedStream &Stream,
                      std::unique_ptr<TIndex> Index)
      : FStream(Stream), FCount(Stream.Count()), FMostBlock(MostSpan / FCount),
        FIndex(std::move(Index)) {}

  void Begin(const TOpenPlace &Place) override;
  std::optional<std::uint64_t> Search(const TOpenPlace &Place,
                                      bool AtEnd) override;
  std::int64_t Expected(const TOpenPlace &Place,
                        std::uint64_t Back) const override;
  std::uint64_t Needed() const override {
    const std::uint64_t Reach = FIndex->Reach() + FIndex->Stride();
    return std::min(
        {FNextTest - std::min(FNextTest, Reach), FNextNumber, FBest});
  }
  std::optional<std::uint64_t> LongestRun() const override {
    return std::nullopt;
  }

private:
  void Probe(const TOpenPlace &Place, std::uint64_t Test, std::uint64_t Hash);
  bool NumberAt(const TOpenPlace &Place, std::uint64_t Try, bool AtEnd,
                bool &Wait) const;
  void ReadNumbers(const TOpenPlace &Place, bool AtEnd);
  bool Agrees(const TOpenPlace &Place, std::uint64_t Offset, std::uint64_t Q,
              std::size_t Size) const {
    return FStream.Match(Place.At(Offset), Size, Q) == Size;
  }

  const Masters::TNumberedStream &FStream;
  std::uint64_t FCount;
  // The last block a jump can reach: every k with k x Count < 2^63.
  std::uint64_t FMostBlock;
  std::unique_ptr<TIndex> FIndex;
  std::uint64_t FHighest = 0;     // rule a: positions below this
  std::uint64_t FNextTest = 0;    // rule a: next lookup
  std::uint64_t FNextNumber = 0;  // rule b: next offset to read
  std::uint64_t FBest = NoOffset; // earliest agreement found
  bool FBestByNumber = false;
  // Input of a block that is not round the place.
  std::uint64_t FForeignFrom = 0, FForeignTo = 0;
  // Where the lookups stop: the earliest agreement, or short of such input.
  std::uint64_t FPause = NoOffset;
};

template <class TIndex>
void TNumberedCandidates<TIndex>::Begin(const TOpenPlace &Place) {
  FBest = NoOffset;
  FBestByNumber = false;
  FForeignFrom = FForeignTo = 0;
  const std::uint64_t Block = Place.Position / FCount;
  const std::uint64_t Low = Block > 0 ? (Block - 1) * FCount : 0;
  // Rule a takes positions up to the end of the next block; the windows of
  // those near the end reach past it. (A jump lands below 2^63, so P is
  // below 2^63 plus the bytes read: far from where these would wrap.)
  FHighest = (Block + 2) * FCount;
  // The index of the last place serves again for the same blocks (blocks
  // 0 and 1 share their low end, not their high one).
  if (FIndex->Low() != Low || FIndex->High() != FHighest + WindowSize)
    FIndex->Build(FStream, Low, FHighest + WindowSize);
  const std::size_t Stride = FIndex->Stride();
  FNextTest = (Place.Start + Stride - 1) / Stride * Stride;
  FNextNumber = Place.Start;
}

template <class TIndex>
bool TNumberedCandidates<TIndex>::NumberAt(const TOpenPlace &Place,
                                           std::uint64_t Try, bool AtEnd,
                                           bool &Wait) const {
  // Rule b: the block whose number is read here, through the block and the
  // next number (never fewer than 32 bytes), or to the end of the input.
  const std::uint64_t K = LittleEndian64(Place.At(Try));
  if (K > FMostBlock)
    return false; // no block of the stream: most offsets end here
  const std::uint64_t Q = K * FCount;
  // Back from past 2^63 to one of the first blocks, E or the extra bytes
  // (I - E, I bytes into the place) would not fit in 63 bits: no jump.
  const std::uint64_t In = Try - Place.Start;
  if (Place.Position > Q &&
      Place.Position - Q > MostSpan - std::min(In, MostSpan))
    return false;
  const std::uint64_t Need = std::max<std::uint64_t>(WindowSize, FCount + 8);
  const std::uint64_t Have = Place.End - Try;
  if (Have < Need && !AtEnd) {
    // It may yet hold: wait for the rest.
    Wait = Agrees(Place, Try, Q, static_cast<std::size_t>(Have));
    return false;
  }
  const auto Size = static_cast<std::size_t>(std::min(Need, Have));
  return Size >= WindowSize && Agrees(Place, Try, Q, Size);
}

template <class TIndex>
void TNumberedCandidates<TIndex>::Probe(const TOpenPlace &Place,
                                        std::uint64_t Test, std::uint64_t H) {
  const TIndex &Index = *FIndex;
  const std::uint64_t Lowest = std::max(Place.Start, Place.Base);
  const std::size_t Reach = Index.Reach();
  const auto Check = [&](std::uint64_t Q) {
    if (!Agrees(Place, Test, Q, Index.Width()))
      return;
    // The earliest agreement this window stands for begins at most Reach
    // bytes before it.
    const std::size_t Most = static_cast<std::size_t>(
        std::min<std::uint64_t>({Reach, Test - Lowest, Q - Index.Low()}));
    for (std::size_t J = Most + 1; J-- > 0;) {
      const std::uint64_t Back = Test - J;
      if (Back >= FBest)
        return;
      if (Back + WindowSize <= Place.End && Q - J < FHighest &&
          Agrees(Place, Back, Q - J, WindowSize)) {
        FBest = Back;
        FBestByNumber = false;
        FPause = std::min(FPause, FBest);
        return;
      }
    }
  };
  if constexpr (requires { Index.Distinct(); }) {
    // Input known to be another block's, such as one out of order: it
    // agrees with the blocks round the place in no window of the table.
    if (Test >= FForeignFrom && Test + Index.Width() <= FForeignTo) {
      Index.ForEachEdge(H, Check);
      return;
    }
    Index.ForEach(
        H, Place.At(Test), Check,
        [&](std::uint32_t Offset, std::uint64_t Word) {
          if (!Index.Distinct() || Test < FForeignTo)
            return;
          const std::size_t Size = Index.Foreign(
              Place.At(Test), static_cast<std::size_t>(Place.End - Test),
              Offset, Word);
          if (Size > Index.Width()) {
            FForeignFrom = Test;
            FForeignTo = Test + Size;
            // The lookups stop after this one (Stride > Reach
            // where every offset is indexed), to go on across
            // the block without the table.
            FPause = std::min(FPause, Test + Index.Stride() - Index.Reach());
          }
        });
  } else {
    Index.ForEach(H, Place.At(Test), Check);
  }
}

template <class TIndex>
void TNumberedCandidates<TIndex>::ReadNumbers(const TOpenPlace &Place,
                                              bool AtEnd) {
  // Rule b, offset by offset, up to the earliest agreement found. A block
  // number is below 2^63 / Count: its last byte is at most Top, which
  // most offsets of input out of step are not.
  bool Wait = false;
  const auto Top = static_cast<unsigned char>(FMostBlock >> 56);
  while (FNextNumber < FBest && FNextNumber + WindowSize <= Place.End) {
    const std::uint64_t Limit = std::min(FBest, Place.End - WindowSize + 1);
    if (Top == 0) {
      const unsigned char *From = Place.At(FNextNumber + 7);
      const void *Zero =
          std::memchr(From, 0, static_cast<std::size_t>(Limit - FNextNumber));
      if (!Zero) {
        FNextNumber = Limit;
        break;
      }
      FNextNumber += static_cast<std::uint64_t>(
          static_cast<const unsigned char *>(Zero) - From);
    } else if (Place.At(FNextNumber)[7] > Top) {
      ++FNextNumber;
      continue;
    }
    if (NumberAt(Place, FNextNumber, AtEnd, Wait)) {
      FBest = FNextNumber;
      FBestByNumber = true;
      break;
    }
    if (Wait)
      break;
    ++FNextNumber;
  }
}

template <class TIndex>
std::optional<std::uint64_t>
TNumberedCandidates<TIndex>::Search(const TOpenPlace &Place, bool AtEnd) {
  const TIndex &Index = *FIndex;
  const std::size_t Need = AtEnd ? Index.Width() : WindowSize;
  const auto Probing = [&](std::uint64_t Test, std::uint64_t Hash) {
    Probe(Place, Test, Hash);
  };
  const auto LookingUp = [&] {
    for (;;) {
      FPause = FBest;
      LookUp(Index, Place, FNextTest, Need, FPause, Probing);
      if (FPause == FBest)
        return;
      // Across input known to be a block from outside the place only the
      // edges can hold its windows.
      for (; FNextTest + Index.Width() <= FForeignTo &&
             FNextTest + Need <= Place.End &&
             (FBest == NoOffset || FNextTest < FBest + Index.Reach());
           FNextTest += Index.Stride())
        Probe(Place, FNextTest, Index.HashOf(Place.At(FNextTest)));
    }
  };
  LookingUp();
  ReadNumbers(Place, AtEnd);
  LookingUp();
  if (FBest == NoOffset)
    return std::nullopt;
  // Decided once no earlier agreement can still show.
  if (!AtEnd && (FNextTest < FBest + Index.Reach() || FNextNumber < FBest))
    return std::nullopt;
  return FBest;
}

template <class TIndex>
std::int64_t TNumberedCandidates<TIndex>::Expected(const TOpenPlace &Place,
                                                   std::uint64_t Back) const {
  const TIndex &Index = *FIndex;
  TNearest Nearest(static_cast<std::int64_t>(Back - Place.Start));
  const auto Consider = [&](std::uint64_t Q) {
    Nearest.Consider(Span(Q, Place.Position));
  };
  bool Wait = false;
  if (FBestByNumber || NumberAt(Place, Back, true, Wait))
    Consider(LittleEndian64(Place.At(Back)) * FCount);
  if (Back + WindowSize > Place.End)
    return Nearest.Best();
  const std::size_t Stride = Index.Stride();
  for (std::uint64_t Test = (Back + Stride - 1) / Stride * Stride;
       Test <= Back + Index.Reach() && Test + Index.Width() <= Place.End;
       Test += Stride) {
    const std::uint64_t J = Test - Back;
    const unsigned char *Window = Place.At(Test);
    Index.ForEach(Index.HashOf(Window), Window, [&](std::uint64_t Q) {
      if (Q >= Index.Low() + J && Q - J < FHighest &&
          Agrees(Place, Back, Q - J, WindowSize))
        Consider(Q - J);
    });
  }
  return Nearest.Best();
}

// The index that serves every place is made when the first place opens,
// not before: a run in step never pays for it. Over a master of so little
// variety that it would serve badly, each place indexes its own blocks.
class TNumberedChoice final : public TCandidates {
public:
  explicit TNumberedChoice(const Masters::TNumberedStream &Stream)
      : FStream(Stream) {}

  void Begin(const TOpenPlace &Place) override {
    if (!FChosen) {
      auto Index = std::make_unique<TBlockIndex>(FStream);
      if (Index->Crowded())
        FChosen = std::make_unique<TNumberedCandidates<TNumberedIndex>>(
            FStream, std::make_unique<TNumberedIndex>(FStream, 0, 0));
      else
        FChosen = std::make_unique<TNumberedCandidates<TBlockIndex>>(
            FStream, std::move(Index));
    }
    FChosen->Begin(Place);
  }
  std::optional<std::uint64_t> Search(const TOpenPlace &Place,
                                      bool AtEnd) override {
    return FChosen->Search(Place, AtEnd);
  }
  std::int64_t Expected(const TOpenPlace &Place,
                        std::uint64_t Back) const override {
    return FChosen->Expected(Place, Back);
  }
  std::uint64_t Needed() const override { return FChosen->Needed(); }
  std::optional<std::uint64_t> LongestRun() const override {
    return std::nullopt;
  }

private:
  const Masters::TNumberedStream &FStream;
  std::unique_ptr<TCandidates> FChosen;
};

} // namespace

std::unique_ptr<TTracker>
NumberedTracker(const Masters::TNumberedStream &Stream,
                const TTrackerLimits &Limits) {
  // The stream starts with the input: position 0 at offset 0.
  return std::make_unique<TTracker>(
      Stream, std::make_unique<TNumberedChoice>(Stream), 0, 0, Limits);
}

} // namespace Seqchk
