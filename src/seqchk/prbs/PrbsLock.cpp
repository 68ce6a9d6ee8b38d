#include "seqchk/prbs/PrbsLock.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
// The bit after Register (the latest bit in bit 63) by the recurrence.
inline std::uint64_t Predict(std::uint64_t Register, unsigned N,
                             unsigned M) noexcept {
  return (Register >> (64 - N) ^ Register >> (64 - M)) & 1;
}

inline std::uint64_t Push(std::uint64_t Register, std::uint64_t Bit) noexcept {
  return Register >> 1 | Bit << 63;
}

// Where in a wire byte its bit K (in the order sent) lies.
inline unsigned RawBit(unsigned K, const Masters::TPrbsVariant &V) noexcept {
  return V.LsbFirst ? K : 7 - K;
}
} // namespace

TPrbsLock::TPrbsLock(const Masters::TPrbsChoice &Choice, bool Strict)
    : FChoice(Choice), FStrict(Strict) {
  FCount = Masters::PrbsCandidates(Choice, FVariants);
  FFigures.Found = Choice.Variant;
  StartHunt(false);
}

void TPrbsLock::StartHunt(bool Again) {
  FLocked = false;
  FAgain = Again;
  FHuntBits = 0;
  // After a lost window only the sequence found is hunted for again.
  const std::size_t Count = Again ? 1 : FCount;
  for (std::size_t I = 0; I < Count; ++I)
    FCandidates[I] = {Again ? FFigures.Found : FVariants[I], 0, 0, 0};
  FCount = Count;
}

void TPrbsLock::LockOn(const TCandidate &C) {
  const Masters::TPrbsSequence &S = C.Variant.Sequence();
  FN = static_cast<unsigned>(S.Length);
  FM = static_cast<unsigned>(S.Tap);
  if (FAgain)
    FFigures.UnlockedBits += FHuntBits;
  else
    // The first lock costs n + 64 bits, which the rate leaves out.
    FFigures.UnlockedBits += FHuntBits - (FN + LockRun);
  FFigures.Found = C.Variant;
  FFigures.Locked = true;
  ++FLocks;
  FLocked = true;
  FSequence = FInput = C.Register;
  FRight = FN + LockRun;
  FWindowBits = FWindowErrors = 0;
}

void TPrbsLock::Hunt(unsigned char Byte, unsigned K) {
  ++FHuntBits;
  for (std::size_t I = 0; I < FCount; ++I) {
    TCandidate &C = FCandidates[I];
    const Masters::TPrbsVariant &V = C.Variant;
    const std::uint64_t X = Masters::PrbsWireByte(Byte, V) >> K & 1;
    const Masters::TPrbsSequence &S = V.Sequence();
    if (C.Have < S.Length) {
      C.Register = Push(C.Register, X);
      ++C.Have;
      continue;
    }
    const auto N = static_cast<unsigned>(S.Length);
    const bool Right =
        Predict(C.Register, N, static_cast<unsigned>(S.Tap)) == X;
    // A register of zeros predicts a line stuck at zero right for ever.
    const bool Live = C.Register >> (64 - N) != 0;
    if (!Right && FStrict && !FChoice.AnyForm) {
      FMismatch = (FBits - 1) / 8;
      return;
    }
    C.Run = Right && Live ? C.Run + 1 : 0;
    C.Register = Push(C.Register, X);
    if (C.Run == LockRun)
      return LockOn(C);
  }
}

void TPrbsLock::Judge(unsigned char Byte, unsigned K) {
  const Masters::TPrbsVariant &V = FFigures.Found;
  const std::uint64_t X = Masters::PrbsWireByte(Byte, V) >> K & 1;
  const std::uint64_t E = Predict(FSequence, FN, FM);
  FSequence = Push(FSequence, E);
  FInput = Push(FInput, X);
  if (X != E) {
    ++FWrong;
    const std::uint64_t Offset = (FBits - 1) / 8;
    if (FStrict) {
      FMismatch = Offset;
      return;
    }
    ++FWindowErrors;
    const auto Bit = static_cast<unsigned char>(1u << RawBit(K, V));
    if (!FPending.empty() && FPending.back().Offset == Offset)
      FPending.back().Bits |= Bit;
    else
      FPending.push_back({Offset, Bit});
    FRight = 0;
  } else {
    ++FRight;
  }
  if (++FWindowBits == Window)
    Settle(Window, FBits);
}

