/*
 * Judges chunks of a PRBS while they are read and hands what was found to the checker's thread.
 * Compare runs on the reading threads: it counts a chunk's leading clean bytes and, where the
 * chunk is not clean throughout, stores notes on it in a slot chosen by input offset. ErrorsAt and
 * KnownAt run on the checker's side and go through Take, which moves the notes out of the slot
 * into FCurrent, used from then on without a lock. The form of the sequence reaches the readers
 * through the single atomic FVariant; while that is 0, Compare judges nothing.
 */
#include "seqchk/check/PrbsChunks.h"

#include "seqchk/check/ReadAhead.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

TPrbsChunks::TPrbsChunks(const Masters::TPrbsChoice &Choice) noexcept {
  if (!Choice.AnyForm)
    Found(Choice.Variant);
}

void TPrbsChunks::Found(const Masters::TPrbsVariant &V) noexcept {
  // One word carries the whole form, so a reader never sees half of it. Index 3, inverted, not
  // LsbFirst gives 3 << 2 | 2 = 14, plus Set. Set keeps index 0 with both flags off apart from
  // "not known"; an index must stay below 16384 to keep clear of it.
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
  // A clean chunk stores nothing: Piece.Same says it all, and its slot may still hold an older
  // chunk's notes, which Take tells apart by offset.
  if (Piece.Same == Count)
    return;
  TMarks Marks;
  Marks.Count = Count;
  // Eight clean bytes mean the first word can fix the sequence to find errors against. With fewer,
  // word 0 itself fails and the words are walked by the recurrence alone.
  if (Piece.Same >= 8) {
    Marks.Errors = FindErrors(Bytes, Count, V);
    NoteAround(Marks, Bytes, V);
  } else {
    Note(Marks, Bytes, Piece.Same, V);
  }
  // The notes a slot held before are let go outside its lock.
  TSlot &Slot = SlotOf(At);
  std::optional<TMarks> Before;
  {
    const std::lock_guard<std::mutex> Lock(Slot.Mutex);
    Before = std::move(Slot.Marks);
    Slot.At = At;
    Slot.Marks = std::move(Marks);
  }
}

void TPrbsChunks::Note(TMarks &Marks, const unsigned char *Bytes,
                       std::size_t Bad, const Masters::TPrbsVariant &V) {
  for (const std::size_t Count = Marks.Count; Bad < Count;) {
    if (Marks.Words.size() == MostNoted) {
      Marks.Whole = false;
      break;
    }
    const std::size_t Word = Bad / 8;
    Marks.Words.push_back(static_cast<std::uint32_t>(Word));
    const std::size_t Next = 8 * (Word + 1);
    if (Next >= Count)
      break;
    // Starts again from the input's own word, damaged or not. With Bad = 21, word 2 is noted and
    // the scan goes on at byte 24 from bytes 16 to 23; 10 clean bytes there make Bad 34, in word
    // 4.
    const std::uint64_t Before =
        Masters::PrbsBitsAfter(0, Bytes + 8 * Word, 8, V);
    Bad = Next +
          Masters::PrbsCleanBytes(Bytes + Next, Count - Next, V, Before, false);
  }
}

void TPrbsChunks::NoteAround(TMarks &Marks, const unsigned char *Bytes,
                             const Masters::TPrbsVariant &V) {
  const TPrbsChunkErrors &Errors = *Marks.Errors;
  const std::size_t Count = Marks.Count;
  // The recurrence reads a bit n (at most 31) and m bits back: it fails
  // only in an errored word or the one after it. Past the errored bytes
  // found, nothing is known.
  const std::size_t Words = (Count + 7) / 8;
  const std::size_t Known =
      Errors.Through == Count ? Words : Errors.Through / 8;
  Marks.Whole = Errors.Through == Count;
  // Word must be at least 1, as the word before it is read; errored bytes start at 8, so it is.
  const auto Fails = [&](std::size_t Word) {
    const std::size_t Size = std::min<std::size_t>(8, Count - 8 * Word);
    const std::uint64_t Before =
        Masters::PrbsBitsAfter(0, Bytes + 8 * (Word - 1), 8, V);
    return Masters::PrbsCleanBytes(Bytes + 8 * Word, Size, V, Before, false) <
           Size;
  };
  for (const TPrbsChunkErrors::TByte &B : Errors.Bytes) {
    const std::size_t Word = B.At / 8;
    for (const std::size_t W : {Word, Word + 1}) {
      if (W >= Known)
        break;
      // The errored bytes ascend, so looking at the last noted word is enough to keep the list
      // sorted and free of duplicates: errors in words 2 and 3 propose 2, 3, 3, 4.
      if (!Marks.Words.empty() && Marks.Words.back() >= W)
        continue;
      if (!Fails(W))
        continue;
      if (Marks.Words.size() == MostNoted) {
        Marks.Whole = false;
        return;
      }
      Marks.Words.push_back(static_cast<std::uint32_t>(W));
    }
  }
}

TPrbsChunks::TSlot &TPrbsChunks::SlotOf(std::uint64_t At) const noexcept {
  return FSlots[static_cast<std::size_t>(At / TReadAhead::ChunkSize %
                                         FSlots.size())];
}

