/*
 * Makes the bits of a pseudorandom sequence from any position on without running through those
 * before it. ParsePrbsName and PrbsCandidates turn a name into variants to try. For a variant,
 * TPrbsStream maps a byte position to a bit of the period, PrbsStateAt computes the register there
 * with polynomial arithmetic, and TPrbsGenerator grows it into a ring of 64-bit words. The ring
 * holds plain sequence bits; polarity and bit order are applied as the words are written out.
 */
#include "masters/Prbs.h"

#include "PrbsWords.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace Masters {

namespace {
// The columns are name, n, m and polarity. A variant's Index counts rows here, and the scan table
// in PrbsClean.cpp follows the same order, so a new or moved row must be matched there to keep its
// fixed-tap scan.
constexpr TPrbsSequence Sequences[] = {
    {"7", 7, 6, false},   {"9", 9, 5, false},   {"11", 11, 9, false},
    {"15", 15, 14, true}, {"20", 20, 3, false}, {"23", 23, 18, true},
    {"29", 29, 27, true}, {"31", 31, 28, true}};

// Polynomials over GF(2) in the bits of a word, modulo the sequence's
// characteristic polynomial x^n + x^(n-m) + 1: x^t modulo it gives bit t
// of the sequence from its first n bits.
std::uint64_t Modulus(const TPrbsSequence &S) noexcept {
  // For "7" (n = 7, m = 6) this is 128 + 2 + 1 = 131, or x^7 + x + 1.
  return 1ull << S.Length | 1ull << (S.Length - S.Tap) | 1ull;
}

// A and B must have degree below n. Their product then has degree at most 2n - 2, which is 60 for
// the longest sequence and fits the word.
std::uint64_t MulMod(std::uint64_t A, std::uint64_t B,
                     const TPrbsSequence &S) noexcept {
  std::uint64_t P = 0;
  for (int I = 0; I < S.Length; ++I)
    if (B >> I & 1)
      P ^= A << I;
  // From the top down, because clearing bit K may set lower bits that still have to be reduced.
  for (int K = 2 * S.Length - 2; K >= S.Length; --K)
    if (P >> K & 1)
      P ^= Modulus(S) << (K - S.Length);
  return P;
}

// Square and multiply: X runs through x, x^2, x^4 and so on, so even a position near 2^31 takes
// about 31 rounds.
std::uint64_t PowerOfX(std::uint64_t E, const TPrbsSequence &S) noexcept {
  std::uint64_t R = 1, X = 2;
  for (; E > 0; E >>= 1) {
    if (E & 1)
      R = MulMod(R, X, S);
    X = MulMod(X, X, S);
  }
  return R;
}
} // namespace

std::span<const TPrbsSequence> PrbsSequences() noexcept { return Sequences; }

std::uint64_t PrbsPeriod(const TPrbsSequence &S) noexcept {
  return (1ull << S.Length) - 1;
}

std::optional<TPrbsChoice> ParsePrbsName(std::string_view Name) {
  std::string Lower;
  for (const char C : Name)
    Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  TPrbsChoice Choice;
  std::string_view Rest = Lower;
  if (Rest.starts_with("auto")) {
    Rest.remove_prefix(4);
    Choice.AnyForm = true;
    if (Rest.empty()) {
      Choice.AnySequence = true;
      Choice.Name = "auto";
      return Choice;
    }
  }
  const std::size_t Digits = Rest.find_first_not_of("0123456789");
  const std::string_view Number = Rest.substr(0, Digits);
  const std::string_view Suffix =
      Digits == std::string_view::npos ? "" : Rest.substr(Digits);
  const auto Found =
      std::find_if(std::begin(Sequences), std::end(Sequences),
                   [&](const TPrbsSequence &S) { return Number == S.Name; });
  if (Found == std::end(Sequences))
    return std::nullopt;
  const bool Flip = Suffix.find('i') != std::string_view::npos;
  const bool Msb = Suffix.find('m') != std::string_view::npos;
  // Counting the distinct letters found and comparing with the length refuses both repeats and
  // strangers: "23ii" has two characters but one letter. "23mi" passes and is named "23im".
  const std::size_t Letters = (Flip ? 1u : 0u) + (Msb ? 1u : 0u);
  // Each suffix at most once, and none after auto.
  if (Suffix.size() != Letters || (Choice.AnyForm && Letters > 0))
    return std::nullopt;
  Choice.Variant.Index =
      static_cast<std::size_t>(Found - std::begin(Sequences));
  // The suffix i flips the table's polarity rather than setting it: "23" is inverted, "23i" is
  // not.
  Choice.Variant.Inverted = Found->Inverted != Flip;
  Choice.Variant.LsbFirst = !Msb;
  Choice.Name = (Choice.AnyForm ? "auto" : "") + std::string(Number) +
                (Flip ? "i" : "") + (Msb ? "m" : "");
  return Choice;
}

