// The live status of -progress, as figures: when one is due, the rate over
// the last seconds, how long no byte has come. The report words and draws
// it.
#ifndef SEQCHK_SEQCHK_REPORT_PROGRESS_H
#define SEQCHK_SEQCHK_REPORT_PROGRESS_H

#include "seqchk/contract/Check.h"
#include "seqchk/latency/LatencyFigures.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace Seqchk {

// What a status shows at one moment.
struct TProgressFields {
  std::uint64_t Total = 0;    // bytes checked
  double Rate = 0;            // bytes a second, lately
  std::int64_t Elapsed = 0;   // seconds
  std::int64_t Idle = 0;      // whole seconds since the last byte came
  std::uint64_t Expected = 0; // bytes in all; 0 when not known
  bool Keep = false;          // show the damaged places
  std::uint64_t Places = 0;
  bool ErroredBytes = false; // a PRBS: the places are its errored bytes
  // Under -latency: the figures so far.
  std::optional<TLatencyFigures> Latency;
};

// A stall this long shows in place of the rate.
inline constexpr std::int64_t StallSeconds = 2;

class TProgress {
public:
  // On a terminal the status is redrawn about twice a second; elsewhere
  // it is due every Interval seconds. Start is the clock at the start.
  TProgress(std::int64_t Start, bool Terminal, int IntervalSeconds,
            std::uint64_t Expected, bool Keep);

  // Takes in a sample; gives the figures when a status is due.
  std::optional<TProgressFields> Update(const TProgressSample &Sample);

private:
  bool FTerminal;
  std::int64_t FInterval;
  std::uint64_t FExpected;
  bool FKeep;
  std::int64_t FStart;
  std::int64_t FNext; // when the next status is due
  std::int64_t FLastData;
  std::uint64_t FLastTotal = 0;
  std::deque<std::pair<std::int64_t, std::uint64_t>> FSamples;
};

} // namespace Seqchk

#endif
