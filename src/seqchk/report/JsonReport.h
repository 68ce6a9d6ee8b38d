// seqchk's JSON Lines: the same events and result as its lines, as one
// object a line for a program to read. Every field name is spelled here.
#ifndef SEQCHK_SEQCHK_REPORT_JSONREPORT_H
#define SEQCHK_SEQCHK_REPORT_JSONREPORT_H

#include "reports/Json.h"
#include "reports/JsonEvents.h"
#include "seqchk/Settings.h"
#include "seqchk/contract/Check.h"
#include "seqchk/latency/LatencyFigures.h"
#include "seqchk/limits/Limits.h"
#include "seqchk/link/LinkFigures.h"
#include "seqchk/report/Diagnosis.h"
#include "seqchk/report/Progress.h"
#include "seqchk/report/Seconds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Seqchk {

// How a run ended: the outcome names both programs share.
using TEnding = Reports::TEnding;

// What the end event says.
struct TJsonEnd {
  std::optional<TEnding> Ending; // empty: the check's outcome says
  TOutcome Outcome = TOutcome::Verified;
  std::string Message;
  std::uint64_t Bytes = 0;
  int ExitStatus = 0;
  const TCheckResult *Result = nullptr; // the check's, when it ran
  std::optional<std::string> Error;     // the reason alone
  std::optional<TSecondsFigures> Seconds;
  std::optional<std::vector<TFoundHint>> Hints;
  std::vector<std::string> Complaints;        // the run went on past them
  TLinkFigures Link;                          // under -line and -send
  std::optional<double> BerBound;             // under -confidence
  std::optional<std::vector<TJudged>> Limits; // under -limit
  std::optional<TLatencyFigures> Latency;
};

// The outcome the end event names.
TEnding EndingOf(const TJsonEnd &End);

class TJsonReport {
public:
  explicit TJsonReport(const TSettings &Settings) : FSettings(Settings) {}

  // Opens where the events go; the system's error code when -json=FILE
  // cannot be opened, else 0.
  std::int32_t Open();
  bool Active() const noexcept { return FSink.Active(); }

  // The first event of the run; the clock reading Now starts elapsed_s.
  void Start(std::int64_t Now);
  void Place(const TPlace &Place, const TPlaceView &View, std::int64_t Now);
  void Unlisted();
  void Progress(const TProgressFields &Fields,
                const std::optional<TSecondsFigures> &Seconds,
                std::int64_t Now);
  void End(const TJsonEnd &End, std::int64_t Now);

private:
  double Elapsed(std::int64_t Now) const noexcept;

  const TSettings &FSettings;
  Reports::TJsonSink FSink;
  std::int64_t FStart = 0;
};

} // namespace Seqchk

#endif
