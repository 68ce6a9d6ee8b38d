#include "seqchk/WindowIndex.h"

#include <algorithm>

namespace Seqchk {

TWindowIndex::TWindowIndex(const Masters::TRepeatedMaster &Pattern)
    : FMaster(Pattern.Data()) {
  const std::size_t N = Pattern.Length();
  FPeriod = PeriodOf(FMaster, N);
  FSampling = (FPeriod + MaxEntries - 1) / MaxEntries;
  FStride = FSampling == 1 ? 16 : 1;
  FWidth = WindowSize + 1 - FStride;

  const std::size_t Entries = (FPeriod + FSampling - 1) / FSampling;
  std::size_t Buckets = 1;
  const std::size_t PerBucket = Entries > (std::size_t{1} << 20) ? 64 : 2;
  while (Buckets * PerBucket < Entries)
    Buckets *= 2;
  FMask = Buckets - 1;
  FStart.assign(Buckets + 1, 0);
  FEntries.resize(Entries);
  // A bitmap of the windows' hashes turns most lookups away before they
  // touch the buckets: 8 bits a window, but 2 for the largest masters
  // that are indexed whole, whose memory is dear (a sampled index looks
  // up every input offset and has room to spare).
  std::size_t Bits = 64;
  const std::size_t BitsPerEntry =
      FSampling == 1 && Entries > (std::size_t{1} << 22) ? 2 : 8;
  while (Bits < Entries * BitsPerEntry)
    Bits *= 2;
  FFilterShift = 64 - static_cast<unsigned>(std::countr_zero(Bits));
  FFilter.assign(Bits / 64, 0);
  for (std::size_t E = 0; E < Entries; ++E) {
    const std::uint64_t H = Hash(FMaster + E * FSampling);
    ++FStart[Bucket(H) + 1];
    const std::size_t Bit = FilterBit(H);
    FFilter[Bit / 64] |= std::uint64_t{1} << (Bit % 64);
  }
  for (std::size_t B = 0; B < Buckets; ++B)
    FStart[B + 1] += FStart[B];
  std::vector<std::uint32_t> Fill(FStart.begin(), FStart.end() - 1);
  for (std::size_t E = 0; E < Entries; ++E) {
    const std::uint64_t H = Hash(FMaster + E * FSampling);
    FEntries[Fill[Bucket(H)]++] =
        (Tag(H) << 24) | static_cast<std::uint32_t>(E);
  }
}

// The shortest period of the master that divides its length.
std::size_t TWindowIndex::PeriodOf(const unsigned char *Master, std::size_t N) {
  std::vector<std::size_t> Divisors;
  for (std::size_t D = 1; D * D <= N; ++D)
    if (N % D == 0) {
      Divisors.push_back(D);
      Divisors.push_back(N / D);
    }
  std::sort(Divisors.begin(), Divisors.end());
  for (const std::size_t P : Divisors)
    if (P == N || std::memcmp(Master, Master + P, N - P) == 0)
      return P;
  return N;
}

} // namespace Seqchk