std::size_t PrbsCandidates(const TPrbsChoice &Choice,
                           std::array<TPrbsVariant, 32> &Out) noexcept {
  if (!Choice.AnyForm) {
    Out[0] = Choice.Variant;
    return 1;
  }
  std::size_t Count = 0;
  const std::size_t First = Choice.AnySequence ? 0 : Choice.Variant.Index;
  // Four forms a sequence: "auto23" gives 4 variants and "auto" gives 8 x 4 = 32, just what Out
  // can hold.
  const std::size_t Last =
      Choice.AnySequence ? std::size(Sequences) : First + 1;
  // O.150's own form of each sequence first.
  for (std::size_t I = First; I < Last; ++I)
    for (const bool Msb : {false, true})
      for (const bool Flip : {false, true})
        Out[Count++] = {I, Sequences[I].Inverted != Flip, !Msb};
  return Count;
}

std::uint64_t PrbsWireWord(std::uint64_t Word, const TPrbsVariant &V) noexcept {
  return WireWord(Word, V);
}

unsigned char PrbsWireByte(unsigned char Bits, const TPrbsVariant &V) noexcept {
  return static_cast<unsigned char>(PrbsWireWord(Bits, V));
}

std::uint64_t PrbsStateAt(const TPrbsSequence &S, std::uint64_t Bit) noexcept {
  // b[0 .. 2n - 2], from the n ones the sequence starts with.
  const int N = S.Length;
  std::uint64_t Start = (1ull << N) - 1;
  for (int T = N; T < 2 * N - 1; ++T)
    Start |= ((Start >> (T - N)) ^ (Start >> (T - S.Tap))) << T & (1ull << T);
  const std::uint64_t R = PowerOfX(Bit % PrbsPeriod(S), S);
  std::uint64_t State = 0;
  for (int I = 0; I < N; ++I) {
    std::uint64_t B = 0;
    for (int J = 0; J < N; ++J)
      B ^= (R >> J) & (Start >> (I + J)) & 1;
    State |= B << I;
  }
  return State;
}

TPrbsGenerator::TPrbsGenerator(const TPrbsVariant &V, std::uint64_t Bit)
    : FVariant(V) {
  const TPrbsSequence &S = V.Sequence();
  int K = 0;
  // Squaring the recurrence doubles both taps. For "23" K ends at 4, as 18 x 16 = 288 is the first
  // to reach 256 bits; the far tap becomes 23 x 16 = 368.
  while ((static_cast<std::uint64_t>(S.Tap) << K) < 64 * Batch)
    ++K;
  const auto TapOf = [](std::uint64_t Bits) {
    // Rounds the words back up and makes good the excess by the shift: 368 bits are 6 words back,
    // then 16 bits forward.
    const auto Shift = static_cast<unsigned>((64 - Bits % 64) % 64);
    return TTap{Bits / 64 + (Shift ? 1 : 0), Shift};
  };
  FFar = TapOf(static_cast<std::uint64_t>(S.Length) << K);
  FNear = TapOf(static_cast<std::uint64_t>(S.Tap) << K);
  // The first words bit by bit, enough history for the squared taps.
  const std::uint64_t State = PrbsStateAt(S, Bit);
  const auto BitAt = [&](std::size_t T) {
    return FWords[T / 64] >> (T % 64) & 1;
  };
  // The squared taps reach back up to 20 x 128 = 2560 bits, so they can't be used until that much
  // history exists; the original taps fill the whole ring.
  for (std::size_t T = 0; T < Ring * 64; ++T) {
    const std::uint64_t B =
        T < static_cast<std::size_t>(S.Length)
            ? State >> T & 1
            : BitAt(T - static_cast<std::size_t>(S.Length)) ^
                  BitAt(T - static_cast<std::size_t>(S.Tap));
    FWords[T / 64] |= B << (T % 64);
  }
  FMade = Ring;
}

std::uint64_t TPrbsGenerator::Extract(const std::uint64_t *Words,
                                      std::uint64_t Word,
                                      const TTap &Tap) noexcept {
  const std::uint64_t Low = Words[(Word - Tap.Back) % Ring];
  // Needed as a case of its own: the shift by 64 - 0 below would be undefined.
  if (Tap.Shift == 0)
    return Low;
  return Low >> Tap.Shift | Words[(Word - Tap.Back + 1) % Ring]
                                << (64 - Tap.Shift);
}