bool TPrbsChunks::Take(std::uint64_t Offset, bool Exact) const {
  const auto Holds = [&] {
    return FCurrent && Offset >= FCurrent->first &&
           Offset - FCurrent->first < FCurrent->second.Count &&
           (!Exact || Offset == FCurrent->first);
  };
  if (Holds())
    return true;
  // The chunk read at Offset, or the one read before it that holds it.
  for (const std::uint64_t Back : {std::uint64_t{0}, std::uint64_t{1}}) {
    // A chunk need not start on a multiple of ChunkSize. One read at 100000 lies in slot 0, yet
    // offset 300000 within it maps to slot 1, so one step back is tried. The offset check keeps
    // the subtraction from wrapping.
    if (Back > 0 && (Exact || Offset < TReadAhead::ChunkSize))
      break;
    TSlot &Slot = SlotOf(Offset - Back * TReadAhead::ChunkSize);
    std::optional<TMarks> Got;
    std::uint64_t At = 0;
    {
      const std::lock_guard<std::mutex> Lock(Slot.Mutex);
      if (!Slot.Marks || Slot.At > Offset ||
          Offset - Slot.At >= Slot.Marks->Count || (Exact && Slot.At != Offset))
        continue;
      At = Slot.At;
      Got = std::move(Slot.Marks);
      // A moved-from optional still counts as filled; without the reset the emptied notes could be
      // taken again.
      Slot.Marks.reset();
    }
    FCurrent.emplace(At, std::move(*Got));
    FNext = 0;
    return true;
  }
  return false;
}

const TPrbsChunkErrors *TPrbsChunks::ErrorsAt(std::uint64_t Offset) const {
  if (!Take(Offset, true) || !FCurrent->second.Errors)
    return nullptr;
  // Points into FCurrent, so it holds only until another chunk is taken.
  return &*FCurrent->second.Errors;
}

// Count must be at least 8, since the first word is read unconditionally.
TPrbsChunkErrors TPrbsChunks::FindErrors(const unsigned char *Bytes,
                                         std::size_t Count,
                                         const Masters::TPrbsVariant &V,
                                         std::size_t Most) {
  const Masters::TPrbsSequence &S = V.Sequence();
  TPrbsChunkErrors Found;
  // A damaged chunk seldom has more; the list grows past it as it must.
  Found.Bytes.reserve(128);
  // The words that obey the recurrence from the sequence's 64 bits before
  // them are the sequence's, bit by bit; the expected bits before a word
  // are the input's where it was clean, else those made for it.
  std::uint64_t Before = Masters::PrbsBitsAfter(0, Bytes, 8, V);
  for (std::size_t At = 8; At < Count;) {
    const std::size_t Clean =
        Masters::PrbsCleanBytes(Bytes + At, Count - At, V, Before, false);
    if (Clean == Count - At)
      break;
    // Rounds down to the word that fails: At = 8 with 21 clean bytes gives 24.
    const std::size_t Word = At + Clean / 8 * 8;
    if (Word > At)
      Before = Masters::PrbsBitsAfter(Before, Bytes + At, Word - At, V);
    const std::uint64_t Expected = Masters::PrbsNextWord(Before, S);
    // A chunk may end inside the word: its bytes past the end are left out.
    const std::size_t Size = std::min<std::size_t>(8, Count - Word);
    std::uint64_t Raw = 0;
    for (std::size_t J = Size; J-- > 0;)
      Raw = Raw << 8 | Bytes[Word + J];
    std::uint64_t Wrong = Masters::PrbsWireWord(Raw, V) ^ Expected;
    // The mask is for short words only, as a shift by 64 bits is undefined; 3 bytes leave
    // 0xFFFFFF.
    if (Size < 8)
      Wrong &= (1ull << (8 * Size)) - 1;
    std::size_t Errored = 0;
    for (std::uint64_t Rest = Wrong; Rest != 0; ++Errored)
      Rest &= ~(0xFFull << (std::countr_zero(Rest) / 8 * 8));
    // A word's errors are listed together or not at all, so Through stays on a word boundary.
    if (Found.Bytes.size() + Errored > Most) {
      Found.Through = Word;
      return Found;
    }
    for (std::uint64_t Rest = Wrong; Rest != 0;) {
      const int Byte = std::countr_zero(Rest) / 8;
      Rest &= ~(0xFFull << (8 * Byte));
      Found.Bytes.push_back(
          {static_cast<std::uint32_t>(Word + static_cast<std::size_t>(Byte)),
           static_cast<unsigned char>(Wrong >> (8 * Byte))});
    }
    Before = Expected;
    At = Word + 8;
  }
  Found.Through = Count;
  return Found;
}

std::optional<std::size_t> TPrbsChunks::KnownAt(std::uint64_t Offset) const {
  if (!Take(Offset, false))
    return std::nullopt;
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
  // Clean up to the next noted word or the chunk's end: 26 bytes in, with words 2 and 5 noted, the
  // answer is 40 - 26 = 14.
  const std::uint64_t End =
      Bad == Marks.Words.end() ? Marks.Count : std::uint64_t{*Bad} * 8;
  return static_cast<std::size_t>(End - Into);
}

} // namespace Seqchk
