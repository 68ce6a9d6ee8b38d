#include "seqchk/Settings.h"

#include "masters/Generator.h"
#include "masters/MasterFile.h"
#include "masters/NumberedStream.h"
#include "platform/Arguments.h"
#include "platform/SerialLine.h"
#include "reports/Metrics.h"
#include "switches/Overwrites.h"
#include "switches/SwitchTable.h"

#include <algorithm>
#include <span>

namespace Seqchk {

namespace {
// -send waits this long for the bytes in flight when -timeout does not say.
constexpr int DefaultSendTimeout = 5;

using Clutils::TFault;
using Clutils::TSwitch;

TFault ReadFile(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> File = Clutils::FindText(Name);
  S.FileName = File.Value.value_or("");
  return File.Bad() ? TFault::NoValue : TFault::None;
}

// -prbs takes the place of a master: no -count, -seed, -master or
// -numbered with it.
TFault ReadPrbs(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> Prbs = Clutils::FindText(Name);
  S.PrbsGiven = Prbs.Given;
  if (!Prbs.Given)
    return TFault::None;
  if (Clutils::HasSwitch("count") || Clutils::HasSwitch("seed") ||
      Clutils::HasSwitch("master") || S.Numbered)
    return TFault::Conflict;
  S.Prbs = Masters::ParsePrbsName(Prbs.Value.value_or(""));
  return S.Prbs ? TFault::None : TFault::BadValue;
}

TFault ReadPrbsViews(std::string_view, TSettings &S) {
  return S.PrbsGiven && (S.Dump || S.Diagnose) ? TFault::Conflict
                                               : TFault::None;
}

TFault ReadCount(std::string_view Name, TSettings &S) {
  if (S.PrbsGiven)
    return TFault::None;
  // A numbered block must hold its number and some of the master.
  const auto Least =
      S.Numbered
          ? static_cast<std::int32_t>(Masters::TNumberedStream::LeastCount)
          : 1;
  return Clutils::FindCount(Name, Least, S.Count);
}

TFault ReadKeep(std::string_view Name, TSettings &S) {
  const TSwitch<std::int32_t> Keep = Clutils::FindNumber(Name, 0, 100);
  S.Keep = Keep.Given;
  if (Keep.Value)
    S.KeepList = static_cast<std::uint64_t>(*Keep.Value);
  return Keep.Fault();
}

TFault ReadMaster(std::string_view, TSettings &S) {
  return Clutils::FindMasterSource(S.Master);
}

TFault ReadProgress(std::string_view Name, TSettings &S) {
  const TSwitch<int> Progress = Clutils::FindSeconds(Name, 10);
  S.ProgressSeconds = Progress.Value;
  return Progress.Fault();
}

TFault ReadTimeout(std::string_view Name, TSettings &S) {
  const TSwitch<int> Timeout = Clutils::FindSeconds(Name);
  S.TimeoutSeconds = Timeout.Value.value_or(0);
  S.TimeoutGiven = Timeout.Given;
  return Timeout.Fault();
}

TFault ReadSize(std::string_view Name, TSettings &S) {
  // The master that comes from the input must come in whole; one known in
  // advance checks any size from the first byte.
  const TSwitch<std::uint64_t> Size = Clutils::FindSize(
      Name,
      S.KnownMaster() || S.Count < 1 ? 1 : static_cast<std::uint64_t>(S.Count));
  S.Size = Size.Value;
  return Size.Fault();
}

TFault ReadRate(std::string_view Name, TSettings &S) {
  const TSwitch<std::uint64_t> Rate = Clutils::FindSize(Name, 1);
  S.Rate = Rate.Value.value_or(0);
  S.RateGiven = Rate.Value.has_value();
  return Rate.Fault();
}

TFault ReadLine(std::string_view Name, TSettings &S) {
  const TSwitch<Rtl::TLineSettings> Line = Clutils::FindLine(Name);
  S.Line = Line.Value;
  S.LineGiven = Line.Given;
  return Line.Fault();
}

TFault ReadSend(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> Send = Clutils::FindText(Name);
  S.Send = Send.Given;
  S.SendFile = Send.Value.value_or("");
  return S.Send && !S.KnownMaster() ? TFault::Conflict : TFault::None;
}

// Read after -line and -send, which the limits on the line need; -limit
// goes on past every difference, as -keep does.
TFault ReadLimit(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> List = Clutils::FindText(Name);
  S.LimitGiven = List.Given;
  if (!List.Given)
    return TFault::None;
  std::optional<std::vector<TLimit>> Limits =
      ParseLimits(List.Value.value_or(""));
  if (!Limits ||
      !FitLine(*Limits, S.Line ? S.Line->Baud : 0,
               S.Line ? Rtl::FrameBits(*S.Line) : 0, S.LineGiven || S.Send))
    return TFault::BadValue;
  S.Limits = std::move(*Limits);
  S.Keep = true;
  return TFault::None;
}

// -stop watches the limits, so there must be some.
TFault ReadStop(std::string_view Name, TSettings &S) {
  S.Stop = Clutils::HasSwitch(Name);
  return S.Stop && !S.Limited() ? TFault::BadValue : TFault::None;
}

TFault ReadConfidence(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> Text = Clutils::FindText(Name);
  if (!Text.Given)
    return TFault::None;
  const std::optional<double> C = Clutils::ParseNumber(Text.Value.value_or(""));
  if (!C || *C < 50 || *C >= 100)
    return TFault::BadValue;
  S.Confidence = C;
  return TFault::None;
}

// -latency measures against the sending: its own, or a far one's rate.
TFault ReadLatency(std::string_view Name, TSettings &S) {
  S.Latency = Clutils::HasSwitch(Name);
  return S.Latency && !S.Send && !S.RateGiven ? TFault::Conflict : TFault::None;
}

// Once -latency is known: every limit must judge a figure the run has.
TFault ReadLimitFigures(std::string_view, TSettings &S) {
  return FitRun(S.Limits, {.Latency = S.Latency,
                           .Numbered = S.Numbered,
                           .Prbs = S.PrbsGiven})
             ? TFault::None
             : TFault::BadValue;
}

TFault ReadMetrics(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> File = Clutils::FindText(Name);
  S.MetricsFile = File.Value.value_or("");
  return File.Bad() ? TFault::NoValue : TFault::None;
}

TFault ReadName(std::string_view Name, TSettings &S) {
  const TSwitch<std::string> Link = Clutils::FindText(Name);
  S.LinkName = Link.Value.value_or("");
  S.LinkNameBad = Link.Given && !Reports::ValidLinkName(S.LinkName);
  return S.LinkNameBad ? TFault::BadValue : TFault::None;
}

// The files the run reads, which no switch may write over: the events'
// file of -json=FILE and the metrics' file may be neither, while -send=NAME may
// write to the device that is read (a loopback plug), but not to the master
// file.
void JudgeWrites(const TSettings &S, Clutils::TJudgement &Judgement) {
  if (S.JsonFile.empty() && S.SendFile.empty() && S.MetricsFile.empty())
    return;
  const Clutils::TGuardedFile Read[] = {
      {.Name = S.FileName,
       .Handle = S.FileName.empty()
                     ? Rtl::System().GetStdHandle(Rtl::TStdHandleId::Input)
                     : Rtl::InvalidHandle,
       .Complaint = Clutils::TComplaint::WritesInput},
      {.Name = S.Master.HasFile ? S.Master.File : "",
       .Handle = Rtl::InvalidHandle,
       .Complaint = Clutils::TComplaint::WritesMaster}};
  Clutils::JudgeWrite(S.JsonFile, Read, Judgement);
  Clutils::JudgeWrite(S.MetricsFile, Read, Judgement);
  Clutils::JudgeWrite(S.SendFile, std::span(Read).subspan(1), Judgement);
}

using TRule = Clutils::TSwitchRule<TSettings>;
using enum Clutils::TComplaint;
using enum Clutils::THelpGroup;

// seqchk's switches. The switches that are there or not come first, since
// the values after them depend on them; of the rest, each is read after
// those it depends on, and its complaint is looked at in this order. Each
// row is a switch's line on the help page too.
constexpr TRule Rules[] = {
    {.Name = "status",
     .Read = Clutils::ReadFlag<&TSettings::Status>,
     .Help = {Reports, "-status", "exit status 0 same, 1 differs, 2 trouble"}},
    {.Name = "json",
     .Read = Clutils::ReadGivenText<&TSettings::Json, &TSettings::JsonFile>,
     .Help = {Reports, "-json[=FILE]",
              "JSON Lines events instead of the lines (or into FILE)"}},
    {.Name = "seconds",
     .Read = Clutils::ReadFlag<&TSettings::Seconds>,
     .Help = {LongRuns, "-seconds", "count errored seconds as G.821 does"}},
    {.Name = "clock",
     .Read = Clutils::ReadFlag<&TSettings::Clock>,
     .Help = {Reports, "-clock", "stamp each line with the time of day"}},
    {.Name = "dump",
     .Read = Clutils::ReadFlag<&TSettings::Dump>,
     .Help = {Reports, "-dump", "the expected and received bytes of a place"}},
    {.Name = "diagnose",
     .Read = Clutils::ReadFlag<&TSettings::Diagnose>,
     .Help = {Reports, "-diagnose", "with -keep: what the damage points to"}},
    {.Name = "numbered",
     .Read = Clutils::ReadFlag<&TSettings::Numbered>,
     .Help = {Numbered, "-numbered",
              "blocks that begin with their number (seqgen -numbered)"}},
    {.Name = "prbs",
     .Read = ReadPrbs,
     .BadValue = BadPrbs,
     .Conflict = PrbsAndMaster,
     .Help = {Check, "-prbs=NAME",
              "an O.150 PRBS (7 9 11 15 20 23 29 31, i m, auto)"}},
    // The same switch again, once the switches it excludes are read.
    {.Name = "prbs", .Read = ReadPrbsViews, .Conflict = PrbsNoDump},
    // A file with no name is said, and the run goes on with standard input.
    {.Name = "file",
     .Read = ReadFile,
     .NoValue = NoFileName,
     .Stops = false,
     .Help = {Check, "-file=NAME", "read NAME instead of standard input"}},
    {.Name = "count",
     .Read = ReadCount,
     .NoValue = NoCount,
     .BadValue = BadCount,
     .Help = {Check, "-count=N", "the master is the first N bytes (required)"}},
    {.Name = "keep",
     .Read = ReadKeep,
     .BadValue = BadKeep,
     .Help = {Check, "-keep[=N]",
              "go on past damage, list N places (100), sum up"}},
    // -seed, then -master.
    {.Name = "seed",
     .Read = ReadMaster,
     .NoValue = NoMasterName,
     .BadValue = BadSeed,
     .Conflict = SeedAndMaster,
     .Help = {Check, "-seed=N", "the master is known: seqgen's of seed N"}},
    {.Name = "master",
     .Read = Clutils::ReadWithTheOneBefore<TSettings>,
     .Help = {Check, "-master=FILE",
              "the master is known: FILE's first bytes"}},
    {.Name = "progress",
     .Read = ReadProgress,
     .BadValue = BadProgress,
     .Help = {LongRuns, "-progress[=S]",
              "a live status line, or a log line every S s (10)"}},
    {.Name = "timeout",
     .Read = ReadTimeout,
     .BadValue = BadTimeout,
     .Help = {LongRuns, "-timeout=S", "stop when no byte comes for S seconds"}},
    {.Name = "size",
     .Read = ReadSize,
     .BadValue = BadSize,
     .Help = {Check, "-size=SIZE",
              "stop after SIZE bytes (K, M, G, KiB, MB ...)"}},
    {.Name = "rate",
     .Read = ReadRate,
     .BadValue = BadRate,
     .Help = {SerialLines, "-rate=R",
              "-send's R bytes a second, or a far sender's"}},
    {.Name = "line",
     .Read = ReadLine,
     .BadValue = BadLine,
     .Help = {SerialLines, "-line=SPEC",
              "set the input's serial line: BAUD[,8N1][,FLOW]"}},
    {.Name = "send",
     .Read = ReadSend,
     .Conflict = NothingToSend,
     .Help = {SerialLines, "-send[=NAME]",
              "write the stream too, to the input or to NAME"}},
    {.Name = "limit",
     .Read = ReadLimit,
     .BadValue = BadLimit,
     .Help = {PassOrFail, "-limit=SPEC",
              "judge against limits: ber:1e-9,ses:0,minrate:90%..."}},
    {.Name = "stop",
     .Read = ReadStop,
     .BadValue = BadLimit,
     .Help = {PassOrFail, "-stop",
              "with -limit: end once a count limit breaks"}},
    {.Name = "confidence",
     .Read = ReadConfidence,
     .BadValue = BadConfidence,
     .Help = {PassOrFail, "-confidence=C",
              "the bit error rate's upper bound at C %"}},
    {.Name = "latency",
     .Read = ReadLatency,
     .Conflict = NoLatencyBasis,
     .Help = {SerialLines, "-latency",
              "round trips under -send, or delay against -rate"}},
    {.Name = "limit", .Read = ReadLimitFigures, .BadValue = BadLimit},
    {.Name = "metrics",
     .Read = ReadMetrics,
     .NoValue = NoMetricsName,
     .Help = {Reports, "-metrics=FILE", "Prometheus metrics into FILE"}},
    {.Name = "name",
     .Read = ReadName,
     .BadValue = BadName,
     .Help = {Reports, "-name=LABEL", "the metrics' link label"}},
    {.Name = "help",
     .Read = Clutils::ReadLongFlag<&TSettings::Help>,
     .Help = {Reports, "--help", "this page"}},
    {.Name = "version",
     .Read = Clutils::ReadLongFlag<&TSettings::Version>,
     .Help = {Reports, "--version", "the program's version"}}};
} // namespace

TSettings ReadSettings() {
  TSettings S;
  if (Rtl::ParamCount() == 0) {
    S.NoArguments = true;
    return S;
  }
  Clutils::TJudgement Judgement =
      Clutils::ReadSwitches(std::span<const TRule>(Rules), S);
  JudgeWrites(S, Judgement);
  S.Complaints = Judgement.Complaints;
  S.Stopped = Judgement.Stopped;
  S.Overwritten = Judgement.Named;
  if (!S.Rate && S.Line)
    // What the line carries, with room for the far end's clock to be a
    // little slower than ours; in whole numbers, so that every system
    // gets the same rate (x87 arithmetic rounds 10944 at 115200 down).
    S.Rate = std::max<std::uint64_t>(
        1, std::uint64_t{S.Line->Baud} * 95 /
               (static_cast<std::uint64_t>(Rtl::FrameBits(*S.Line)) * 100));
  // Bytes still on their way are waited for, and a dead line fails.
  if (S.Send && !S.TimeoutGiven)
    S.TimeoutSeconds = DefaultSendTimeout;
  return S;
}

std::vector<std::string_view> SwitchNames() {
  return Clutils::NamesOf(std::span<const TRule>(Rules));
}

std::vector<Clutils::THelp> SwitchHelp() {
  return Clutils::HelpOf(std::span<const TRule>(Rules));
}

TCheckOptions CheckOptions(const TSettings &S) {
  TCheckOptions Options;
  // A numbered block's first 8 bytes are its number, the rest the master.
  const auto Length = static_cast<std::size_t>(S.Count) -
                      (S.Numbered ? Masters::TNumberedStream::NumberBytes : 0);
  Options.Numbered = S.Numbered;
  Options.Prbs = S.Prbs;
  Options.NumberedKey = S.Master.HasFile ? 0 : S.Master.Seed;
  if (S.Master.HasSeed || (S.Numbered && !S.Master.HasFile))
    Options.KnownMaster =
        [Length, Seed = S.Master.Seed](
            unsigned char *Out) -> std::optional<Masters::TMasterFileError> {
      Masters::FillSeeded(Out, Length, Seed);
      return std::nullopt;
    };
  else if (S.Master.HasFile)
    Options.KnownMaster = [Length, File = S.Master.File](unsigned char *Out) {
      return Masters::ReadMasterFile(File, Out, Length);
    };
  Options.Keep = S.Keep;
  // Only the diagnosis looks at the bytes of a place too long to keep.
  Options.LongPlaceBytes = S.Keep && S.Diagnose;
  Options.Size = S.Size;
  Options.TimeoutSeconds = S.TimeoutSeconds;
  Options.Progress = S.Timed();
  Options.Dump = S.Dump && !S.Keep;
  Options.Interruptible = S.Interruptible();
  Options.Arrivals = S.TimesArrivals();
  return Options;
}

} // namespace Seqchk
