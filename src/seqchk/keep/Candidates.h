// The one part of the tracker that each kind of stream does its own way:
// where the input may be back in step after a difference (the candidate
// positions), and which of them it is (E). Private to the tracker.
#ifndef SEQCHK_SEQCHK_KEEP_CANDIDATES_H
#define SEQCHK_SEQCHK_KEEP_CANDIDATES_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Seqchk {

inline constexpr std::uint64_t NoOffset = ~std::uint64_t{0};

// The open place as the tracker holds it: the input from Base to End (not
// yet fed: from End on), of which Start, standing for stream position
// Position, is the first byte that differed.
struct TOpenPlace {
  std::uint64_t Start = 0;
  std::uint64_t Position = 0;
  std::uint64_t Base = 0;
  std::uint64_t End = 0;
  const unsigned char *Bytes = nullptr; // the byte at Base
  const unsigned char *At(std::uint64_t Offset) const noexcept {
    return Bytes + (Offset - Base);
  }
};

class TCandidates {
public:
  // The agreement that brings the input back in step, in bytes.
  static constexpr std::size_t WindowSize = 32;

  virtual ~TCandidates() = default;
  // A place opens.
  virtual void Begin(const TOpenPlace &Place) = 0;
  // Looks on for the earliest offset from which the input is back in
  // step; that offset once no later byte can show an earlier one (AtEnd:
  // the input has ended, and shorter agreements at its very end will do).
  virtual std::optional<std::uint64_t> Search(const TOpenPlace &Place,
                                              bool AtEnd) = 0;
  // The E of the place that Search ended at Back: of the stream positions
  // that agree there, the one whose expected length is nearest to what
  // arrived, the smaller on a tie.
  virtual std::int64_t Expected(const TOpenPlace &Place,
                                std::uint64_t Back) const = 0;
  // The earliest offset a search to come may still look at.
  virtual std::uint64_t Needed() const = 0;
  // The longest missing or extra run a place can end with: half a period
  // on a repeated master, since E is the nearest of its kind; none where
  // the stream has no period and a run may be as long as the place.
  virtual std::optional<std::uint64_t> LongestRun() const = 0;
};

// Of the expected lengths E it is shown, the nearest to In, the smaller
// on a tie.
class TNearest {
public:
  explicit TNearest(std::int64_t In) noexcept : FIn(In) {}
  void Consider(std::int64_t E) noexcept {
    const std::int64_t D = E > FIn ? E - FIn : FIn - E;
    const std::int64_t Held = FBest > FIn ? FBest - FIn : FIn - FBest;
    if (!FAny || D < Held || (D == Held && E < FBest)) {
      FBest = E;
      FAny = true;
    }
  }
  std::int64_t Best() const noexcept { return FBest; }

private:
  std::int64_t FIn;
  std::int64_t FBest = 0;
  bool FAny = false;
};

// Looks the input's windows up at every Stride()-th offset from Next on,
// in batches whose first accesses to memory go out together, for as long
// as an offset may still show an agreement earlier than Best (Need bytes
// of input must be there); Probe(Offset, Hash) for each window that the
// index may hold.
template <class TIndex, class TProbe>
void LookUp(const TIndex &Index, const TOpenPlace &Place, std::uint64_t &Next,
            std::size_t Need, const std::uint64_t &Best, TProbe &&Probe) {
  const auto Wanted = [&](std::uint64_t Test) {
    return Test + Need <= Place.End &&
           (Best == NoOffset || Test < Best + Index.Reach());
  };
  while (Wanted(Next)) {
    constexpr std::size_t Batch = 32;
    std::uint64_t Hashes[Batch];
    std::size_t K = 0;
    for (std::uint64_t Test = Next; K < Batch && Test + Need <= Place.End;
         Test += Index.Stride(), ++K) {
      Hashes[K] = Index.HashOf(Place.At(Test));
      Index.Prefetch(Hashes[K]);
    }
    for (std::size_t I = 0; I < K && Wanted(Next); ++I) {
      if (Index.MayHold(Hashes[I]))
        Probe(Next, Hashes[I]);
      Next += Index.Stride();
    }
  }
}

} // namespace Seqchk

#endif
