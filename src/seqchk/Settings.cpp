#include "seqchk/Settings.h"

#include "masters/Generator.h"
#include "masters/MasterFile.h"
#include "masters/NumberedStream.h"
#include "platform/Arguments.h"
#include "platform/SerialLine.h"
#include "switches/Clutils.h"

#include <algorithm>

namespace Seqchk {

namespace {
// -send waits this long for the bytes in flight when -timeout does not say.
constexpr int DefaultSendTimeout = 5;

// Reads what follows -count. Only the first complaint counts, but every
// value is read: a JSON start event tells each one that is valid.
std::optional<TComplaint> ReadOptions(TSettings &S) {
  std::optional<TComplaint> First;
  const auto Complain = [&](TComplaint C) {
    if (!First)
      First = C;
  };
  const Clutils::TSwitch<std::int32_t> Keep =
      Clutils::FindNumber("keep", 0, 100);
  if (Keep.Bad())
    Complain(TComplaint::BadKeep);
  S.Keep = Keep.Given;
  if (Keep.Value)
    S.KeepList = static_cast<std::uint64_t>(*Keep.Value);

  if (const TComplaint Master = Clutils::FindMasterSource(S.Master);
      Master != TComplaint::None)
    Complain(Master);

  const Clutils::TSwitch<int> Progress = Clutils::FindSeconds("progress", 10);
  if (Progress.Bad())
    Complain(TComplaint::BadProgress);
  S.ProgressSeconds = Progress.Value;

  const Clutils::TSwitch<int> Timeout = Clutils::FindSeconds("timeout");
  if (Timeout.Bad())
    Complain(TComplaint::BadTimeout);
  S.TimeoutSeconds = Timeout.Value.value_or(0);

  // The master that comes from the input must come in whole; one known in
  // advance checks any size from the first byte.
  const Clutils::TSwitch<std::uint64_t> Size = Clutils::FindSize(
      "size",
      S.KnownMaster() || S.Count < 1 ? 1 : static_cast<std::uint64_t>(S.Count));
  if (Size.Bad())
    Complain(TComplaint::BadSize);
  S.Size = Size.Value;

  const Clutils::TSwitch<std::uint64_t> Rate = Clutils::FindSize("rate", 1);
  if (Rate.Bad())
    Complain(TComplaint::BadRate);
  const Clutils::TSwitch<Rtl::TLineSettings> Line = Clutils::FindLine("line");
  if (Line.Bad())
    Complain(TComplaint::BadLine);
  S.Line = Line.Value;
  S.LineGiven = Line.Given;
  const Clutils::TSwitch<std::string> Send = Clutils::FindText("send");
  S.Send = Send.Given;
  S.SendFile = Send.Value.value_or("");
  if (S.Send && !S.KnownMaster())
    Complain(TComplaint::NothingToSend);
  if (Rate.Value)
    S.Rate = *Rate.Value;
  else if (S.Line)
    // What the line carries, with room for the far end's clock to be a
    // little slower than ours; in whole numbers, so that every system
    // gets the same rate (x87 arithmetic rounds 10944 at 115200 down).
    S.Rate = std::max<std::uint64_t>(
        1, std::uint64_t{S.Line->Baud} * 95 /
               (static_cast<std::uint64_t>(Rtl::FrameBits(*S.Line)) * 100));
  // Bytes still on their way are waited for, and a dead line fails.
  if (S.Send && !Timeout.Given)
    S.TimeoutSeconds = DefaultSendTimeout;
  return First;
}
} // namespace

TSettings ReadSettings() {
  TSettings S;
  if (Rtl::ParamCount() == 0) {
    S.NoArguments = true;
    return S;
  }
  S.Status = Clutils::HasSwitch("status");
  const Clutils::TSwitch<std::string> Json = Clutils::FindText("json");
  S.Json = Json.Given;
  S.JsonFile = Json.Value.value_or("");
  S.Seconds = Clutils::HasSwitch("seconds");
  S.Clock = Clutils::HasSwitch("clock");
  S.Dump = Clutils::HasSwitch("dump");
  S.Diagnose = Clutils::HasSwitch("diagnose");
  S.Numbered = Clutils::HasSwitch("numbered");
  const Clutils::TSwitch<std::string> File = Clutils::FindText("file");
  if (File.Bad())
    S.Complaints.push_back(TComplaint::NoFileName); // and go on with stdin
  else if (File.Given)
    S.FileName = *File.Value;

  std::optional<TComplaint> Stop;
  if (!Clutils::FindIntSwitch("count", S.Count))
    Stop = TComplaint::NoCount;
  else if (S.Count <= 0 ||
           (S.Numbered && static_cast<std::size_t>(S.Count) <
                              Masters::TNumberedStream::LeastCount))
    Stop = TComplaint::BadCount;
  const std::optional<TComplaint> Later = ReadOptions(S);
  if (!Stop)
    Stop = Later;
  if (Stop) {
    S.Complaints.push_back(*Stop);
    S.Stopped = true;
  }
  return S;
}

TCheckOptions CheckOptions(const TSettings &S) {
  TCheckOptions Options;
  // A numbered block's first 8 bytes are its number, the rest the master.
  const auto Length = static_cast<std::size_t>(S.Count) -
                      (S.Numbered ? Masters::TNumberedStream::NumberBytes : 0);
  Options.Numbered = S.Numbered;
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
  Options.Size = S.Size;
  Options.TimeoutSeconds = S.TimeoutSeconds;
  Options.Progress = S.ProgressSeconds.has_value() || S.Seconds;
  Options.Dump = S.Dump && !S.Keep;
  Options.Interruptible = S.Interruptible();
  return Options;
}

} // namespace Seqchk
