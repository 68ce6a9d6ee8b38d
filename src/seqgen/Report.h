// seqgen's report: every line it writes is spelled here or among the
// texts it shares with seqchk, and under -json its events take their
// place on standard error (standard output carries the stream).
#ifndef SEQCHK_SEQGEN_REPORT_H
#define SEQCHK_SEQGEN_REPORT_H

#include "reports/Json.h"
#include "reports/JsonEvents.h"
#include "sending/Inject.h"
#include "sending/Send.h"
#include "seqgen/Metrics.h"
#include "seqgen/Seqgen.h"
#include "seqgen/Switches.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Seqgen {

// How a run ended: the outcome names both programs share.
using TEnding = Reports::TEnding;

class TReport {
public:
  explicit TReport(const TSwitches &Switches)
      : FSwitches(Switches), FMetrics(Switches) {}

  // Opens where the events go and writes the first, and writes the first
  // metrics; false when -json=FILE cannot be opened, the event cannot be
  // written or the metrics cannot (which is then said).
  bool Open();
  // Under -metrics, what the writing is told after each write, and the
  // flag that stops it when the metrics cannot be written.
  bool Metrics() const noexcept { return FMetrics.Active(); }
  void Tick(std::uint64_t Sent);
  // The faults of -inject, counted at each write of the metrics.
  void Follow(const Sending::TInjector *Injector) noexcept {
    FMetrics.Follow(Injector);
  }
  const std::atomic<bool> *StopFlag() const noexcept { return &FStop; }
  // The help page, or the version line, on standard output.
  void Help();
  void Version();
  // A complaint (empty: none but the usage line), then the usage line.
  void Complain(std::string_view Message);
  // A failure that ends the run, with the system's error code behind it
  // (0: none).
  void Fail(TEnding Ending, const std::string &Message, std::int32_t Error,
            int Status = ExitFailed);
  // The stream is written, with the faults of -inject in it.
  void Done(const Sending::TGenerateResult &Result,
            const std::optional<Sending::TInjected> &Injected);

private:
  bool OpenEvents();
  bool StartMetrics();
  // The last metrics; the exit status Status, or that of metrics lost.
  int EndMetrics(TEnding Ending, int Status);
  void Line(std::string_view Text);
  // The events cannot be written: said on standard error, also under
  // -json, since nothing else is left to say it.
  void EventsLost(const Reports::EEventsLost &Lost);
  void End(TEnding Ending, std::string_view Message, int Status,
           std::int32_t Error);

  const TSwitches &FSwitches;
  Reports::TJsonSink FJson;
  std::int64_t FStart = 0;
  std::uint64_t FSent = 0;
  std::optional<Sending::TInjected> FInjected;
  TMetrics FMetrics;
  std::int32_t FMetricsError = 0; // the failed write that stopped the run
  std::atomic<bool> FStop = false;
};

} // namespace Seqgen

#endif
