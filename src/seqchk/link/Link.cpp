#include "seqchk/link/Link.h"

#include "masters/NumberedStream.h"
#include "masters/RepeatedMaster.h"
#include "reports/CommonTexts.h"

namespace Seqchk {

namespace {
// The most a write to a character device carries: on some systems it
// holds up the reads of the same port until it is done.
constexpr std::size_t MostPerDeviceWrite = 4096;

// A count's growth from Before to After; a UART's counters are 32 bits
// wide on some systems and may wrap during a soak run.
std::uint64_t Since(std::uint64_t Before, std::uint64_t After) noexcept {
  return After >= Before ? After - Before
                         : After + (std::uint64_t{1} << 32) - Before;
}

// The stream the check expects, made on its own for the sending thread;
// empty when its master cannot be made (the check then says why).
TSender::TWrite StreamWriter(const TSettings &S) {
  const TCheckOptions Options = CheckOptions(S);
  if (S.Prbs)
    return [Variant = S.Prbs->Variant](Rtl::THandle Handle,
                                       const Sending::TOutputPlan &Plan) {
      return Sending::Generate(Handle, Variant, Plan);
    };
  const auto Count = static_cast<std::size_t>(S.Count);
  if (S.Numbered) {
    auto Stream =
        std::make_shared<Masters::TNumberedStream>(Count, Options.NumberedKey);
    if (Options.KnownMaster(Stream->Master()))
      return {};
    return [Stream](Rtl::THandle Handle, const Sending::TOutputPlan &Plan) {
      return Sending::Generate(Handle, *Stream, Plan);
    };
  }
  auto Pattern =
      std::make_shared<Masters::TRepeatedMaster>(Count, Sending::WriteSize);
  if (Options.KnownMaster(Pattern->Data()))
    return {};
  return [Pattern](Rtl::THandle Handle, const Sending::TOutputPlan &Plan) {
    return Sending::Generate(Handle, *Pattern, Plan);
  };
}
} // namespace

std::optional<TLinkFailure> TLink::Open(Rtl::THandle Input) {
  const TSettings &S = FSettings;
  FInput = Input;
  if (S.Line)
    if (const std::int32_t Error = FInputLine.Set(Input, *S.Line))
      return TLinkFailure{TLinkFailure::TKind::CannotSetLine,
                          S.FileName.empty() ? Reports::StandardInputName()
                                             : S.FileName,
                          Error};
  if (S.Send)
    if (std::optional<TLinkFailure> Failure = OpenSending(Input))
      return Failure;
  if (S.Line || S.Send)
    FCounted = Rtl::System().LineErrors(Input, FCountsBefore);
  return std::nullopt;
}

std::optional<TLinkFailure> TLink::OpenSending(Rtl::THandle Input) {
  const TSettings &S = FSettings;
  Rtl::TSystem &Sys = Rtl::System();
  Rtl::THandle Device = Input; // -send alone: a port with a loopback plug
  if (!S.SendFile.empty()) {
    const Rtl::TOpenResult Opened =
        Sys.OpenDevice(S.SendFile, Rtl::TDeviceAccess::Write);
    if (Opened.Handle == Rtl::InvalidHandle)
      return TLinkFailure{TLinkFailure::TKind::CannotOpen, S.SendFile,
                          Opened.Error};
    FSendDevice.Reset(Opened.Handle);
    Device = Opened.Handle;
    if (S.Line)
      if (const std::int32_t Error = FSendLine.Set(Device, *S.Line))
        return TLinkFailure{TLinkFailure::TKind::CannotSetLine, S.SendFile,
                            Error};
  }
  TSender::TWrite Write = StreamWriter(S);
  if (!Write)
    return std::nullopt; // no master: the check says so and reads nothing
  Sending::TOutputPlan Plan;
  Plan.Endless = !S.Size;
  Plan.Size = S.Size.value_or(0);
  Plan.Rate = S.Rate;
  if (Sys.GetFileType(Device) == Rtl::TFileType::Char)
    Plan.MostPerWrite = MostPerDeviceWrite;
  // The sending thread has a handle of its own, which it closes when it is
  // done: it may be held up past the end of the run.
  const Rtl::TOpenResult Own = Sys.DuplicateHandle(Device);
  if (Own.Handle == Rtl::InvalidHandle)
    return TLinkFailure{TLinkFailure::TKind::CannotOpen,
                        S.SendFile.empty() ? S.FileName : S.SendFile,
                        Own.Error};
  // The round trips, and the reads' steps the diagnosis looks at, need
  // to know when each write returned.
  if (S.Latency || S.Diagnose)
    FWriteLog = std::make_shared<TWriteLog>();
  FSender =
      std::make_unique<TSender>(Own.Handle, std::move(Write), Plan, FWriteLog);
  return std::nullopt;
}

void TLink::Attach(TCheckOptions &Options) {
  if (!FSender)
    return;
  Options.Reading = [Sender = FSender.get()] { Sender->Start(); };
  Options.Halt = &FSender->Failed();
}

TLinkFigures TLink::Finish() {
  TLinkFigures Figures;
  if (FSender)
    Figures.Sent = FSender->Finish();
  else if (FSettings.Send)
    Figures.Sent = TSent{};
  Rtl::TLineErrors After;
  if (FCounted && Rtl::System().LineErrors(FInput, After)) {
    const Rtl::TLineErrors &B = FCountsBefore;
    Figures.LineErrors = Rtl::TLineErrors{
        Since(B.Framing, After.Framing), Since(B.Parity, After.Parity),
        Since(B.Overrun, After.Overrun), Since(B.Break, After.Break)};
  }
  return Figures;
}

} // namespace Seqchk
