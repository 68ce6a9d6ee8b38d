/*
 * Builds the JSON objects that report a run's start and its end, stamping each with the UTC time
 * at which it is built. Both take a plain struct of fields and return the object by value, so
 * writing it out is left to the caller. Values the start may lack become explicit nulls, so its
 * set of keys doesn't vary.
 */
#include "reports/JsonEvents.h"

#include "reports/TimeTexts.h"

#include <algorithm>

namespace Reports {

// Machines match these strings, so changing one changes the schema. The switch covers every
// enumerator; the empty string is left for a value outside the enum.
const char *EndingName(TEnding Ending) {
  switch (Ending) {
  case TEnding::Usage:
    return "usage";
  case TEnding::CannotOpen:
    return "cannot_open";
  case TEnding::CannotSetLine:
    return "cannot_set_line";
  case TEnding::OutOfMemory:
    return "out_of_memory";
  case TEnding::WriteFailed:
    return "write_failed";
  case TEnding::Interrupted:
    return "interrupted";
  case TEnding::Complete:
    return "complete";
  case TEnding::ReaderGone:
    return "reader_gone";
  case TEnding::Verified:
    return "verified";
  case TEnding::Mismatch:
    return "mismatch";
  case TEnding::Damaged:
    return "damaged";
  case TEnding::MasterShort:
    return "master_short";
  case TEnding::ReadFailed:
    return "read_failed";
  case TEnding::TimedOut:
    return "timed_out";
  case TEnding::EndedEarly:
    return "ended_early";
  case TEnding::SendFailed:
    return "send_failed";
  case TEnding::InputEnded:
    return "input_ended";
  case TEnding::Stopped:
    return "stopped";
  case TEnding::NotLocked:
    return "not_locked";
  }
  return "";
}

TJsonObject StartEvent(const TStartFields &F) {
  TJsonObject Event;
  Event.Text("event", "start")
      .Text("program", F.Program)
      .Text("version", SEQCHK_VERSION)
      .Text("time", UtcNow());
  // Tests presence, not value: a count of 0 is written as 0, and only an empty optional gives
  // null.
  if (F.Count)
    Event.Signed("count", *F.Count);
  else
    Event.Null("count");
  // Here the key itself varies: F.Stream supplies the name, F.StreamName the value.
  Event.Text(F.Stream, F.StreamName);
  if (F.Seed)
    Event.Unsigned("seed", *F.Seed);
  else
    Event.Null("seed");
  if (F.Master)
    Event.Text("master", *F.Master);
  else
    Event.Null("master");
  if (F.Size)
    Event.Unsigned("size", *F.Size);
  else
    Event.Null("size");
  return Event;
}

TJsonObject EndEvent(const TEndFields &F) {
  TJsonObject Event;
  Event.Text("event", "end")
      .Text("outcome", EndingName(F.Ending))
      .Text("message", F.Message)
      .Unsigned("bytes", F.Bytes)
      .Signed("exit_status", F.ExitStatus)
      .Number("elapsed_s", F.Elapsed)
      .Text("time", UtcNow());
  return Event;
}

// Takes nanoseconds: a difference of 1500000000 gives 1.5, while Start 5 and Now 3 give 0.
double ElapsedSeconds(std::int64_t Start, std::int64_t Now) noexcept {
  return static_cast<double>(std::max<std::int64_t>(Now - Start, 0)) / 1e9;
}

} // namespace Reports
