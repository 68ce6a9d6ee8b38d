// Following a PRBS bit by bit from wherever the input starts, as a bit
// error rate tester does: it locks once 64 bits in a row were predicted
// right from the n bits before them, then runs the sequence on its own and
// counts each bit that differs from it once. Windows of 1024 bits from the
// lock on with 20 % errors or more lose the lock; their errors are taken
// back and it locks again after them. It writes nothing: the errored
// bytes it settles and the lost windows are told, and its figures read.
#ifndef SEQCHK_SEQCHK_PRBS_PRBSLOCK_H
#define SEQCHK_SEQCHK_PRBS_PRBSLOCK_H

#include "masters/Prbs.h"
#include "seqchk/prbs/PrbsChunkErrors.h"
#include "seqchk/prbs/PrbsFigures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Seqchk {

class TPrbsLock {
public:
  static constexpr int LockRun = 64;            // right predictions that lock
  static constexpr std::uint32_t Window = 1024; // bits judged together
  // Strict: the first bit predicted wrong ends the check (Mismatch);
  // before the lock only where one form of one sequence is asked for.
  TPrbsLock(const Masters::TPrbsChoice &Choice, bool Strict);

  // Takes the next Size bytes of the input. The first Known of them obey
  // the recurrence from the bytes before them (they were judged where
  // they were read); a strict check stops at its mismatch.
  void Feed(const unsigned char *Bytes, std::size_t Size,
            std::size_t Known = 0);
  // The input has ended: a last window cut short is judged, the errored
  // bytes not told yet are told, and the figures are made whole.
  void Finish();

  // The offset of the byte of the first bit predicted wrong (strict).
  std::optional<std::uint64_t> Mismatch() const noexcept { return FMismatch; }
  bool Locked() const noexcept { return FLocked; }
  std::uint64_t Total() const noexcept { return FBits / 8; }
  const TPrbsFigures &Figures() const noexcept { return FFigures; }
  const Masters::TPrbsChoice &Choice() const noexcept { return FChoice; }

  // What the latency asks of the lock as it reads. Bits read, and those
  // of them that are settled: all of them but the open window's while
  // locked. Bits predicted wrong while locked, lost windows' too; the
  // locks so far, and where the latest lost window began.
  std::uint64_t Bits() const noexcept { return FBits; }
  std::uint64_t SettledBits() const noexcept {
    return FLocked ? FBits - FWindowBits : FBits;
  }
  std::uint64_t WrongBits() const noexcept { return FWrong; }
  std::uint64_t Locks() const noexcept { return FLocks; }
  std::uint64_t LostFrom() const noexcept { return FLostFrom; }
  // Bits go unjudged now: it hunts after a lost window, or has hunted
  // for longer than any first lock takes.
  bool Unlocked() const noexcept {
    return !FLocked && (FAgain || FHuntBits > 31 + LockRun);
  }
  // While locked: the n bits of b the sequence stands at, the latest
  // read's last, as Masters::PrbsStateAt gives them.
  std::uint64_t State() const noexcept { return FSequence >> (64 - FN); }

  // Each errored byte once, in input order, once its windows are settled.
  std::function<void(const TBitErrors &)> OnBitErrors;
  // A window was lost (a sync loss).
  std::function<void()> OnSyncLost;
  // How many bytes from input offset Offset on obey the recurrence from
  // the bytes before them, as they were judged where they were read (0:
  // some do not); empty where that is not known.
  std::function<std::optional<std::size_t>(std::uint64_t Offset)> KnownAt;
  // The errored bytes of the chunk read at input offset Offset, as the
  // reading threads found them; null where they did not.
  std::function<const TPrbsChunkErrors *(std::uint64_t Offset)> ErrorsAt;

private:
  struct TCandidate {
    Masters::TPrbsVariant Variant;
    std::uint64_t Register = 0; // the latest bit in bit 63
    int Have = 0;
    int Run = 0;
  };
  // Bit K (in the order sent) of Byte, hunted for a lock or judged.
  void Take(unsigned char Byte);
  // The byte judged whole, where it can be; false where bit by bit.
  bool JudgeByte(unsigned char Byte);
  void Hunt(unsigned char Byte, unsigned K);
  void Judge(unsigned char Byte, unsigned K);
  // The next 8 bytes judged as one word, where they lie inside the open
  // window of a lenient check; false where they are judged otherwise.
  bool JudgeWord(const unsigned char *Bytes, std::size_t Size);
  // Bytes that all obey the recurrence, taken at once while locked.
  std::size_t Clean(const unsigned char *Bytes, std::size_t Size,
                    std::size_t Known);
  // A chunk's errored bytes shared out over the windows, from its first
  // byte on while its sequence is the lock's and no window is lost: the
  // bytes taken so.
  std::size_t Share(const unsigned char *Bytes, std::size_t Size,
                    const TPrbsChunkErrors &Errors);
  // Where Share must stop: the first byte of the first window that the
  // errors before Reach would lose (or Reach), in bits from the lock's.
  std::uint64_t ShareEnd(const TPrbsChunkErrors &Errors,
                         std::uint64_t Reach) const;
  // The window of Bits that ends at input bit End.
  void Settle(std::uint32_t Bits, std::uint64_t End);
  void Commit(const TBitErrors &Errors);
  void Flush();
  void LockOn(const TCandidate &C);
  void StartHunt(bool Again);

  Masters::TPrbsChoice FChoice;
  bool FStrict;
  std::array<Masters::TPrbsVariant, 32> FVariants{};
  std::array<TCandidate, 32> FCandidates{};
  std::size_t FCount = 0;
  bool FLocked = false;
  bool FAgain = false; // hunting after a lost window
  std::uint64_t FHuntBits = 0;
  unsigned FN = 0, FM = 0;
  std::uint64_t FSequence = 0; // the sequence run on its own
  std::uint64_t FInput = 0;    // the latest input bits, as b
  std::uint64_t FRight = 0;    // bits in a row that were right
  std::uint32_t FWindowBits = 0, FWindowErrors = 0;
  std::vector<TBitErrors> FPending; // the open window's errored bytes
  std::optional<TBitErrors> FHeld;  // settled, but the next may add bits
  std::uint64_t FBits = 0;
  std::optional<std::uint64_t> FMismatch;
  std::uint64_t FWrong = 0, FLocks = 0, FLostFrom = 0;
  TPrbsFigures FFigures;
};

} // namespace Seqchk

#endif
