#include "WindowSet.h"

namespace Seqchk {

TWindowSet::TWindowSet(const unsigned char *Master, std::size_t Period) {
  // The distinct hashes, in a table four times as large as the most there
  // may be, until there are too many to call the master one of low variety:
  // a master of variety stops here after a few thousand phases. Equal
  // hashes only set the same bit, so two windows sharing one lose nothing.
  constexpr std::size_t Slots = 4 * MostWindows;
  std::vector<std::uint64_t> Table(Slots, 0);
  std::vector<std::uint64_t> Seen;
  std::uint64_t Last = 0;
  for (std::size_t Q = 0; Q < Period; ++Q) {
    const std::uint64_t H = HashOf(Master + Q) | 1; // 0 marks a free slot
    if (H == Last)
      continue; // most neighbours in a master of little variety
    Last = H;
    std::size_t I = static_cast<std::size_t>(H) % Slots;
    while (Table[I] != 0 && Table[I] != H)
      I = (I + 1) % Slots;
    if (Table[I] == H)
      continue;
    if (Seen.size() == MostWindows)
      return;
    Table[I] = H;
    Seen.push_back(H);
  }
  FBits.assign((std::size_t{1} << FilterBits) / 64, 0);
  for (const std::uint64_t H : Seen) {
    const auto B = static_cast<std::size_t>(H >> (64 - FilterBits));
    FBits[B / 64] |= std::uint64_t{1} << (B % 64);
  }
}

} // namespace Seqchk
