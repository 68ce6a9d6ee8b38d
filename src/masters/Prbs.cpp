#include "masters/Prbs.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace Masters {

namespace {
constexpr TPrbsSequence Sequences[] = {
    {"7", 7, 6, false},   {"9", 9, 5, false},   {"11", 11, 9, false},
    {"15", 15, 14, true}, {"20", 20, 3, false}, {"23", 23, 18, true},
    {"29", 29, 27, true}, {"31", 31, 28, true}};

// Eight bytes as one word, the first in the lowest bits, on every host.
inline std::uint64_t Load64(const unsigned char *P) noexcept {
  std::uint64_t W = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&W, P, sizeof W);
  } else {
    for (int I = 7; I >= 0; --I)
      W = W << 8 | P[I];
  }
  return W;
}

inline void Store64(unsigned char *P, std::uint64_t W) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(P, &W, sizeof W);
  } else {
    for (int I = 0; I < 8; ++I)
      P[I] = static_cast<unsigned char>(W >> (8 * I));
  }
}

// The bits of each byte of W in reverse order.
std::uint64_t ReverseEachByte(std::uint64_t W) noexcept {
  W = (W >> 1 & 0x5555555555555555ull) | (W & 0x5555555555555555ull) << 1;
  W = (W >> 2 & 0x3333333333333333ull) | (W & 0x3333333333333333ull) << 2;
  return (W >> 4 & 0x0F0F0F0F0F0F0F0Full) | (W & 0x0F0F0F0F0F0F0F0Full) << 4;
}

// Polynomials over GF(2) in the bits of a word, modulo the sequence's
// characteristic polynomial x^n + x^(n-m) + 1: x^t modulo it gives bit t
// of the sequence from its first n bits.
std::uint64_t Modulus(const TPrbsSequence &S) noexcept {
  return 1ull << S.Length | 1ull << (S.Length - S.Tap) | 1ull;
}

std::uint64_t MulMod(std::uint64_t A, std::uint64_t B,
                     const TPrbsSequence &S) noexcept {
  std::uint64_t P = 0;
  for (int I = 0; I < S.Length; ++I)
    if (B >> I & 1)
      P ^= A << I;
  for (int K = 2 * S.Length - 2; K >= S.Length; --K)
    if (P >> K & 1)
      P ^= Modulus(S) << (K - S.Length);
  return P;
}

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
  const std::size_t Letters = (Flip ? 1u : 0u) + (Msb ? 1u : 0u);
  // Each suffix at most once, and none after auto.
  if (Suffix.size() != Letters || (Choice.AnyForm && Letters > 0))
    return std::nullopt;
  Choice.Variant.Index =
      static_cast<std::size_t>(Found - std::begin(Sequences));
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
  if (!V.LsbFirst)
    Word = ReverseEachByte(Word);
  return V.Inverted ? ~Word : Word;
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
  while ((static_cast<std::uint64_t>(S.Tap) << K) < 64 * Batch)
    ++K;
  const auto TapOf = [](std::uint64_t Bits) {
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
  FMade = FGiven = Made;
  return Size;
}

void TPrbsGenerator::Fill(unsigned char *Out, std::size_t Size) noexcept {
  for (; Size > 0 && FLeftCount > 0; --Size, FLeftCount -= 8, FLeft >>= 8)
    *Out++ = static_cast<unsigned char>(FLeft);
  for (; Size >= 8 && FGiven < FMade; Size -= 8, Out += 8)
    Store64(Out, PrbsWireWord(NextWord(), FVariant));
  if (FGiven == FMade && Size >= 8 * Batch)
    Size = FillBatches(Out, Size);
  for (; Size >= 8; Size -= 8, Out += 8)
    Store64(Out, PrbsWireWord(NextWord(), FVariant));
  if (Size == 0)
    return;
  FLeft = PrbsWireWord(NextWord(), FVariant);
  FLeftCount = 64;
  for (; Size > 0; --Size, FLeftCount -= 8, FLeft >>= 8)
    *Out++ = static_cast<unsigned char>(FLeft);
}

std::uint64_t TPrbsStream::BitOf(std::uint64_t Position) const noexcept {
  const std::uint64_t L = PrbsPeriod(FVariant.Sequence());
  return (FPhase % L + Position % L * 8 % L) % L;
}

void TPrbsStream::Fill(std::uint64_t Position, unsigned char *Out,
                       std::size_t Size) const noexcept {
  TPrbsGenerator(FVariant, BitOf(Position)).Fill(Out, Size);
}

unsigned char TPrbsStream::Byte(std::uint64_t Position) const noexcept {
  unsigned char B = 0;
  Fill(Position, &B, 1);
  return B;
}

