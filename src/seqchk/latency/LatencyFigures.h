// What -latency found, for the report: how many samples, and their
// percentiles in nanoseconds.
#ifndef SEQCHK_SEQCHK_LATENCY_LATENCYFIGURES_H
#define SEQCHK_SEQCHK_LATENCY_LATENCYFIGURES_H

#include <cstdint>

namespace Seqchk {

struct TLatencyFigures {
  // Round trips under -send; else the delay's variation against the
  // schedule of -rate, each sample less the smallest delay seen.
  bool RoundTrip = true;
  std::uint64_t Samples = 0;
  std::uint64_t Min = 0, P50 = 0, P90 = 0, P99 = 0, P999 = 0, Max = 0;
};

} // namespace Seqchk

#endif
