#include "seqchk/keep/Sources.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace Seqchk {

namespace {
constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15u;

constexpr std::uint64_t Inverse(std::uint64_t A) noexcept {
  // Newton's iteration: each step doubles the bits that are right.
  std::uint64_t X = A;
  for (int I = 0; I < 6; ++I)
    X *= 2 - A * X;
  return X;
}
static_assert(Inverse(Golden) * Golden == 1);

// SplitMix64's output function, undone step by step.
std::uint64_t Unmix(std::uint64_t Z) noexcept {
  Z ^= (Z >> 31) ^ (Z >> 62);
  Z *= Inverse(0x94D049BB133111EBu);
  Z ^= (Z >> 27) ^ (Z >> 54);
  Z *= Inverse(0xBF58476D1CE4E5B9u);
  Z ^= (Z >> 30) ^ (Z >> 60);
  return Z;
}

std::uint64_t Little64(const unsigned char *P) noexcept {
  std::uint64_t V = 0;
  for (int J = 7; J >= 0; --J)
    V = V << 8 | P[J];
  return V;
}
} // namespace

TSources::TSources(const Masters::TNumberedStream &Stream)
    : FStream(Stream), FCount(Stream.Count()),
      FMostBlock(static_cast<std::uint64_t>(INT64_MAX) / Stream.Count()),
      FKey(Unmix(Stream.Word(0)) ^ Golden) {}

std::optional<TSources::TRun>
TSources::Try(const unsigned char *Bytes, std::size_t Size, std::uint64_t Block,
              std::uint64_t Phase, std::size_t Skip) const {
  // Byte Skip stands for Phase in Block: the bytes from their first on
  // must then be the stream's for at least LeastRun bytes past it.
  if (Block > FMostBlock)
    return std::nullopt;
  const std::uint64_t At = Block * FCount + Phase;
  if (At < Skip)
    return std::nullopt;
  const std::size_t Same = FStream.Match(Bytes, Size, At - Skip);
  if (Same < Skip + LeastRun && Same < Size)
    return std::nullopt;
  if (Same < LeastRun)
    return std::nullopt;
  return TRun{At - Skip, Same};
}

std::optional<TSources::TRun> TSources::ByNumber(const unsigned char *Bytes,
                                                 std::size_t Size) const {
  // A block's start within the first few bytes: a piece that begins near
  // the end of a block.
  const std::size_t Last =
      Size < 8 ? 0 : std::min<std::size_t>(Size - 8, 3 * 8);
  for (std::size_t S = 0; S <= Last && Size >= 8; ++S)
    if (auto Run = Try(Bytes, Size, Little64(Bytes + S), 0, S))
      return Run;
  return std::nullopt;
}

void TSources::MakeMaster() const {
  // Block 0's bytes past its number, less its word.
  const auto Length = static_cast<std::size_t>(FCount) - 8;
  FMaster.resize(Length);
  FStream.Fill(8, FMaster.data(), Length);
  const std::uint64_t W = FStream.Word(0);
  for (std::size_t I = 0; I < Length; ++I)
    FMaster[I] ^= static_cast<unsigned char>(W >> (8 * (I % 8)));
  // Each byte XOR the one 8 further: what any block shows there.
  FDiffers.resize(Length - 8);
  for (std::size_t I = 0; I + 8 < Length; ++I)
    FDiffers[I] = static_cast<unsigned char>(FMaster[I] ^ FMaster[I + 8]);
}

std::optional<TSources::TRun> TSources::ByMaster(const unsigned char *Bytes,
                                                 std::size_t Size) const {
  if (FCount > MostSearched || FCount < 8 + 16)
    return std::nullopt;
  if (FMaster.empty())
    MakeMaster();
  const unsigned char *M = FMaster.data();
  // The piece may begin inside a block's number: its master bytes then
  // begin up to 7 bytes in.
  for (std::size_t S = 0; S < 8 && S + 16 <= Size; ++S) {
    unsigned char Key[8];
    for (std::size_t T = 0; T < 8; ++T)
      Key[T] = static_cast<unsigned char>(Bytes[S + T] ^ Bytes[S + T + 8]);
    const std::boyer_moore_horspool_searcher Searcher(Key, Key + 8);
    int Tries = 0;
    for (auto It = FDiffers.begin(); Tries < 16; ++It, ++Tries) {
      It = std::search(It, FDiffers.end(), Searcher);
      if (It == FDiffers.end())
        break;
      const auto I = static_cast<std::size_t>(It - FDiffers.begin());
      // The block's word, byte by byte, and from it the block.
      std::uint64_t W = 0;
      for (std::size_t T = 0; T < 8; ++T)
        W |= std::uint64_t{static_cast<unsigned char>(Bytes[S + T] ^ M[I + T])}
             << (8 * ((I + T) % 8));
      const std::uint64_t Block = (Unmix(W) ^ FKey) * Inverse(Golden) - 1;
      if (auto Run = Try(Bytes, Size, Block, 8 + I, S))
        return Run;
    }
  }
  return std::nullopt;
}

std::optional<TSources::TRun> TSources::Find(const unsigned char *Bytes,
                                             std::size_t Size) const {
  if (Size < LeastRun)
    return std::nullopt;
  if (auto Run = ByNumber(Bytes, Size))
    return Run;
  return ByMaster(Bytes, Size);
}

std::size_t
TSources::Cover(const unsigned char *Bytes, std::size_t Size,
                const std::function<void(const TRun &)> &Visit) const {
  std::size_t Done = 0;
  while (Done < Size) {
    const std::optional<TRun> Run = Find(Bytes + Done, Size - Done);
    if (!Run)
      break;
    if (Visit)
      Visit(*Run);
    Done += Run->Size;
  }
  return Done;
}

} // namespace Seqchk
