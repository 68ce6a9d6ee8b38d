#include "BlockIndex.h"

#include "Bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Seqchk {

namespace {
// The table is made from so many bytes of the stream at a time.
constexpr std::size_t Piece = 1 << 20;
// Every offset of a block up to this; beyond, every Sampling-th.
constexpr std::size_t DenseMost = 4u * 1024 * 1024;
// A lookup that hits visits about this many of a bucket's offsets, if the
// windows are as varied as a hash: far more, and they repeat.
constexpr std::size_t MostVisits = 16;
} // namespace

TBlockIndex::TBlockIndex(const Masters::TNumberedStream &Stream)
    : FCount(Stream.Count()), FMaster(Stream.Master()) {
  // Windows of 8 differences (16 bytes) looked up every 17 bytes while
  // every offset is indexed; beyond, every Sampling-th offset, looked up
  // every Stride bytes (Stride x Sampling <= 17, the two coprime), so that
  // the table takes about as much memory as a block of 4 MiB.
  if (FCount > DenseMost) {
    constexpr struct {
      std::size_t Sampling, Stride;
    } Shapes[] = {{5, 3}, {7, 2}, {17, 1}};
    for (const auto &S : Shapes) {
      FSampling = S.Sampling;
      FStride = S.Stride;
      if (FCount / S.Sampling <= DenseMost)
        break;
    }
  }
  const std::size_t Count = static_cast<std::size_t>(FCount);
  const std::size_t First = Masters::TNumberedStream::NumberBytes;
  // The offsets First, First + Sampling, ... whose windows end in the block.
  const std::size_t Offsets =
      Count >= First + FWidth ? (Count - FWidth - First) / FSampling + 1 : 0;
  const std::size_t Buckets = std::bit_ceil(
      std::max<std::size_t>(Offsets / (FSampling > 1 ? 4 : 2), 1));
  FMask = Buckets - 1;
  const std::size_t FilterBits =
      std::bit_ceil(std::max<std::size_t>(8 * Offsets, 64));
  FFilterShift = static_cast<unsigned>(64 - std::countr_zero(FilterBits));
  FFilter.assign(FilterBits / 64, 0);
  FStart.assign(Buckets + 1, 0);
  FEntries.resize(Offsets);
  if (Offsets == 0)
    return;

  // Block 0 stands for every block.
  const std::size_t End = First + (Offsets - 1) * FSampling + 1;
  FBytes.resize(std::min(Piece, End - First) + FWidth);
  const auto EachWindow = [&](auto Visit) {
    for (std::size_t From = First; From < End; From += Piece) {
      const std::size_t Part = std::min(Piece, End - From);
      Stream.Fill(From, FBytes.data(), Part + FWidth - 1);
      for (std::size_t I =
               First + (From - First + FSampling - 1) / FSampling * FSampling;
           I < From + Part; I += FSampling)
        Visit(I, HashOf(FBytes.data() + (I - From)));
    }
  };
  EachWindow([&](std::size_t, std::uint64_t H) {
    ++FStart[(static_cast<std::size_t>(H >> 7) & FMask) + 1];
    const std::uint64_t Bit = H >> FFilterShift;
    FFilter[static_cast<std::size_t>(Bit >> 6)] |= std::uint64_t{1}
                                                   << (Bit & 63);
  });
  std::size_t Visits = 0;
  for (std::size_t B = 0; B < Buckets; ++B) {
    Visits += std::size_t{FStart[B + 1]} * FStart[B + 1];
    FStart[B + 1] += FStart[B];
  }
  FCrowded = Visits > MostVisits * Offsets;
  std::vector<std::uint32_t> Next(FStart.begin(), FStart.end() - 1);
  EachWindow([&](std::size_t I, std::uint64_t H) {
    FEntries[Next[static_cast<std::size_t>(H >> 7) & FMask]++] =
        static_cast<std::uint32_t>(I);
  });
  FDistinct = FSampling == 1 && !FCrowded && EveryWindowDiffers();
}

bool TBlockIndex::EveryWindowDiffers() const {
  // Past the number, an offset's window is the master's there; windows
  // that hash alike share a bucket.
  std::vector<std::uint64_t> Hashes;
  for (std::size_t B = 0; B + 1 < FStart.size(); ++B) {
    Hashes.clear();
    for (std::uint32_t I = FStart[B]; I < FStart[B + 1]; ++I)
      Hashes.push_back(HashOf(FMaster + (FEntries[I] - 8)));
    for (std::size_t J = 1; J < Hashes.size(); ++J)
      for (std::size_t K = 0; K < J; ++K)
        if (Hashes[J] == Hashes[K])
          return false;
  }
  return true;
}

std::size_t TBlockIndex::Foreign(const unsigned char *Bytes, std::size_t Size,
                                 std::uint32_t Offset,
                                 std::uint64_t Word) const noexcept {
  // Byte P of a block, past its number, is the master's byte P - 8 XOR
  // byte P % 8 of the block's word.
  const std::size_t Most =
      std::min(Size, static_cast<std::size_t>(FCount) - std::size_t{Offset});
  const unsigned char *Master = FMaster + (Offset - 8);
  std::size_t J = 0;
  for (; J + 8 <= Most; J += 8) {
    const std::uint64_t Key =
        std::rotr(Word, static_cast<int>(8 * ((Offset + J) % 8)));
    if ((LittleEndian64(Bytes + J) ^ LittleEndian64(Master + J)) != Key)
      break;
  }
  for (; J < Most; ++J)
    if ((Bytes[J] ^ Master[J]) !=
        static_cast<unsigned char>(Word >> (8 * ((Offset + J) % 8))))
      break;
  return J;
}

void TBlockIndex::Build(const Masters::TNumberedStream &Stream,
                        std::uint64_t Low, std::uint64_t High) {
  FLow = Low;
  FHigh = High;
  FWords.clear();
  for (std::uint64_t Start = Low; Start < High; Start += FCount)
    FWords.push_back(Stream.Word(Start / FCount));
  FEdges.clear();
  std::fill(std::begin(FEdgeFilter), std::end(FEdgeFilter), 0);
  // The positions whose windows reach into a number or the next block:
  // runs of a few round each start of a block (or all, for short blocks).
  for (std::uint64_t Q = Low; Q < High;) {
    const std::uint64_t I = Q % FCount;
    if (InTable(I)) {
      Q += FCount - FWidth + 1 - I;
      continue;
    }
    std::uint64_t R = Q;
    while (R < High && !InTable(R % FCount))
      ++R;
    const auto Run = static_cast<std::size_t>(R - Q);
    FBytes.resize(std::max(FBytes.size(), Run + FWidth));
    Stream.Fill(Q, FBytes.data(), Run + FWidth - 1);
    for (std::size_t J = 0; J < Run; ++J) {
      const std::uint64_t H = HashOf(FBytes.data() + J);
      FEdges.emplace_back(H, Q + J);
      FEdgeFilter[(H >> 6) & (EdgeWords - 1)] |= std::uint64_t{1} << (H & 63);
    }
    Q = R;
  }
}

std::uint64_t TBlockIndex::HashOf(const unsigned char *Window) const noexcept {
  // Each byte XOR the byte 8 further on: the block's word drops out.
  return HashMix64((Load64(Window) ^ Load64(Window + 8)) * 0x9E3779B97F4A7C15u);
}

} // namespace Seqchk