bool TPrbsLock::JudgeByte(unsigned char Byte) {
  // Where both taps lie 8 bits back or more, the sequence's next 8 bits
  // come from those before them at once; a window's end is met bit by bit.
  if (!FLocked || FM < 8 || FWindowBits + 8 >= Window)
    return false;
  const Masters::TPrbsVariant &V = FFigures.Found;
  const std::uint64_t X = Masters::PrbsWireByte(Byte, V);
  const std::uint64_t E =
      (FSequence >> (64 - FN) ^ FSequence >> (64 - FM)) & 0xFF;
  FSequence = FSequence >> 8 | E << 56;
  FInput = FInput >> 8 | X << 56;
  const std::uint64_t Offset = FBits / 8;
  FBits += 8;
  FWindowBits += 8;
  const auto Wrong = static_cast<unsigned>(X ^ E);
  if (Wrong == 0) {
    FRight += 8;
    return true;
  }
  if (FStrict) {
    FMismatch = Offset;
    return true;
  }
  const int Count = std::popcount(Wrong);
  FWrong += static_cast<std::uint64_t>(Count);
  FWindowErrors += static_cast<std::uint32_t>(Count);
  // The bits in the byte as it came, and those right after the last
  // wrong one.
  FPending.push_back(
      {Offset, V.LsbFirst
                   ? static_cast<unsigned char>(Wrong)
                   : Masters::PrbsWireByte(static_cast<unsigned char>(Wrong),
                                           {V.Index, false, false})});
  FRight = static_cast<std::uint64_t>(std::countl_zero(Wrong) - 24);
  return true;
}

bool TPrbsLock::JudgeWord(const unsigned char *Bytes, std::size_t Size) {
  // A strict check ends at its first wrong bit, so only a lenient one
  // gains from judging past it; a window's end is met byte by byte.
  if (FStrict || Size < 8 || !FLocked || FM < 8 || FWindowBits + 64 >= Window)
    return false;
  const Masters::TPrbsVariant &V = FFigures.Found;
  const std::uint64_t X = Masters::PrbsBitsAfter(0, Bytes, 8, V);
  // The sequence's next 64 bits, 8 at a time as JudgeByte makes them.
  std::uint64_t S = FSequence;
  for (int I = 0; I < 8; ++I)
    S = S >> 8 | ((S >> (64 - FN) ^ S >> (64 - FM)) & 0xFF) << 56;
  FSequence = S;
  FInput = X;
  const std::uint64_t Offset = FBits / 8;
  FBits += 64;
  FWindowBits += 64;
  const std::uint64_t Wrong = X ^ S;
  if (Wrong == 0) {
    FRight += 64;
    return true;
  }
  const int Count = std::popcount(Wrong);
  FWrong += static_cast<std::uint64_t>(Count);
  FWindowErrors += static_cast<std::uint32_t>(Count);
  // Each errored byte with its bits as it came, as JudgeByte tells it.
  for (std::uint64_t Rest = Wrong; Rest != 0;) {
    const int Byte = std::countr_zero(Rest) / 8;
    const auto Bits = static_cast<unsigned char>(Wrong >> (8 * Byte));
    Rest &= ~(0xFFull << (8 * Byte));
    FPending.push_back(
        {Offset + static_cast<std::uint64_t>(Byte),
         V.LsbFirst ? Bits
                    : Masters::PrbsWireByte(Bits, {V.Index, false, false})});
  }
  FRight = static_cast<std::uint64_t>(std::countl_zero(Wrong));
  return true;
}

void TPrbsLock::Take(unsigned char Byte) {
  if (JudgeByte(Byte))
    return;
  // A lock, or a lost window, may come inside a byte: the rest of its
  // bits go on as the new state says.
  for (unsigned K = 0; K < 8 && !FMismatch; ++K) {
    ++FBits;
    if (FLocked)
      Judge(Byte, K);
    else
      Hunt(Byte, K);
  }
}

void TPrbsLock::Settle(std::uint32_t Bits, std::uint64_t End) {
  if (std::uint64_t{FWindowErrors} * 5 >= Bits) {
    // Lost: its errors were the stream lost, not errors of it.
    ++FFigures.SyncLosses;
    FFigures.UnlockedBits += Bits;
    FLostFrom = End - Bits;
    FPending.clear();
    Flush();
    FWindowBits = FWindowErrors = 0;
    if (OnSyncLost)
      OnSyncLost();
    StartHunt(true);
    return;
  }
  FFigures.BitErrors += FWindowErrors;
  for (const TBitErrors &E : FPending)
    Commit(E);
  FPending.clear();
  // A byte wholly before the window's end has all its errors: it is told
  // now, while the read that brought it is still the latest or near it.
  if (FHeld && FHeld->Offset < End / 8)
    Flush();
  FWindowBits = FWindowErrors = 0;
}

