// The pseudorandom bit sequences of ITU-T O.150 that bit-error-rate
// testers send: b[t] = b[t-n] XOR b[t-m], b[0] .. b[n-1] all ones, each
// output bit o[t] = b[t] or its inverse, packed into bytes least (or most)
// significant bit first. The period of the longest is 256 MiB: nothing
// here stores it, every byte is made as it is needed.
#ifndef SEQCHK_MASTERS_PRBS_H
#define SEQCHK_MASTERS_PRBS_H

#include "masters/ExpectedStream.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Masters {

// One sequence of the table: its register length n, its second tap m,
// and whether O.150 sends it inverted.
struct TPrbsSequence {
  const char *Name;
  int Length;
  int Tap;
  bool Inverted;
};

// The 8 sequences, shortest first.
std::span<const TPrbsSequence> PrbsSequences() noexcept;

// A sequence as it goes on the wire: which one, its polarity, its order.
struct TPrbsVariant {
  std::size_t Index = 0; // into PrbsSequences()
  bool Inverted = false;
  bool LsbFirst = true;
  const TPrbsSequence &Sequence() const noexcept {
    return PrbsSequences()[Index];
  }
  bool operator==(const TPrbsVariant &) const = default;
};

// What -prbs=NAME asks for: one variant, or (auto) every polarity and
// order of one sequence or of all of them.
struct TPrbsChoice {
  TPrbsVariant Variant;
  bool AnyForm = false;     // auto: either polarity and either order
  bool AnySequence = false; // auto alone: every sequence of the table
  std::string Name;         // as the lines name it: "23", "31i", "auto23"
};

// NAME in either case: 7 ... 31 with the suffixes i and m, auto23, auto.
std::optional<TPrbsChoice> ParsePrbsName(std::string_view Name);

// The variants a choice stands for, in the order they are tried.
std::size_t PrbsCandidates(const TPrbsChoice &Choice,
                           std::array<TPrbsVariant, 32> &Out) noexcept;

// The wire bytes of 64 bits b[t] .. b[t+63] held in Word (b[t] in bit 0),
// and back: the same operation either way.
std::uint64_t PrbsWireWord(std::uint64_t Word, const TPrbsVariant &V) noexcept;
// The same for one byte of 8 bits.
unsigned char PrbsWireByte(unsigned char Bits, const TPrbsVariant &V) noexcept;

// The n bits of the register from bit Bit of the sequence on, b[Bit] in
// bit 0, b[Bit + n - 1] in bit n - 1; Bit taken modulo the period.
std::uint64_t PrbsStateAt(const TPrbsSequence &S, std::uint64_t Bit) noexcept;
// 2^n - 1 bits.
std::uint64_t PrbsPeriod(const TPrbsSequence &S) noexcept;

// Makes the bits of a variant 64 at a time, from a bit of the sequence on.
class TPrbsGenerator {
public:
  explicit TPrbsGenerator(const TPrbsVariant &V, std::uint64_t Bit = 0);
  // Size wire bytes, from where the generator stands on.
  void Fill(unsigned char *Out, std::size_t Size) noexcept;

private:
  static constexpr std::size_t Batch = 4; // words made side by side
  static constexpr std::size_t Ring = 64; // words of history, 4096 bits
  // A tap as words back and a shift: the 64 bits that lie that far
  // before a word.
  struct TTap {
    std::uint64_t Back = 0;
    unsigned Shift = 0;
  };
  static std::uint64_t Extract(const std::uint64_t *Words, std::uint64_t Word,
                               const TTap &Tap) noexcept;
  // The next 64 bits of b, b[t] in bit 0.
  std::uint64_t NextWord() noexcept;
  void MakeBatch() noexcept;
  // Whole batches straight into Out, once every word made is given out;
  // the bytes left.
  std::size_t FillBatches(unsigned char *&Out, std::size_t Size) noexcept;
  TPrbsVariant FVariant;
  // b[t] = b[t - FFar] XOR b[t - FNear]: the recurrence squared until both
  // taps lie a whole batch back, so that a batch of 64-bit words comes
  // out in one step.
  TTap FFar, FNear;
  std::array<std::uint64_t, Ring> FWords{};
  std::uint64_t FMade = 0;  // words made so far
  std::uint64_t FGiven = 0; // words given out
  std::uint64_t FLeft = 0;  // wire bytes of the latest word not given out
  int FLeftCount = 0;       // bits of them
};

// A variant from a bit phase on, as an expected stream: position P is the
// byte of the bits from Phase + 8 P on.
class TPrbsStream final : public TExpectedStream {
public:
  TPrbsStream(const TPrbsVariant &V, std::uint64_t Phase) noexcept
      : FVariant(V), FPhase(Phase) {}
  std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                    std::uint64_t Position) const noexcept override;
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override;
  unsigned char Byte(std::uint64_t Position) const noexcept override;

private:
  std::uint64_t BitOf(std::uint64_t Position) const noexcept;
  TPrbsVariant FVariant;
  std::uint64_t FPhase;
};

// How many of the Size wire bytes at Bytes obey the recurrence bit for
// bit, from the bit after Before on: Before holds the 64 bits of b that
// came before them (the latest in bit 63). With Own, the first n bits of
// the bytes are not judged: they are the register that judges the rest.
std::size_t PrbsCleanBytes(const unsigned char *Bytes, std::size_t Size,
                           const TPrbsVariant &V, std::uint64_t Before,
                           bool Own) noexcept;

// The latest 64 bits of b (the latest in bit 63) once the Count wire bytes
// at Bytes have followed the 64 in Before.
std::uint64_t PrbsBitsAfter(std::uint64_t Before, const unsigned char *Bytes,
                            std::size_t Count, const TPrbsVariant &V) noexcept;

// The 64 bits of b that follow the 64 in Before (the latest in bit 63),
// b[t] in bit 0: as many at a time as the nearer tap lies back.
inline std::uint64_t PrbsNextWord(std::uint64_t Before,
                                  const TPrbsSequence &S) noexcept {
  const auto N = static_cast<unsigned>(S.Length);
  const auto M = static_cast<unsigned>(S.Tap);
  for (unsigned Made = 0; Made < 64;) {
    const unsigned Step = std::min(M, 64 - Made);
    const std::uint64_t Next =
        (Before >> (64 - N) ^ Before >> (64 - M)) & ((1ull << Step) - 1);
    Before = Before >> Step | Next << (64 - Step);
    Made += Step;
  }
  return Before;
}

} // namespace Masters

#endif
