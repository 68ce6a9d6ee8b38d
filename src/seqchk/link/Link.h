// The link under test: the input's serial line set as -line says, the
// stream sent down it under -send, and the line's own error counts. The
// lines are put back, and the sending stopped, when the link goes.
#ifndef SEQCHK_SEQCHK_LINK_LINK_H
#define SEQCHK_SEQCHK_LINK_LINK_H

#include "platform/Handle.h"
#include "platform/SerialLine.h"
#include "seqchk/Settings.h"
#include "seqchk/contract/Check.h"
#include "seqchk/latency/WriteLog.h"
#include "seqchk/link/LinkFigures.h"
#include "seqchk/link/Sender.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Seqchk {

// Why the run ends before the check: the line of -line cannot be set on
// the device Name, or Name (the device to send to) cannot be opened. The
// link only says so; how it is told is the report's business.
struct TLinkFailure {
  enum class TKind { CannotSetLine, CannotOpen };
  TKind Kind = TKind::CannotOpen;
  std::string Name;
  std::int32_t Error = 0; // the system's code
};

class TLink {
public:
  explicit TLink(const TSettings &Settings) : FSettings(Settings) {}

  // Sets the lines and opens the device the stream goes to; what went
  // wrong when the run ends here.
  std::optional<TLinkFailure> Open(Rtl::THandle Input);
  // The check starts the sending when it starts to read, and stops when
  // a write fails.
  void Attach(TCheckOptions &Options);
  // The check is over: the sending stops; what the link did.
  TLinkFigures Finish();
  // When each write of -send was made, under -latency or -diagnose;
  // null otherwise.
  const TWriteLog *WriteLog() const noexcept { return FWriteLog.get(); }

private:
  std::optional<TLinkFailure> OpenSending(Rtl::THandle Input);

  const TSettings &FSettings;
  Rtl::THandle FInput = Rtl::InvalidHandle;
  Rtl::TLineGuard FInputLine;
  Rtl::TOwnedHandle FSendDevice; // -send=NAME; closed after its line is back
  Rtl::TLineGuard FSendLine;
  std::unique_ptr<TSender> FSender; // goes before the lines are put back
  std::shared_ptr<TWriteLog> FWriteLog;
  bool FCounted = false; // the system counts the line's errors
  Rtl::TLineErrors FCountsBefore;
};

} // namespace Seqchk

#endif