void TPrbsGenerator::MakeBatch() noexcept {
  // Each word of a batch depends only on words before it, so they are
  // made side by side.
  std::uint64_t W[Batch];
  for (std::size_t J = 0; J < Batch; ++J)
    W[J] = Extract(FWords.data(), FMade + J, FFar) ^
           Extract(FWords.data(), FMade + J, FNear);
  for (std::size_t J = 0; J < Batch; ++J)
    FWords[(FMade + J) % Ring] = W[J];
  FMade += Batch;
}

std::uint64_t TPrbsGenerator::NextWord() noexcept {
  // A batch overwrites the oldest words of the ring, so it is made only once all have been given
  // out.
  if (FGiven == FMade)
    MakeBatch();
  return FWords[FGiven++ % Ring];
}

std::size_t TPrbsGenerator::FillBatches(unsigned char *&Out,
                                        std::size_t Size) noexcept {
  // The state in locals: the bytes written may alias any member.
  const TPrbsVariant V = FVariant;
  const TTap Far = FFar, Near = FNear;
  std::uint64_t Made = FMade;
  std::array<std::uint64_t, Ring> Words = FWords;
  for (; Size >= 8 * Batch; Size -= 8 * Batch, Out += 8 * Batch) {
    std::uint64_t W[Batch];
    for (std::size_t J = 0; J < Batch; ++J)
      W[J] = Extract(Words.data(), Made + J, Far) ^
             Extract(Words.data(), Made + J, Near);
    for (std::size_t J = 0; J < Batch; ++J) {
      Words[(Made + J) % Ring] = W[J];
      Store64(Out + 8 * J, PrbsWireWord(W[J], V));
    }
    Made += Batch;
  }
  FWords = Words;
  // Both counts move together since the new words are already in Out. This holds only if none were
  // waiting on entry, which Fill checks before the call.
  FMade = FGiven = Made;
  return Size;
}

void TPrbsGenerator::Fill(unsigned char *Out, std::size_t Size) noexcept {
  // Bytes left from the last call go first. After a fresh Fill of 13 bytes, 3 bytes of the second
  // word wait here with FLeftCount at 24.
  for (; Size > 0 && FLeftCount > 0; --Size, FLeftCount -= 8, FLeft >>= 8)
    *Out++ = static_cast<unsigned char>(FLeft);
  for (; Size >= 8 && FGiven < FMade; Size -= 8, Out += 8)
    Store64(Out, PrbsWireWord(NextWord(), FVariant));
  if (FGiven == FMade && Size >= 8 * Batch)
    Size = FillBatches(Out, Size);
  for (; Size >= 8; Size -= 8, Out += 8)
    Store64(Out, PrbsWireWord(NextWord(), FVariant));
  // Returning here also keeps the bytes in FLeft, which the next word would replace.
  if (Size == 0)
    return;
  FLeft = PrbsWireWord(NextWord(), FVariant);
  FLeftCount = 64;
  for (; Size > 0; --Size, FLeftCount -= 8, FLeft >>= 8)
    *Out++ = static_cast<unsigned char>(FLeft);
}

std::uint64_t TPrbsStream::BitOf(std::uint64_t Position) const noexcept {
  const std::uint64_t L = PrbsPeriod(FVariant.Sequence());
  // Position is reduced before the multiplication so that times 8 can't overflow. With L = 127,
  // phase 5 and position 100: 800 % 127 = 38, plus 5 is bit 43.
  return (FPhase % L + Position % L * 8 % L) % L;
}

void TPrbsStream::Fill(std::uint64_t Position, unsigned char *Out,
                       std::size_t Size) const noexcept {
  // Each call sets up a new generator with its 4096 bits of history, so Byte pays that for a
  // single byte.
  TPrbsGenerator(FVariant, BitOf(Position)).Fill(Out, Size);
}

unsigned char TPrbsStream::Byte(std::uint64_t Position) const noexcept {
  unsigned char B = 0;
  Fill(Position, &B, 1);
  return B;
}

std::size_t TPrbsStream::Match(const unsigned char *Bytes, std::size_t Size,
                               std::uint64_t Position) const noexcept {
  // One generator serves the whole run, carrying on from block to block.
  TPrbsGenerator G(FVariant, BitOf(Position));
  unsigned char Block[4096];
  for (std::size_t Done = 0; Done < Size;) {
    const std::size_t Part = std::min(Size - Done, sizeof Block);
    G.Fill(Block, Part);
    const auto Diff = std::mismatch(Block, Block + Part, Bytes + Done);
    if (Diff.first != Block + Part)
      return Done + static_cast<std::size_t>(Diff.first - Block);
    Done += Part;
  }
  return Size;
}

} // namespace Masters