std::size_t TPrbsStream::Match(const unsigned char *Bytes, std::size_t Size,
                               std::uint64_t Position) const noexcept {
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

namespace {
// Blocks of 64 bytes that all obey the recurrence, the 8 bytes before
// Bytes included in the judgement: every word and the one before it come
// from memory, so that the words are judged side by side (and in vector
// registers where the compiler can), one branch a block.
template <bool LsbFirst>
std::size_t CleanBlocksOf(const unsigned char *Bytes, std::size_t Size,
                          unsigned N, unsigned M, std::uint64_t Inverse) {
  constexpr std::size_t Block = 64;
  std::size_t Done = 0;
  for (; Size - Done >= Block; Done += Block) {
    std::uint64_t Any = 0;
    for (std::size_t J = 0; J < Block; J += 8) {
      std::uint64_t W = Load64(Bytes + Done + J);
      std::uint64_t P = Load64(Bytes + Done + J - 8);
      if constexpr (!LsbFirst) {
        W = ReverseEachByte(W);
        P = ReverseEachByte(P);
      }
      // Each of three inverted terms inverts the sum once.
      Any |= W ^ (W << N | P >> (64 - N)) ^ (W << M | P >> (64 - M)) ^ Inverse;
    }
    if (Any != 0)
      break;
  }
  return Done;
}

std::size_t CleanBlocks(const unsigned char *Bytes, std::size_t Size,
                        const TPrbsVariant &V) {
  const auto N = static_cast<unsigned>(V.Sequence().Length);
  const auto M = static_cast<unsigned>(V.Sequence().Tap);
  const std::uint64_t Inverse = V.Inverted ? ~0ull : 0;
  return V.LsbFirst ? CleanBlocksOf<true>(Bytes, Size, N, M, Inverse)
                    : CleanBlocksOf<false>(Bytes, Size, N, M, Inverse);
}
} // namespace

std::size_t PrbsCleanBytes(const unsigned char *Bytes, std::size_t Size,
                           const TPrbsVariant &V, std::uint64_t Before,
                           bool Own) noexcept {
  const unsigned N = static_cast<unsigned>(V.Sequence().Length);
  const unsigned M = static_cast<unsigned>(V.Sequence().Tap);
  std::uint64_t Skip = Own ? (1ull << N) - 1 : 0;
  if (Own && Size >= 8) {
    // The first word holds the register: judged on its own, then the rest
    // from it.
    const std::uint64_t W = PrbsWireWord(Load64(Bytes), V);
    const std::uint64_t E = (W ^ W << N ^ W << M) & ~Skip;
    if (E != 0)
      return static_cast<std::size_t>(std::countr_zero(E)) / 8;
    return 8 + PrbsCleanBytes(Bytes + 8, Size - 8, V, W, false);
  }
  std::uint64_t Prev = Before;
  // e[t] = b[t] ^ b[t-n] ^ b[t-m] is zero wherever the recurrence holds:
  // 64 bits of it in a few shifts.
  const auto Syndrome = [&](std::uint64_t W) {
    const std::uint64_t E =
        W ^ (W << N | Prev >> (64 - N)) ^ (W << M | Prev >> (64 - M));
    return E & ~Skip;
  };
  std::size_t Done = 0;
  if (!Own && Size >= 8) {
    const std::uint64_t W = PrbsWireWord(Load64(Bytes), V);
    if (const std::uint64_t E = Syndrome(W))
      return static_cast<std::size_t>(std::countr_zero(E)) / 8;
    Prev = W;
    Done = 8 + CleanBlocks(Bytes + 8, Size - 8, V);
    if (Done > 8)
      Prev = PrbsWireWord(Load64(Bytes + Done - 8), V);
  }
  for (; Size - Done >= 8; Done += 8) {
    const std::uint64_t W = PrbsWireWord(Load64(Bytes + Done), V);
    if (const std::uint64_t E = Syndrome(W))
      return Done + static_cast<std::size_t>(std::countr_zero(E)) / 8;
    Skip = 0;
    Prev = W;
  }
  if (Done == Size)
    return Size;
  unsigned char Tail[8] = {};
  std::copy(Bytes + Done, Bytes + Size, Tail);
  const std::uint64_t W = PrbsWireWord(Load64(Tail), V);
  const std::uint64_t Valid = (1ull << (8 * (Size - Done))) - 1;
  if (const std::uint64_t E = Syndrome(W) & Valid)
    return Done + static_cast<std::size_t>(std::countr_zero(E)) / 8;
  return Size;
}

std::uint64_t PrbsBitsAfter(std::uint64_t Before, const unsigned char *Bytes,
                            std::size_t Count, const TPrbsVariant &V) noexcept {
  if (Count >= 8)
    return PrbsWireWord(Load64(Bytes + Count - 8), V);
  if (Count == 0)
    return Before;
  unsigned char Tail[8] = {};
  std::copy(Bytes, Bytes + Count, Tail);
  // The bytes past Count (inverted, where the variant is) fall off the top.
  const auto Shift = static_cast<unsigned>(8 * Count);
  return Before >> Shift | PrbsWireWord(Load64(Tail), V) << (64 - Shift);
}

} // namespace Masters
