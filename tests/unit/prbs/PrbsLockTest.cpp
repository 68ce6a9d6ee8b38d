// The lock, the bit errors and the lost windows, held to the bit-by-bit
// model on clean and damaged streams, however the input is split.
#include "seqchk/prbs/PrbsLock.h"
#include "PrbsModel.h"
#include "masters/Prbs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {
using Masters::TPrbsVariant;
using Seqchk::TPrbsLock;

// These tests build a PRBS stream with the bit-by-bit model, damage it in a known way, and feed it
// to the lock. Most compare the lock's figures with those PrbsModel::Check gives for the same
// bytes; the others compare with figures worked out by hand. Feed cuts the stream into pieces and
// ends with Finish, after which the figures are read. ExpectModel repeats that for several cuts,
// with and without bytes judged ahead.
PrbsModel::TForm FormOf(const TPrbsVariant &V) {
  return {V.Sequence().Length, V.Sequence().Tap, V.Inverted, V.LsbFirst};
}

// The bits of V from bit Start on, Count of them (before packing).
std::vector<int> BitsFrom(const TPrbsVariant &V, std::size_t Start,
                          std::size_t Count) {
  // The model can only run from its first bit, so the bits before Start are made and dropped.
  auto All = PrbsModel::Bits(FormOf(V), Start + Count);
  return {All.begin() + static_cast<long>(Start), All.end()};
}

Masters::TPrbsChoice ChoiceOf(const char *Name) {
  // The parsed name is dereferenced unchecked, so Name must be one that ParsePrbsName accepts.
  return *Masters::ParsePrbsName(Name);
}

// Feeds the lock as the reader would: in pieces, each judged on its own
// from its first n bits where the reading threads would have (Judged).
void Feed(TPrbsLock &Lock, const std::vector<unsigned char> &Bytes,
          std::size_t Piece, const TPrbsVariant *Judged) {
  // Piece must not be 0 unless Bytes is empty, or the loop would never advance.
  for (std::size_t At = 0; At < Bytes.size(); At += Piece) {
    const std::size_t Size = std::min(Piece, Bytes.size() - At);
    // With Judged null the count is 0, which vouches for no byte and leaves all the checking to
    // the lock.
    const std::size_t Known =
        Judged
            ? Masters::PrbsCleanBytes(Bytes.data() + At, Size, *Judged, 0, true)
            : 0;
    Lock.Feed(Bytes.data() + At, Size, Known);
  }
  // The model also judges a last window cut short, so the figures can only be compared after
  // Finish.
  Lock.Finish();
}

// Every way of feeding the lock gives the model's figures.
void ExpectModel(const char *Name, const std::vector<unsigned char> &Bytes) {
  const Masters::TPrbsChoice Choice = ChoiceOf(Name);
  // The model sees the stream whole, so one result serves for all the ways of splitting it.
  const PrbsModel::TCounts Want =
      PrbsModel::Check(FormOf(Choice.Variant), Bytes);
  // Thirteen bytes are 104 bits, so those pieces end inside 64-bit words.
  for (const std::size_t Piece :
       {Bytes.size(), std::size_t{1}, std::size_t{13}, std::size_t{4096}})
    for (const bool Judged : {false, true}) {
      SCOPED_TRACE("pieces of " + std::to_string(Piece) +
                   (Judged ? ", judged where read" : ""));
      TPrbsLock Lock(Choice, false);
      std::uint64_t Listed = 0;
      // The callback must come once per errored byte, not once per wrong bit, so its count is held
      // to Want.F below.
      Lock.OnBitErrors = [&](const Seqchk::TBitErrors &) { ++Listed; };
      Feed(Lock, Bytes, Piece, Judged ? &Choice.Variant : nullptr);
      const Seqchk::TPrbsFigures &F = Lock.Figures();
      EXPECT_EQ(F.Locked, Want.Locked);
      EXPECT_EQ(F.BitErrors, Want.E);
      EXPECT_EQ(F.ErroredBytes, Want.F);
      EXPECT_EQ(F.SyncLosses, Want.S);
      EXPECT_EQ(F.UnlockedBits, Want.U);
      EXPECT_EQ(Listed, Want.F);
      // Without a lock the model counts the whole stream as unlocked, and the subtraction below
      // would wrap below zero.
      if (Want.Locked) {
        // The first lock's register and its 64 right predictions are neither judged nor unlocked.
        // A clean PRBS-31 stream of 6000 bytes gives 48000 - 0 - 31 - 64 = 47905 judged bits.
        EXPECT_EQ(F.Judged, 8 * Bytes.size() - Want.U -
                                static_cast<std::uint64_t>(
                                    Choice.Variant.Sequence().Length) -
                                64);
      }
    }
}

