// The reading threads' judgement of a chunk of a PRBS: its bytes from its
// own first n bits on, by the recurrence alone, so that a clean chunk is
// judged where it was read and the checker's thread only looks at its
// first bytes. In a chunk with differences the words where the recurrence
// fails are noted, so that the checker judges those alone; where the
// chunk's first word obeys the recurrence on its own, its errored bytes
// against the sequence that word fixes are found there as well, so that
// the checker only shares them out over its windows. Where the form
// of the sequence is not known yet (auto), the chunks read before the
// lock are left to the checker.
#ifndef SEQCHK_SEQCHK_CHECK_PRBSCHUNKS_H
#define SEQCHK_SEQCHK_CHECK_PRBSCHUNKS_H

#include "masters/Prbs.h"
#include "seqchk/check/ChunkCompare.h"
#include "seqchk/prbs/PrbsChunkErrors.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Seqchk {

class TPrbsChunks final : public TChunkCompare {
public:
  // At most this many words of a chunk are noted; past them the checker
  // judges the rest itself.
  static constexpr std::size_t MostNoted = 2048;
  // At most this many errored bytes of a chunk are found; past them the
  // checker finds the rest itself. A burst that long loses its windows,
  // which the checker follows bit by bit anyway.
  static constexpr std::size_t MostErrored = 4096;
  // The notes of this many chunks in a row are held, each in its own
  // slot, a later chunk's taking the place of an earlier one's: a checker
  // that never locks asks for none, and a damaged input must not pile
  // them up. Far more than the read-ahead has in flight.
  static constexpr std::size_t MostHeld = 128;

  explicit TPrbsChunks(const Masters::TPrbsChoice &Choice) noexcept;
  // The check has locked onto V: chunks read from now on are judged.
  void Found(const Masters::TPrbsVariant &V) noexcept;
  // A PRBS has no slips to follow: Shift is not looked at.
  void Compare(TPiece &Piece, std::uint64_t At,
               std::uint64_t Shift) const override;
  // How many bytes from input offset Offset on the reading threads found
  // to obey the recurrence (0: not the word at Offset); empty where they
  // did not judge. The offsets asked for only grow: a chunk is taken
  // from its slot once.
  std::optional<std::size_t> KnownAt(std::uint64_t Offset) const;
  // The errored bytes of the chunk read at input offset Offset, where its
  // first word fixed a sequence to find them against; null elsewhere.
  // Asked for before KnownAt is asked within the chunk.
  const TPrbsChunkErrors *ErrorsAt(std::uint64_t Offset) const;

  // The errored bytes of the Count bytes at Bytes against the sequence
  // that their first 8 fix, at most Most of them.
  static TPrbsChunkErrors FindErrors(const unsigned char *Bytes,
                                     std::size_t Count,
                                     const Masters::TPrbsVariant &V,
                                     std::size_t Most = MostErrored);

private:
  struct TMarks {
    std::size_t Count = 0;
    std::vector<std::uint32_t> Words; // where the recurrence fails
    bool Whole = true;                // every such word is noted
    std::optional<TPrbsChunkErrors> Errors;
  };
  // The words from byte Bad on where the recurrence fails, each judged
  // after the input's word before it.
  static void Note(TMarks &Marks, const unsigned char *Bytes, std::size_t Bad,
                   const Masters::TPrbsVariant &V);
  // The same words, looked for around the errored bytes found alone.
  static void NoteAround(TMarks &Marks, const unsigned char *Bytes,
                         const Masters::TPrbsVariant &V);
  // The chunk read at Offset, or the one that holds it (Exact: only the
  // one read there), made the checker's; false where it is not held.
  bool Take(std::uint64_t Offset, bool Exact) const;
  static constexpr unsigned Set = 1u << 16;
  std::atomic<unsigned> FVariant{0};
  // Each slot is locked by the reader that fills it and the checker that
  // takes it, which seldom meet: the checker asks for a chunk once it was
  // read and stored.
  struct TSlot {
    std::mutex Mutex;
    std::uint64_t At = 0;
    std::optional<TMarks> Marks;
  };
  TSlot &SlotOf(std::uint64_t At) const noexcept;
  mutable std::array<TSlot, MostHeld> FSlots;
  // The checker's chunk, taken out of its slot: asked again and again
  // between its differences, it needs no lock.
  mutable std::optional<std::pair<std::uint64_t, TMarks>> FCurrent;
  // Its first noted word not wholly before the latest offset asked for.
  mutable std::size_t FNext = 0;
};

} // namespace Seqchk

#endif
