// -latency: one sample per read that ends in step, at most one per
// thousandth of a second of the run, taken into a histogram. Under -send
// a sample is the round trip of the read's last byte, from when the write
// that carried it was made to when the read returned; against a paced far
// sender (-rate alone) it is the delay against the schedule, told as its
// variation. Under -diagnose -send the gaps between the reads are kept
// too, for the hint about a USB adapter's latency timer.
#ifndef SEQCHK_SEQCHK_LATENCY_LATENCY_H
#define SEQCHK_SEQCHK_LATENCY_LATENCY_H

#include "seqchk/contract/Check.h"
#include "seqchk/latency/Histogram.h"
#include "seqchk/latency/LatencyFigures.h"
#include "seqchk/latency/WriteLog.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace Seqchk {

class TLatency {
public:
  // RoundTrip: under -send (the writes come from Follow); else against
  // Rate bytes a second. Rate (0: none) also spaces the samples. Gaps:
  // keep the gaps between reads for the latency timer's hint.
  TLatency(bool RoundTrip, std::uint64_t Rate, bool Gaps) noexcept;

  // Where the writes of -send are noted (which must outlive the samples).
  void Follow(const TWriteLog *Log) noexcept { FLog = Log; }
  void Arrived(const TArrival &Arrival);
  // The run is over and the sending stopped: samples whose write was
  // noted late are taken now.
  void Finish();

  TLatencyFigures Figures() const;
  // Any percentile (PerMille as for THistogram::Percentile).
  std::uint64_t Percentile(unsigned PerMille) const;
  bool RoundTrip() const noexcept { return FRoundTrip; }
  // The round trips themselves (empty against a schedule).
  const THistogram &RoundTrips() const noexcept { return FAbove; }
  // Against a schedule: each delay less the smallest one seen up to it,
  // so that a sample, once taken, keeps its value however the run goes on
  // (what a cumulative histogram needs); empty under -send.
  const THistogram &Variations() const noexcept { return FVariations; }

  // The gaps between reads that brought bytes, the reads, and the writes.
  const THistogram &Gaps() const noexcept { return FGaps; }
  std::uint64_t Reads() const noexcept { return FReads; }
  std::uint64_t Writes() const;

private:
  bool Due(const TArrival &A) noexcept;
  void RoundTrip(std::uint64_t Position, std::int64_t Now);
  void Delay(std::uint64_t Position, std::int64_t Now);
  void Settle();

  bool FRoundTrip;
  std::uint64_t FRate;
  bool FKeepGaps;
  const TWriteLog *FLog = nullptr;
  // Samples are due from this stream position (with a rate) or this
  // clock reading (without) on.
  std::uint64_t FNextPosition = 0;
  std::int64_t FNextTime = 0;
  bool FSampled = false;
  // Round trips whose write has not been noted yet.
  std::deque<TArrival> FPending;
  // Round trips; against a schedule the delays at or above the first
  // one's, less it, and in FBelow those below it, as how far below.
  THistogram FAbove;
  THistogram FBelow;
  std::optional<std::int64_t> FFirstDelay;
  THistogram FVariations;
  std::int64_t FLeastDelay = 0; // with FFirstDelay
  THistogram FGaps;
  std::uint64_t FReads = 0;
  std::uint64_t FLastRead = 0; // the reader's count at the latest piece
  std::int64_t FLastReadAt = 0;
};

} // namespace Seqchk

#endif
