// A USB serial adapter holds what it receives until its buffer fills or
// its latency timer runs out: on a loopback that sends steadily the bytes
// come back in lumps, one every T ms, although they left far more often.
#ifndef SEQCHK_SEQCHK_LATENCY_LATENCYTIMER_H
#define SEQCHK_SEQCHK_LATENCY_LATENCYTIMER_H

#include "seqchk/latency/Histogram.h"

#include <cstdint>
#include <optional>

namespace Seqchk {

// T in whole ms when the reads that brought bytes (Reads of them, with
// the Gaps between them) came in such steps while Writes writes went out;
// nothing when they did not.
std::optional<std::uint64_t> LatencyTimerSteps(const THistogram &Gaps,
                                               std::uint64_t Reads,
                                               std::uint64_t Writes);

} // namespace Seqchk

#endif
