// Where in a PRBS a register state lies: the bit position, near a guess,
// whose n bits are the state. A lock knows the state it found but not
// where in the sequence that is; the latency needs the position to tell
// which byte sent the read's last byte stands for.
#ifndef SEQCHK_SEQCHK_PRBS_PRBSPOSITION_H
#define SEQCHK_SEQCHK_PRBS_PRBSPOSITION_H

#include "masters/Prbs.h"

#include <cstdint>
#include <optional>

namespace Seqchk {

// The bit Bit of the sequence nearest Near (the earlier of two as near)
// whose n bits from there on are State (b[Bit] in bit 0, as PrbsStateAt
// gives them), at most Reach bits away; none where no such bit is that
// close.
std::optional<std::uint64_t> NearestPrbsBit(const Masters::TPrbsSequence &S,
                                            std::uint64_t State,
                                            std::uint64_t Near,
                                            std::uint64_t Reach);

} // namespace Seqchk

#endif