// Start counts bits, not bytes, so a stream can begin at any phase within a byte.
std::vector<unsigned char> Stream(const char *Name, std::size_t Start,
                                  std::size_t Bytes) {
  const TPrbsVariant V = ChoiceOf(Name).Variant;
  return PrbsModel::Pack(BitsFrom(V, Start, 8 * Bytes), V.LsbFirst);
}

TEST(PrbsLock, CleanStreamsFromAnyBitLockAndCountNothing) {
  std::mt19937_64 Random(31);
  for (const char *Name :
       {"7", "9", "11", "15", "20", "23", "29", "31", "31i", "23m", "15im"}) {
    SCOPED_TRACE(Name);
    const auto Start = static_cast<std::size_t>(Random() % 100000);
    const auto Bytes = Stream(Name, Start, 6000);
    ExpectModel(Name, Bytes);
    // Agreement with the model alone would not show that a clean stream locks and counts nothing,
    // so that is asked directly here.
    TPrbsLock Lock(ChoiceOf(Name), false);
    Lock.Feed(Bytes.data(), Bytes.size());
    Lock.Finish();
    EXPECT_TRUE(Lock.Figures().Locked);
    EXPECT_EQ(Lock.Figures().BitErrors + Lock.Figures().UnlockedBits +
                  Lock.Figures().SyncLosses,
              0u);
  }
}

// The model predicts from its own output once locked, so a wrong input bit is not fed back and
// counts once. The mask 0x11 flips two bits, giving six bit errors in five bytes. Byte 39999 is
// the last one, in a window cut short by the end of input.
TEST(PrbsLock, IsolatedFlipsCountOnceEach) {
  auto Bytes = Stream("31", 12345, 40000);
  const std::size_t Flips[][2] = {
      {100, 0x01}, {101, 0x80}, {5000, 0x11}, {5001, 0x01}, {39999, 0x40}};
  for (const auto &F : Flips)
    Bytes[F[0]] ^= static_cast<unsigned char>(F[1]);
  ExpectModel("31", Bytes);
  TPrbsLock Lock(ChoiceOf("31"), false);
  std::vector<Seqchk::TBitErrors> Listed;
  Lock.OnBitErrors = [&](const Seqchk::TBitErrors &E) { Listed.push_back(E); };
  Lock.Feed(Bytes.data(), Bytes.size());
  Lock.Finish();
  EXPECT_EQ(Lock.Figures().BitErrors, 6u);
  EXPECT_EQ(Lock.Figures().ErroredBytes, 5u);
  ASSERT_EQ(Listed.size(), 5u);
  for (std::size_t I = 0; I < 5; ++I) {
    EXPECT_EQ(Listed[I].Offset, Flips[I][0]);
    // Bits is the mask of wrong bits within the byte, equal to the mask flipped in.
    EXPECT_EQ(Listed[I].Bits, Flips[I][1]);
  }
}

// A window of 1024 bits keeps its lock with 204 wrong bits (204 * 5 = 1020) and loses it with 205
// (1025). About half of a burst's bits are wrong, so growing lengths pass through both outcomes.
// From 2047 bits on, a burst covers a whole window wherever it starts.
TEST(PrbsLock, BurstsOfEveryLengthUpTo2048Bits) {
  const auto Clean = Stream("23", 777, 2000);
  const Masters::TPrbsChoice Choice = ChoiceOf("23");
  const PrbsModel::TForm Form = FormOf(Choice.Variant);
  std::mt19937_64 Random(23);
  for (std::size_t Length = 1; Length <= 2048; ++Length) {
    auto Bits = PrbsModel::Unpack(Clean, true);
    const auto From = static_cast<std::size_t>(3000 + Random() % 3000);
    // The first and last bits are always flipped, so the burst is exactly Length bits long; those
    // between are flipped at random.
    for (std::size_t T = From; T < From + Length; ++T)
      Bits[T] ^= static_cast<int>(Random() & 1) |
                 (T == From || T + 1 == From + Length);
    const auto Bytes = PrbsModel::Pack(Bits, true);
    const PrbsModel::TCounts Want = PrbsModel::Check(Form, Bytes);
    TPrbsLock Lock(Choice, false);
    // Odd lengths are fed with bytes judged ahead, even ones without.
    Feed(Lock, Bytes, 512, Length % 2 ? &Choice.Variant : nullptr);
    const Seqchk::TPrbsFigures &F = Lock.Figures();
    ASSERT_EQ(F.BitErrors, Want.E) << Length;
    ASSERT_EQ(F.ErroredBytes, Want.F) << Length;
    ASSERT_EQ(F.SyncLosses, Want.S) << Length;
    ASSERT_EQ(F.UnlockedBits, Want.U) << Length;
  }
}

