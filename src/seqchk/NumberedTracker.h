// Work in progress: -keep on the stream of numbered blocks. Finds each
// damaged place as the plain definition has it (rules a and b); not yet
// fast, and not yet bounded in memory for long places.
#ifndef SEQCHK_SEQCHK_NUMBEREDTRACKER_H
#define SEQCHK_SEQCHK_NUMBEREDTRACKER_H

#include "masters/NumberedStream.h"
#include "seqchk/Check.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Seqchk {

class TNumberedTracker {
public:
  static constexpr std::size_t WindowSize = 32;

  explicit TNumberedTracker(const Masters::TNumberedStream &Stream)
      : FStream(Stream), FCount(Stream.Count()) {}

  std::function<void(const TPlace &)> OnPlace;

  void Feed(const unsigned char *Bytes, std::size_t Size);
  void Finish();

  std::uint64_t Total() const noexcept { return FEnd; }
  std::uint64_t Places() const noexcept { return FPlaces; }
  const TPlace &Sums() const noexcept { return FSums; }

private:
  void Begin();
  bool Search(bool AtEnd);
  bool Equal(std::uint64_t Offset, std::uint64_t Q, std::size_t Size) const;
  void Resolve(std::uint64_t Back, std::int64_t E);
  void Report(const TPlace &Place);
  unsigned char At(std::uint64_t Offset) const noexcept {
    return FBuffer[static_cast<std::size_t>(Offset - FStart)];
  }
  static std::uint64_t Hash(const unsigned char *Bytes) noexcept;

  const Masters::TNumberedStream &FStream;
  std::uint64_t FCount;
  std::uint64_t FEnd = 0; // input offset of the next byte
  std::uint64_t FPos = 0; // stream position in step
  std::uint64_t FPlaces = 0;
  TPlace FSums;

  bool FInPlace = false;
  std::uint64_t FStart = 0; // O
  std::uint64_t FP = 0;     // P
  std::uint64_t FNextTest = 0;
  std::vector<unsigned char> FBuffer; // the input from O on
  // The windows of the stream round P: their hashes and positions.
  std::unordered_multimap<std::uint64_t, std::uint64_t> FWindows;
};

} // namespace Seqchk

#endif
