// The start and end events, one schema for both programs: the fields they
// share come first, in one order, and each program adds its own after
// them. A machine reading either program's events reads them the same way.
#ifndef SEQCHK_REPORTS_JSONEVENTS_H
#define SEQCHK_REPORTS_JSONEVENTS_H

#include "reports/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Reports {

// How a run ended, as the end event's outcome names it.
enum class TEnding {
  // Either program.
  Usage,         // a complaint about the command line
  CannotOpen,    // a file, or a master file, cannot be opened
  CannotSetLine, // the line of -line cannot be set
  OutOfMemory,
  WriteFailed,
  Interrupted,
  // seqgen: the stream is written.
  Complete,
  ReaderGone, // an endless run's reader left
  // seqchk: what the check found.
  Verified,
  Mismatch,
  Damaged,
  MasterShort,
  ReadFailed,
  TimedOut,
  EndedEarly,
  SendFailed,
  InputEnded, // under -send: what was sent did not all come back
  Stopped,    // -stop ended the run at a broken limit
  NotLocked   // a PRBS check never locked onto the input
};

// The outcome's name: "usage", "cannot_open", ...
const char *EndingName(TEnding Ending);

// What both programs' start events tell, each value as the program took it
// (empty: null, for a value missing or not valid).
struct TStartFields {
  std::string_view Program;
  std::optional<std::int32_t> Count;
  std::string_view Stream; // the field that names it: input or output
  std::string StreamName;  // the file, or "-" for the standard handle
  std::optional<std::uint64_t> Seed;
  std::optional<std::string> Master;
  std::optional<std::uint64_t> Size;
};

// event, program, version, time, count, the stream, seed, master, size.
TJsonObject StartEvent(const TStartFields &Fields);

struct TEndFields {
  TEnding Ending = TEnding::Usage;
  std::string_view Message;
  std::uint64_t Bytes = 0;
  int ExitStatus = 0;
  double Elapsed = 0; // seconds, as ElapsedSeconds has them
};

// event, outcome, message, bytes, exit_status, elapsed_s, time.
TJsonObject EndEvent(const TEndFields &Fields);

// Seconds from the clock reading Start to Now; never less than 0, should
// the clock be read out of order.
double ElapsedSeconds(std::int64_t Start, std::int64_t Now) noexcept;

} // namespace Reports

#endif