TEST(PrbsLock, DamagedStreams) {
  struct TCase {
    const char *What;
    const char *Checked; // the name the check is given
    std::vector<unsigned char> Bytes;
  };
  // From + Size must stay within the 8000 bytes. A stretch of 700 bytes is 5600 bits, enough to
  // cover several whole windows.
  auto Stuck = [](unsigned char Value, std::size_t From, std::size_t Size) {
    auto Bytes = Stream("15", 99, 8000);
    std::fill_n(Bytes.begin() + static_cast<long>(From), Size, Value);
    return Bytes;
  };
  auto Slip = Stream("31", 4321, 8000);
  {
    auto Bits = PrbsModel::Unpack(Slip, true);
    // Bit 20003 is bit 3 of byte 2500; every later bit moves one place earlier. The 0 added at the
    // end restores a multiple of eight, as Pack would otherwise drop the last seven bits.
    Bits.erase(Bits.begin() + 20003);
    Bits.push_back(0);
    Slip = PrbsModel::Pack(Bits, true);
  }
  // PRBS-31 needs 31 + 64 = 95 bits to lock: 11 bytes hold 88, while 12 hold 96 and leave one bit
  // to judge. Constant input must not lock: an all-zero register is refused, all ones predict 0 on
  // a plain sequence, and on an inverted one they become zeros.
  const TCase Cases[] = {
      {"stuck at 0 in the middle", "15", Stuck(0x00, 3000, 700)},
      {"stuck at 1 in the middle", "15", Stuck(0xFF, 3000, 700)},
      {"stuck at 0 throughout", "7", std::vector<unsigned char>(3000, 0x00)},
      {"stuck at 1 throughout", "7", std::vector<unsigned char>(3000, 0xFF)},
      {"stuck at 1 on an inverted sequence", "31",
       std::vector<unsigned char>(3000, 0xFF)},
      {"a slip of one bit", "31", Slip},
      {"another sequence", "7", Stream("9", 5, 4000)},
      {"an inverted stream", "7", Stream("7i", 5, 4000)},
      {"bytes most significant bit first", "23", Stream("23m", 5, 4000)},
      {"too short to lock", "31", Stream("31", 5, 11)},
      {"just long enough to lock", "31", Stream("31", 5, 12)},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.What);
    ExpectModel(C.Checked, C.Bytes);
  }
}

TEST(PrbsLock, AutoFindsTheFormAndTheSequence) {
  struct TCase {
    const char *Asked, *Sent;
  } const Cases[] = {{"auto23", "23"},   {"auto23", "23i"}, {"auto23", "23m"},
                     {"auto23", "23im"}, {"auto", "7"},     {"auto", "20im"},
                     {"auto", "31i"},    {"auto", "11m"}};
  for (const TCase &C : Cases) {
    SCOPED_TRACE(std::string(C.Asked) + " on " + C.Sent);
    auto Bytes = Stream(C.Sent, 1000, 5000);
    // One bit is flipped in either bit order, long after the lock, so it cannot disturb the search
    // for the form.
    Bytes[3000] ^= 0x08;
    for (const bool Strict : {false, true}) {
      TPrbsLock Lock(ChoiceOf(C.Asked), Strict);
      Lock.Feed(Bytes.data(), Bytes.size());
      Lock.Finish();
      EXPECT_EQ(Lock.Figures().Found, ChoiceOf(C.Sent).Variant);
      if (Strict) {
        EXPECT_EQ(Lock.Mismatch(), std::optional<std::uint64_t>(3000));
      } else {
        EXPECT_EQ(Lock.Figures().BitErrors, 1u);
        // Trying several forms must not cost bits: the right one locks as early as if it had been
        // named.
        EXPECT_EQ(Lock.Figures().UnlockedBits, 0u);
      }
    }
  }
}

// The first 29 bits fill the register and are not predicted themselves. A flip of bit 8 therefore
// shows only in a later bit that reads it, the last being 8 + 29 = 37, in byte 4. Byte 6's flip is
// bit 53, already predicted though the lock needs 93 bits, so it is reported where it lies.
TEST(PrbsLock, StrictStopsAtTheFirstBitPredictedWrong) {
  struct TCase {
    const char *What;
    std::size_t Byte; // flipped, or SIZE_MAX for none
    unsigned char Flip;
    std::optional<std::uint64_t> At;
  } const Cases[] = {
      {"clean", SIZE_MAX, 0, std::nullopt},
      {"in the register: the first bit that reads it is wrong", 1, 0x01, 4},
      {"before the lock", 6, 0x20, 6},
      {"after the lock", 900, 0x80, 900},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.What);
    auto Bytes = Stream("29", 50, 1000);
    if (C.Byte != SIZE_MAX)
      Bytes[C.Byte] ^= C.Flip;
    const Masters::TPrbsChoice Choice = ChoiceOf("29");
    TPrbsLock Lock(Choice, true);
    // Byte 900 opens a piece, and its flipped bit is among the 29 that a piece judged alone cannot
    // check. The lock must find it from the bytes before, and report its offset in the stream, not
    // in the piece.
    Feed(Lock, Bytes, 100, &Choice.Variant);
    EXPECT_EQ(Lock.Mismatch(), C.At);
  }
}

} // namespace
