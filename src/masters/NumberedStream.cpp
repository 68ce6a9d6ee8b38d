#include "masters/NumberedStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Masters {

namespace {
// The stream's words are least significant byte first on every system.
[[maybe_unused]] std::uint64_t Swapped(std::uint64_t V) noexcept {
  std::uint64_t R = 0;
  for (int I = 0; I < 8; ++I, V >>= 8)
    R = R << 8 | (V & 0xFF);
  return R;
}

std::uint64_t Load64(const unsigned char *P) noexcept {
  std::uint64_t V;
  std::memcpy(&V, P, sizeof V);
  if constexpr (std::endian::native == std::endian::big)
    V = Swapped(V);
  return V;
}

void Store64(unsigned char *P, std::uint64_t V) noexcept {
  if constexpr (std::endian::native == std::endian::big)
    V = Swapped(V);
  std::memcpy(P, &V, sizeof V);
}

// Two words in one vector register, where the machine has them.
typedef std::uint64_t TWords __attribute__((vector_size(16)));

// One 16-byte piece of In XOR the same of M and the key, added to D.
inline void Differ16(const unsigned char *In, const unsigned char *M,
                     const TWords &Key, TWords &D) noexcept {
  TWords A, B;
  std::memcpy(&A, In, 16);
  std::memcpy(&B, M, 16);
  D |= A ^ B ^ Key;
}

// The 128 bytes at In, XOR the 128 at M and the key: zero when they agree.
// (Passed by reference: a vector return value would depend on the
// machine's vector registers.) One test for 128 bytes: folding the two
// words together is what costs, not the XORs.
void Differ128(const unsigned char *In, const unsigned char *M,
               const TWords &Key, TWords &D) noexcept {
  D = TWords{0, 0};
  Differ16(In, M, Key, D);
  Differ16(In + 16, M + 16, Key, D);
  Differ16(In + 32, M + 32, Key, D);
  Differ16(In + 48, M + 48, Key, D);
  Differ16(In + 64, M + 64, Key, D);
  Differ16(In + 80, M + 80, Key, D);
  Differ16(In + 96, M + 96, Key, D);
  Differ16(In + 112, M + 112, Key, D);
}

unsigned char ByteOf(std::uint64_t Word, std::size_t I) noexcept {
  return static_cast<unsigned char>(Word >> (8 * (I % 8)));
}
} // namespace

TNumberedStream::TNumberedStream(std::size_t Count, std::uint64_t Key)
    : FCount(Count), FKey(Key), FMaster(Count - NumberBytes + 8) {}

std::uint64_t TNumberedStream::Word(std::uint64_t Block) const noexcept {
  std::uint64_t Z = FKey ^ ((Block + 1) * 0x9E3779B97F4A7C15u);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
  return Z ^ (Z >> 31);
}

unsigned char TNumberedStream::Byte(std::uint64_t Position) const noexcept {
  const std::uint64_t Block = Position / FCount;
  const auto At = static_cast<std::size_t>(Position % FCount);
  if (At < NumberBytes)
    return ByteOf(Block, At);
  const std::size_t I = At - NumberBytes;
  return static_cast<unsigned char>(FMaster[I] ^ ByteOf(Word(Block), I));
}

void TNumberedStream::Fill(std::uint64_t Position, unsigned char *Out,
                           std::size_t Size) const noexcept {
  // One division for the first block; the others follow from it.
  std::uint64_t Block = Position / FCount;
  auto First = static_cast<std::size_t>(Position % FCount);
  for (; Size > 0; ++Block, First = 0) {
    std::size_t At = First;
    const std::size_t Part = std::min(Size, FCount - At);
    const unsigned char *const End = Out + Part;
    if (At == 0 && Part >= NumberBytes) {
      Store64(Out, Block);
      Out += NumberBytes;
      At = NumberBytes;
    }
    for (; At < NumberBytes && Out < End; ++At)
      *Out++ = ByteOf(Block, At);
    const std::uint64_t W = Word(Block);
    std::size_t I = At - NumberBytes;
    // Byte by byte to a multiple of 8 in the master, then 8 at a time.
    for (; I % 8 != 0 && Out < End; ++I)
      *Out++ = static_cast<unsigned char>(FMaster[I] ^ ByteOf(W, I));
    // Sixteen bytes at a time where the words are in memory order, so
    // that the numbered stream is made as fast as a master is copied: a
    // word at a time, making it cost more than writing it to a pipe.
    if constexpr (std::endian::native == std::endian::little) {
      const TWords Key = {W, W};
      for (; End - Out >= 64; I += 64, Out += 64)
        for (std::size_t J = 0; J < 64; J += 16) {
          TWords V;
          std::memcpy(&V, FMaster.data() + I + J, 16);
          V ^= Key;
          std::memcpy(Out + J, &V, 16);
        }
    }
    for (; End - Out >= 8; I += 8, Out += 8)
      Store64(Out, Load64(FMaster.data() + I) ^ W);
    for (; Out < End; ++I)
      *Out++ = static_cast<unsigned char>(FMaster[I] ^ ByteOf(W, I));
    Size -= Part;
  }
}

std::size_t TNumberedStream::Match(const unsigned char *Bytes, std::size_t Size,
                                   std::uint64_t Position) const noexcept {
  std::size_t Done = 0;
  while (Done < Size) {
    const std::uint64_t Block = Position / FCount;
    auto At = static_cast<std::size_t>(Position % FCount);
    const std::size_t Part = std::min(Size - Done, FCount - At);
    const unsigned char *In = Bytes + Done;
    std::size_t K = 0;
    // A whole block number in one compare.
    if (At == 0 && Part >= NumberBytes && Load64(In) == Block) {
      At = K = NumberBytes;
    }
    for (; At < NumberBytes && K < Part; ++At, ++K)
      if (In[K] != ByteOf(Block, At))
        return Done + K;
    const std::uint64_t W = Word(Block);
    std::size_t I = At - NumberBytes;
    for (; K < Part && I % 8 != 0; ++K, ++I)
      if (In[K] != static_cast<unsigned char>(FMaster[I] ^ ByteOf(W, I)))
        return Done + K;
    // Eight bytes at a time: one XOR with the block's word and one compare,
    // 128 bytes to a test while they all agree, in the widest registers the
    // compiler has (memory order is the words' order on a little-endian
    // machine).
    const unsigned char *M = FMaster.data();
    if constexpr (std::endian::native == std::endian::little) {
      const TWords Key = {W, W};
      for (; K + 128 <= Part; K += 128, I += 128) {
        TWords D;
        Differ128(In + K, M + I, Key, D);
        if (D[0] | D[1])
          break;
      }
    }
    for (; K + 8 <= Part; K += 8, I += 8)
      if (const std::uint64_t D =
              Load64(In + K) ^ W ^ Load64(FMaster.data() + I))
        return Done + K + static_cast<std::size_t>(std::countr_zero(D) / 8);
    for (; K < Part; ++K, ++I)
      if (In[K] != static_cast<unsigned char>(FMaster[I] ^ ByteOf(W, I)))
        return Done + K;
    Done += Part;
    Position += Part;
  }
  return Size;
}

} // namespace Masters