void TPrbsLock::Commit(const TBitErrors &Errors) {
  // A byte may lie across two windows: it is one errored byte.
  if (FHeld && FHeld->Offset == Errors.Offset) {
    FHeld->Bits |= Errors.Bits;
    return;
  }
  Flush();
  FHeld = Errors;
}

void TPrbsLock::Flush() {
  if (!FHeld)
    return;
  ++FFigures.ErroredBytes;
  if (OnBitErrors)
    OnBitErrors(*FHeld);
  FHeld.reset();
}

std::size_t TPrbsLock::Clean(const unsigned char *Bytes, std::size_t Size,
                             std::size_t Known) {
  // Only where the latest n bits read are the sequence's does obeying the
  // recurrence mean being right; and a window that is to be lost ends
  // where it ends, bit for bit.
  if (!FLocked || FRight < FN)
    return 0;
  const bool Doomed = std::uint64_t{FWindowErrors} * 5 >= Window;
  std::size_t Most = Size;
  if (Doomed)
    Most = std::min<std::size_t>(Size, (Window - FWindowBits) / 8);
  if (Most == 0)
    return 0;
  const Masters::TPrbsVariant &V = FFigures.Found;
  // The latest 64 bits of b once the first Good bytes are taken.
  const auto LastBits = [&](std::size_t Good) {
    return Masters::PrbsBitsAfter(FInput, Bytes, Good, V);
  };
  std::size_t Good = 0;
  while (Good < Most) {
    std::optional<std::size_t> Ahead;
    if (Known > Good)
      Ahead = Known - Good;
    else if (KnownAt)
      Ahead = KnownAt(FBits / 8 + Good);
    if (!Ahead) {
      // Nothing was judged where it was read: all of it is judged here.
      Good += Masters::PrbsCleanBytes(Bytes + Good, Most - Good, V,
                                      LastBits(Good), false);
      break;
    }
    // A word where the reading threads saw a difference is left to
    // JudgeWord, which judges it as fast as a look at it here would.
    if (*Ahead == 0 && !FStrict && FM >= 8)
      break;
    // Bytes judged where they were read from their own first bits: the
    // first few against the latest taken are all that is left to judge.
    // Elsewhere (where the reading threads saw a difference) one word is
    // judged here.
    const std::size_t Part =
        std::min(Most - Good, *Ahead > 0 ? *Ahead : std::size_t{8});
    const std::size_t Head = std::min<std::size_t>(Part, 8);
    const std::size_t Right =
        Masters::PrbsCleanBytes(Bytes + Good, Head, V, LastBits(Good), false);
    Good += Right < Head ? Right : *Ahead > 0 ? Part : Head;
    if (Right < Head)
      break;
  }
  if (Good == 0)
    return 0;
  FSequence = FInput = LastBits(Good);
  const std::uint64_t Bits = 8 * std::uint64_t{Good};
  FBits += Bits;
  FRight += Bits;
  const std::uint64_t Reach = FWindowBits + Bits;
  if (Reach < Window) {
    FWindowBits = static_cast<std::uint32_t>(Reach);
  } else {
    // The window ends inside these bits, and those after it are clean.
    Settle(Window, FBits - (Reach - Window));
    if (FLocked)
      FWindowBits = static_cast<std::uint32_t>((Reach - Window) % Window);
  }
  return Good;
}

void TPrbsLock::Feed(const unsigned char *Bytes, std::size_t Size,
                     std::size_t Known) {
  std::size_t I = 0;
  // A chunk whose errored bytes were found where it was read: only its
  // windows are left to do here.
  if (ErrorsAt && FLocked && !FStrict)
    if (const TPrbsChunkErrors *Errors = ErrorsAt(FBits / 8))
      I = Share(Bytes, Size, *Errors);
  while (I < Size && !FMismatch) {
    // Where the clean bytes stop short, the next byte is wrong, or a lost
    // window ends: either way it is judged one of the ways below.
    I += Clean(Bytes + I, Size - I, Known > I ? Known - I : 0);
    if (I == Size)
      break;
    if (JudgeWord(Bytes + I, Size - I)) {
      I += 8;
      continue;
    }
    Take(Bytes[I++]);
  }
}

void TPrbsLock::Finish() {
  if (FLocked && FWindowBits > 0)
    Settle(FWindowBits, FBits);
  Flush();
  if (!FFigures.Locked) {
    FFigures.UnlockedBits = FBits;
    return;
  }
  if (!FLocked)
    FFigures.UnlockedBits += FHuntBits;
  FFigures.Judged = FBits - FFigures.UnlockedBits - FN - LockRun;
}

} // namespace Seqchk
