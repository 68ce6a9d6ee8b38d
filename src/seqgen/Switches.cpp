#include "seqgen/Switches.h"

#include "masters/NumberedStream.h"
#include "platform/System.h"
#include "reports/Metrics.h"
#include "switches/Overwrites.h"

#include <span>

namespace Seqgen {

namespace {
using Clutils::TFault;

// -prbs takes the place of a master: no -count, -seed, -master or
// -numbered with it. What is written is one form of one sequence.
TFault ReadPrbs(std::string_view Name, TSwitches &S) {
  const Clutils::TSwitch<std::string> Prbs = Clutils::FindText(Name);
  S.PrbsGiven = Prbs.Given;
  if (!Prbs.Given)
    return TFault::None;
  if (Clutils::HasSwitch("count") || Clutils::HasSwitch("seed") ||
      Clutils::HasSwitch("master") || S.Numbered)
    return TFault::Conflict;
  S.Prbs = Masters::ParsePrbsName(Prbs.Value.value_or(""));
  if (S.Prbs && S.Prbs->AnyForm)
    S.Prbs.reset();
  return S.Prbs ? TFault::None : TFault::BadValue;
}

TFault ReadCount(std::string_view Name, TSwitches &S) {
  if (S.PrbsGiven)
    return TFault::None;
  // A numbered block must hold its number and some of the master.
  const auto Least =
      S.Numbered
          ? static_cast<std::int32_t>(Masters::TNumberedStream::LeastCount)
          : 1;
  std::int32_t Count = -1;
  const TFault Fault = Clutils::FindCount(Name, Least, Count);
  // The start event tells a count too small for numbered blocks.
  if (Count > 0)
    S.Count = Count;
  return Fault;
}

TFault ReadSize(std::string_view Name, TSwitches &S) {
  S.Size = Clutils::FindSize(Name);
  return S.Size.Fault();
}

TFault ReadMaster(std::string_view, TSwitches &S) {
  S.Master = Clutils::FindMasterSource(S.Source);
  return S.Master;
}

TFault ReadRate(std::string_view Name, TSwitches &S) {
  S.Rate = Clutils::FindSize(Name, 1);
  return S.Rate.Fault();
}

TFault ReadFile(std::string_view Name, TSwitches &S) {
  S.File = Clutils::FindText(Name);
  return S.File.Bad() ? TFault::NoValue : TFault::None;
}

TFault ReadLine(std::string_view Name, TSwitches &S) {
  S.Line = Clutils::FindLine(Name);
  return S.Line.Fault();
}

TFault ReadInject(std::string_view Name, TSwitches &S) {
  const Clutils::TSwitch<std::string> List = Clutils::FindText(Name);
  if (!List.Given)
    return TFault::None;
  S.Inject = Sending::ParseFaults(List.Value.value_or(""));
  return S.Inject ? TFault::None : TFault::BadValue;
}

TFault ReadMetrics(std::string_view Name, TSwitches &S) {
  S.Metrics = Clutils::FindText(Name);
  return S.Metrics.Bad() ? TFault::NoValue : TFault::None;
}

TFault ReadName(std::string_view Name, TSwitches &S) {
  S.LinkName = Clutils::FindText(Name);
  if (S.LinkName.Value && !Reports::ValidLinkName(*S.LinkName.Value))
    S.LinkName.Value.reset();
  return S.LinkName.Fault();
}

// The events' file and the metrics' file may be neither the output nor the
// master file, and the output may not be the master file.
void JudgeWrites(TSwitches &S) {
  const std::string Output = S.File.Value.value_or("");
  const std::string Metrics = S.Metrics.Value.value_or("");
  if (S.JsonFile.empty() && Output.empty() && Metrics.empty())
    return;
  const Clutils::TGuardedFile Guarded[] = {
      {.Name = S.Source.HasFile ? S.Source.File : "",
       .Handle = Rtl::InvalidHandle,
       .Complaint = Clutils::TComplaint::WritesMaster},
      {.Name = Output,
       .Handle = S.File.Given
                     ? Rtl::InvalidHandle
                     : Rtl::System().GetStdHandle(Rtl::TStdHandleId::Output),
       .Complaint = Clutils::TComplaint::WritesOutput}};
  Clutils::JudgeWrite(S.JsonFile, Guarded, S.Judgement);
  Clutils::JudgeWrite(Metrics, Guarded, S.Judgement);
  Clutils::JudgeWrite(Output, std::span(Guarded).first(1), S.Judgement);
}

using TRule = Clutils::TSwitchRule<TSwitches>;
using enum Clutils::TComplaint;
using enum Clutils::THelpGroup;

// seqgen's switches. The switches that are there or not come first, since
// the values after them depend on them; the complaints of the rest are
// looked at in this order, and nothing is opened before all have passed.
// Each row is a switch's line on the help page too.
constexpr TRule Rules[] = {
    {.Name = "numbered",
     .Read = Clutils::ReadFlag<&TSwitches::Numbered>,
     .Help = {Numbered, "-numbered", "blocks that begin with their number"}},
    {.Name = "json",
     .Read = Clutils::ReadGivenText<&TSwitches::Json, &TSwitches::JsonFile>,
     .Help = {Reports, "-json[=FILE]",
              "JSON Lines events on standard error (or into FILE)"}},
    {.Name = "prbs",
     .Read = ReadPrbs,
     .BadValue = BadPrbs,
     .Conflict = PrbsAndMaster,
     .Help = {Stream, "-prbs=NAME",
              "an O.150 PRBS (7 9 11 15 20 23 29 31, i, m)"}},
    {.Name = "count",
     .Read = ReadCount,
     .NoValue = NoCount,
     .BadValue = BadCount,
     .Help = {Stream, "-count=N", "the master's length in bytes (required)"}},
    {.Name = "size",
     .Read = ReadSize,
     .BadValue = BadSize,
     .Help = {Stream, "-size=SIZE",
              "write SIZE bytes (K, M, G, KiB, MB ...); else endless"}},
    // -seed, then -master.
    {.Name = "seed",
     .Read = ReadMaster,
     .NoValue = NoMasterName,
     .BadValue = BadSeed,
     .Conflict = SeedAndMaster,
     .Help = {Stream, "-seed=N", "the pseudorandom master of seed N (1)"}},
    {.Name = "master",
     .Read = Clutils::ReadWithTheOneBefore<TSwitches>,
     .Help = {Stream, "-master=FILE", "the master is FILE's first bytes"}},
    {.Name = "rate",
     .Read = ReadRate,
     .BadValue = BadRate,
     .Help = {SerialLines, "-rate=R", "write R bytes a second"}},
    {.Name = "file",
     .Read = ReadFile,
     .NoValue = NoFileName,
     .Help = {Stream, "-file=NAME",
              "write into NAME instead of standard output"}},
    {.Name = "line",
     .Read = ReadLine,
     .BadValue = BadLine,
     .Help = {SerialLines, "-line=SPEC",
              "set the output's serial line: BAUD[,8N1][,FLOW]"}},
    {.Name = "inject",
     .Read = ReadInject,
     .BadValue = BadInject,
     .Help = {PassOrFail, "-inject=SPEC",
              "damage on purpose: flip:P,drop:P,extra:P"}},
    {.Name = "metrics",
     .Read = ReadMetrics,
     .NoValue = NoMetricsName,
     .Help = {Reports, "-metrics=FILE", "Prometheus metrics into FILE"}},
    {.Name = "name",
     .Read = ReadName,
     .BadValue = BadName,
     .Help = {Reports, "-name=LABEL", "the metrics' link label"}},
    {.Name = "help",
     .Read = Clutils::ReadLongFlag<&TSwitches::Help>,
     .Help = {Reports, "--help", "this page"}},
    {.Name = "version",
     .Read = Clutils::ReadLongFlag<&TSwitches::Version>,
     .Help = {Reports, "--version", "the program's version"}}};
} // namespace

std::vector<std::string_view> SwitchNames() {
  return Clutils::NamesOf(std::span<const TRule>(Rules));
}

std::vector<Clutils::THelp> SwitchHelp() {
  return Clutils::HelpOf(std::span<const TRule>(Rules));
}

TSwitches ReadSwitches() {
  TSwitches S;
  S.Judgement = Clutils::ReadSwitches(std::span<const TRule>(Rules), S);
  JudgeWrites(S);
  return S;
}

} // namespace Seqgen
