#include "seqchk/check/PrbsChunks.h"

#include <algorithm>

namespace Seqchk {

TPrbsChunks::TPrbsChunks(const Masters::TPrbsChoice &Choice) noexcept {
  if (!Choice.AnyForm)
    Found(Choice.Variant);
}

void TPrbsChunks::Found(const Masters::TPrbsVariant &V) noexcept {
  FVariant.store(static_cast<unsigned>(V.Index) << 2 | (V.Inverted ? 2u : 0u) |
                     (V.LsbFirst ? 1u : 0u) | Set,
                 std::memory_order_release);
}

void TPrbsChunks::Compare(TPiece &Piece, std::uint64_t At,
                          std::uint64_t /*Shift*/) const {
  const unsigned Code = FVariant.load(std::memory_order_acquire);
  if (!(Code & Set))
    return;
  const Masters::TPrbsVariant V{(Code & ~Set) >> 2, (Code & 2u) != 0,
                                (Code & 1u) != 0};
  const unsigned char *Bytes = Piece.Bytes;
  const std::size_t Count = Piece.Count;
  Piece.Same = Masters::PrbsCleanBytes(Bytes, Count, V, 0, true);
  if (Piece.Same == Count)
    return;
  TMarks Marks;
  Marks.Count = Count;
  for (std::size_t Bad = Piece.Same; Bad < Count;) {
    if (Marks.Words.size() == MostNoted) {
      Marks.Whole = false;
      break;
    }
    const std::size_t Word = Bad / 8;
    Marks.Words.push_back(static_cast<std::uint32_t>(Word));
    const std::size_t Next = 8 * (Word + 1);
    if (Next >= Count)
      break;
    const std::uint64_t Before =
        Masters::PrbsBitsAfter(0, Bytes + 8 * Word, 8, V);
    Bad = Next +
          Masters::PrbsCleanBytes(Bytes + Next, Count - Next, V, Before, false);
  }
  const std::lock_guard<std::mutex> Lock(FMutex);
  FMarks[At] = std::move(Marks);
  // A chunk whose notes are let go is judged by the checker itself.
  while (FMarks.size() > MostHeld)
    FMarks.erase(FMarks.begin());
}

std::optional<std::size_t> TPrbsChunks::KnownAt(std::uint64_t Offset) const {
  const auto Holds = [&] {
    return FCurrent && Offset >= FCurrent->first &&
           Offset - FCurrent->first < FCurrent->second.Count;
  };
  if (!Holds()) {
    const std::lock_guard<std::mutex> Lock(FMutex);
    auto It = FMarks.upper_bound(Offset);
    if (It == FMarks.begin())
      return std::nullopt;
    --It;
    FCurrent.emplace(It->first, std::move(It->second));
    FNext = 0;
    FMarks.erase(FMarks.begin(), std::next(It));
    if (!Holds())
      return std::nullopt;
  }
  const TMarks &Marks = FCurrent->second;
  const std::uint64_t Into = Offset - FCurrent->first;
  const auto Word = static_cast<std::uint32_t>(Into / 8);
  // The offsets asked for only grow: the noted words are walked once.
  while (FNext < Marks.Words.size() && Marks.Words[FNext] < Word)
    ++FNext;
  const auto Bad = Marks.Words.begin() + static_cast<std::ptrdiff_t>(FNext);
  if (Bad != Marks.Words.end() && *Bad == Word)
    return 0;
  if (Bad == Marks.Words.end() && !Marks.Whole)
    return std::nullopt;
  const std::uint64_t End =
      Bad == Marks.Words.end() ? Marks.Count : std::uint64_t{*Bad} * 8;
  return static_cast<std::size_t>(End - Into);
}

} // namespace Seqchk
