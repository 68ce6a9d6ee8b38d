// seqgen's report: every line it writes is spelled here or among the
// texts it shares with seqchk, and under -json its events take their
// place on standard error (standard output carries the stream).
#ifndef SEQCHK_SEQGEN_REPORT_H
#define SEQCHK_SEQGEN_REPORT_H

#include "reports/Json.h"
#include "reports/JsonEvents.h"
#include "sending/Send.h"
#include "seqgen/Seqgen.h"
#include "seqgen/Switches.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Seqgen {

// How a run ended: the outcome names both programs share.
using TEnding = Reports::TEnding;

class TReport {
public:
  explicit TReport(const TSwitches &Switches) : FSwitches(Switches) {}

  // Opens where the events go and writes the first; false when -json=FILE
  // cannot be opened or the event cannot be written (which is then said).
  bool Open();
  // The help page, or the version line, on standard output.
  void Help();
  void Version();
  // A complaint (empty: none but the usage line), then the usage line.
  void Complain(std::string_view Message);
  // A failure that ends the run, with the system's error code behind it
  // (0: none).
  void Fail(TEnding Ending, const std::string &Message, std::int32_t Error);
  // The stream is written.
  void Done(const Sending::TGenerateResult &Result);

private:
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
};

} // namespace Seqgen

#endif
