/*
 * Tells a check's course as JSON objects, each handed to the sink in one write: a start event,
 * then places, progress and the like, then an end event. Open chooses where they go and comes
 * first; Start comes next, since the later events measure their elapsed time from the moment it
 * stores. The event methods write nothing while Active() is false. Nested objects and arrays are
 * built as finished JSON text by the local helpers and put into an event with Raw, so what such a
 * helper returns must already be valid JSON.
 */
#include "seqchk/report/JsonReport.h"

#include "reports/CommonTexts.h"
#include "reports/TimeTexts.h"
#include "seqchk/report/ReportTexts.h"

#include <charconv>
#include <utility>

namespace Seqchk {

// An ending set by the caller wins; only without one is the outcome translated. The switch has no
// default, so a compiler that checks enum switches can point out an outcome with no case here. A
// value that matches no case falls through to ReadFailed.
TEnding EndingOf(const TJsonEnd &End) {
  if (End.Ending)
    return *End.Ending;
  switch (End.Outcome) {
  case TOutcome::Verified:
    return TEnding::Verified;
  case TOutcome::Mismatch:
    return TEnding::Mismatch;
  case TOutcome::Damaged:
    return TEnding::Damaged;
  case TOutcome::MasterShort:
    return TEnding::MasterShort;
  case TOutcome::MasterUnusable:
    // A master file that cannot be read, or is too short for -count.
    return End.Error ? TEnding::CannotOpen : TEnding::Usage;
  case TOutcome::ReadFailed:
    return TEnding::ReadFailed;
  case TOutcome::TimedOut:
    return TEnding::TimedOut;
  case TOutcome::EndedEarly:
    return TEnding::EndedEarly;
  case TOutcome::Interrupted:
    return TEnding::Interrupted;
  case TOutcome::SendFailed:
    return TEnding::SendFailed;
  case TOutcome::InputEnded:
    return TEnding::InputEnded;
  case TOutcome::Stopped:
    return TEnding::Stopped;
  case TOutcome::NotLocked:
    return TEnding::NotLocked;
  }
  return TEnding::ReadFailed;
}

namespace {
// A limit's value or figure: a number as short as it reads back, or as
// the lines write it; a whole number in full.
std::string ShortestNumber(double Value) {
  // The shortest form of a double takes at most 24 characters, so 32 always suffice and the error
  // code of to_chars need not be looked at. No terminator is written: the string ends at the
  // returned pointer. Value must be finite, as JSON has no number for infinity or NaN.
  char Text[32];
  return std::string(Text, std::to_chars(Text, Text + sizeof Text, Value).ptr);
}

// Gives one object per limit, in the order judged, and an overall "met" that a single unmet limit
// turns false. An empty list yields true and an empty array.
std::string LimitsObject(const std::vector<TJudged> &Judged) {
  std::string Checked = "[";
  bool AllMet = true;
  for (const TJudged &J : Judged) {
    AllMet = AllMet && J.Met;
    Reports::TJsonObject Limit;
    Limit.Text("name", J.Limit->Row->Name);
    // The row's kind decides which member of the value and the figure is read. A Number's figure
    // goes in as the text it already has, unquoted, so that text must be a JSON number; a Time
    // without a figure is told as null.
    if (J.Limit->Row->Kind == TValueKind::Number)
      Limit.Raw("value", ShortestNumber(J.Limit->Value.Number))
          .Raw("figure", J.Figure.Text);
    else if (J.Limit->Row->Kind == TValueKind::Time)
      // In seconds, as the latency's own object has them.
      Limit.Raw("value", ShortestNumber(J.Limit->Value.Number))
          .Raw("figure",
               J.Figure.None ? "null" : ShortestNumber(J.Figure.Number));
    else
      Limit.Unsigned("value", J.Limit->Value.Whole)
          .Unsigned("figure", J.Figure.Whole);
    Limit.Raw("met", J.Met ? "true" : "false");
    // Checked starts with the opening bracket alone, so a size above 1 means a limit already
    // stands there and a comma is due.
    if (Checked.size() > 1)
      Checked.push_back(',');
    Checked.append(Limit.Take());
  }
  return Reports::TJsonObject()
      .Raw("met", AllMet ? "true" : "false")
      .Raw("checked", Checked.append("]"))
      .Take();
}

std::string SecondsObject(const TSecondsFigures &F) {
  return Reports::TJsonObject()
      .Unsigned("checked", F.Checked)
      .Unsigned("error_free", F.ErrorFree)
      .Unsigned("errored", F.Errored)
      .Unsigned("severely_errored", F.Severely)
      .Unsigned("unavailable", F.Unavailable)
      .Take();
}

// The figures of -latency in seconds, under the name they go by.
void AddLatency(Reports::TJsonObject &Event, const TLatencyFigures &F) {
  constexpr int Decimals = 9; // nanoseconds
  Reports::TJsonObject Object;
  Object.Unsigned("samples", F.Samples);
  // The figures count nanoseconds: 1,500,000 is told as 0.0015 s. Without samples the same names
  // are still there but null, so that no reader takes a 0 for a measured delay.
  const std::pair<const char *, std::uint64_t> Figures[] = {
      {"min", F.Min}, {"p50", F.P50},   {"p90", F.P90},
      {"p99", F.P99}, {"p999", F.P999}, {"max", F.Max}};
  for (const auto &[Name, Value] : Figures)
    if (F.Samples > 0)
      Object.Number(Name, static_cast<double>(Value) / 1e9, Decimals);
    else
      Object.Null(Name);
  Event.Raw(F.RoundTrip ? "round_trip_s" : "delay_variation_s", Object.Take());
}

std::string PrbsObject(const TPrbsFigures &F) {
  return Reports::TJsonObject()
      .Text("sequence", F.Found.Sequence().Name)
      .Raw("inverted", F.Found.Inverted ? "true" : "false")
      .Raw("lsb_first", F.Found.LsbFirst ? "true" : "false")
      .Unsigned("bit_errors", F.BitErrors)
      .Unsigned("errored_bytes", F.ErroredBytes)
      .Unsigned("sync_losses", F.SyncLosses)
      .Unsigned("unlocked_bits", F.UnlockedBits)
      .Take();
}

// The same comma rule as in LimitsObject; no texts give an empty array.
std::string TextArray(const std::vector<std::string> &Texts) {
  std::string Json = "[";
  for (const std::string &Text : Texts) {
    if (Json.size() > 1)
      Json += ',';
    Json += Reports::JsonString(Text);
  }
  return Json + "]";
}

// The bytes of a dump, as the lines show them but without blanks.
void AddDump(Reports::TJsonObject &Event, std::string_view Expected,
             std::string_view Received) {
  Event.Text("expected_hex", Hex(Expected)).Text("received_hex", Hex(Received));
}

std::string StreamObject(const TStreamFigures &F) {
  return Reports::TJsonObject()
      .Unsigned("positions", F.Positions)
      .Unsigned("received", F.Received)
      .Unsigned("lost_bytes", F.Lost)
      .Unsigned("out_of_order_bytes", F.OutOfOrder)
      .Unsigned("duplicated_bytes", F.Duplicated)
      .Take();
}

// The error rate is changed bits over all bits read: 3 bits in 1000 bytes give 3 / 8000 =
// 0.000375. Missing and extra bytes do not enter it. With nothing read it is 0, which avoids
// dividing 0 by 0, and Total becomes a double before the multiplication, so large totals cannot
// overflow.
void AddSums(Reports::TJsonObject &Event, std::uint64_t Places,
             const TPlace &Sums, std::uint64_t Total) {
  Event.Unsigned("places", Places)
      .Unsigned("changed_bytes", Sums.Changed)
      .Unsigned("changed_bits", Sums.Bits)
      .Unsigned("missing_bytes", Sums.Missing)
      .Unsigned("extra_bytes", Sums.Extra)
      .Ratio("bit_error_rate", Total == 0
                                   ? 0.0
                                   : static_cast<double>(Sums.Bits) /
                                         (8.0 * static_cast<double>(Total)));
}
} // namespace

// Returns 0 where there is no file to open, else what OpenFile returns. Standard output is chosen
// before Overwritten is looked at, so that check holds back only a report that goes to a file.
std::int32_t TJsonReport::Open() {
  if (!FSettings.Json)
    return 0;
  if (FSettings.JsonFile.empty()) {
    FSink.UseChannel(Rtl::TStdHandleId::Output);
    return 0;
  }
  // A run that would write over a file it reads opens nothing to write:
  // its complaint goes on standard error alone.
  if (!FSettings.Overwritten.empty())
    return 0;
  return FSink.OpenFile(FSettings.JsonFile);
}

double TJsonReport::Elapsed(std::int64_t Now) const noexcept {
  return Reports::ElapsedSeconds(FStart, Now);
}

void TJsonReport::Start(std::int64_t Now) {
  // Kept before the test for an active report, so Elapsed has its starting point either way.
  FStart = Now;
  if (!Active())
    return;
  const TSettings &S = FSettings;
  Reports::TStartFields Fields;
  Fields.Program = "seqchk";
  if (S.Count >= 1)
    Fields.Count = S.Count;
  Fields.Stream = "input";
  Fields.StreamName = S.FileName.empty() ? "-" : S.FileName;
  // The seed used: -seed's, or 1 for numbered blocks without a master.
  if (S.Master.HasSeed || (S.Numbered && !S.Master.HasFile))
    Fields.Seed = S.Master.Seed;
  if (S.Master.HasFile)
    Fields.Master = S.Master.File;
  Fields.Size = S.Size;
  Reports::TJsonObject Event = Reports::StartEvent(Fields);
  // "line" and "send" come as a pair: if either is in use both are told, the unused one as null;
  // if neither is, both are left out.
  if (S.Line || S.Send) {
    if (S.Line)
      Event.Text("line", Reports::LineSpecText(*S.Line));
    else
      Event.Null("line");
    if (S.Send) {
      // The name falls back in two steps: the file to send, else the input's name, else "-".
      Event.Text("send", S.SendFile.empty()
                             ? (S.FileName.empty() ? "-" : S.FileName)
                             : S.SendFile);
      // As seqgen tells it: null when the sending is not paced.
      if (S.Rate)
        Event.Unsigned("rate_bytes_per_s", S.Rate);
      else
        Event.Null("rate_bytes_per_s");
    } else {
      Event.Null("send");
    }
  }
  FSink.Write(Event.Take());
}

void TJsonReport::Place(const TPlace &Place, const TPlaceView &View,
                        std::int64_t Now) {
  if (!Active())
    return;
  Reports::TJsonObject Event;
  Event.Text("event", "place")
      .Unsigned("offset", Place.Offset)
      .Unsigned("changed_bytes", Place.Changed)
      .Unsigned("changed_bits", Place.Bits)
      .Unsigned("missing_bytes", Place.Missing)
      .Unsigned("extra_bytes", Place.Extra)
      .Number("elapsed_s", Elapsed(Now))
      .Text("time", Reports::UtcNow());
  if (FSettings.Dump)
    AddDump(Event, ExpectedBytes(View), ReceivedBytes(View));
  FSink.Write(Event.Take());
}

void TJsonReport::Unlisted() {
  if (Active())
    FSink.Write(Reports::TJsonObject().Text("event", "unlisted").Take());
}

void TJsonReport::Progress(const TProgressFields &Fields,
                           const std::optional<TSecondsFigures> &Seconds,
                           std::int64_t Now) {
  if (!Active())
    return;
  Reports::TJsonObject Event;
  Event.Text("event", "progress")
      .Unsigned("bytes", Fields.Total)
      .Number("rate_bytes_per_s", Fields.Rate, 0)
      .Number("elapsed_s", Elapsed(Now))
      .Signed("idle_s", Fields.Idle);
  if (Fields.Expected > 0)
    Event.Unsigned("expected_bytes", Fields.Expected);
  else
    Event.Null("expected_bytes");
  // One number under one of two names: Places holds errored bytes when ErroredBytes is set, and
  // damaged places otherwise.
  if (Fields.Keep)
    Event.Unsigned(Fields.ErroredBytes ? "errored_bytes" : "places",
                   Fields.Places);
  if (Seconds)
    Event.Raw("seconds", SecondsObject(*Seconds));
  if (Fields.Latency)
    AddLatency(Event, *Fields.Latency);
  FSink.Write(Event.Take());
}

void TJsonReport::End(const TJsonEnd &End, std::int64_t Now) {
  if (!Active())
    return;
  Reports::TJsonObject Event = Reports::EndEvent({.Ending = EndingOf(End),
                                                  .Message = End.Message,
                                                  .Bytes = End.Bytes,
                                                  .ExitStatus = End.ExitStatus,
                                                  .Elapsed = Elapsed(Now)});
  if (const TCheckResult *R = End.Result) {
    // PRBS figures take the place of the sums: with them, the sums are left out even when Keep is
    // set.
    if (R->Prbs)
      Event.Raw("prbs", PrbsObject(*R->Prbs));
    else if (FSettings.Keep)
      AddSums(Event, R->Places, R->Sums, R->Total);
    if (FSettings.Keep && R->Stream)
      Event.Raw("stream", StreamObject(*R->Stream));
    if (R->Outcome == TOutcome::Mismatch) {
      Event.Unsigned("offset", R->MismatchAt);
      if (FSettings.Dump)
        AddDump(Event, R->Expected, R->Received);
    }
  }
  if (End.Error)
    Event.Text("error", *End.Error);
  if (End.Seconds)
    Event.Raw("seconds", SecondsObject(*End.Seconds));
  // Hints that are present but empty still give an empty array, which differs from no "hints" at
  // all; complaints are left out when empty.
  if (End.Hints) {
    std::vector<std::string> Texts;
    for (const TFoundHint &Hint : *End.Hints)
      Texts.push_back(HintEventText(Hint));
    Event.Raw("hints", TextArray(Texts));
  }
  if (!End.Complaints.empty())
    Event.Raw("complaints", TextArray(End.Complaints));
  // A bound may be passed only when the Confidence setting has a value, because it is dereferenced
  // here without a test.
  if (End.BerBound)
    Event.Raw("ber_upper_bound", BerBoundNumber(*End.BerBound))
        .Raw("confidence_percent", ShortestNumber(*FSettings.Confidence));
  if (End.Limits)
    Event.Raw("limits", LimitsObject(*End.Limits));
  if (const std::optional<TSent> &Sent = End.Link.Sent)
    Event.Unsigned("sent_bytes", Sent->Bytes);
  if (const std::optional<Rtl::TLineErrors> &Counts = End.Link.LineErrors)
    Event.Raw("line_errors", Reports::TJsonObject()
                                 .Unsigned("framing", Counts->Framing)
                                 .Unsigned("parity", Counts->Parity)
                                 .Unsigned("overrun", Counts->Overrun)
                                 .Unsigned("break", Counts->Break)
                                 .Take());
  if (End.Latency)
    AddLatency(Event, *End.Latency);
  FSink.Write(Event.Take());
}

} // namespace Seqchk
