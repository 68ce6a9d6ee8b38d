// The link under test: the input's serial line set as -line says, the
// stream sent down it under -send, and the line's own error counts. The
// lines are put back, and the sending stopped, when the link goes.
#ifndef SEQCHK_SEQCHK_LINK_LINK_H
#define SEQCHK_SEQCHK_LINK_LINK_H

#include "platform/Handle.h"
#include "platform/SerialLine.h"
#include "seqchk/Settings.h"
#include "seqchk/check/Check.h"
#include "seqchk/link/Sender.h"
#include "seqchk/report/Report.h"

#include <memory>
#include <optional>

namespace Seqchk {

class TLink {
public:
  explicit TLink(const TSettings &Settings) : FSettings(Settings) {}

  // Sets the lines and opens the device the stream goes to; false when
  // the run ends here (the report has said why).
  bool Open(Rtl::THandle Input, TReport &Report);
  // The check starts the sending when it starts to read, and stops when
  // a write fails.
  void Attach(TCheckOptions &Options);
  // The check is over: the sending stops; what the link did.
  TLinkFigures Finish();

private:
  bool OpenSending(Rtl::THandle Input, TReport &Report);

  const TSettings &FSettings;
  Rtl::THandle FInput = Rtl::InvalidHandle;
  Rtl::TLineGuard FInputLine;
  Rtl::TOwnedHandle FSendDevice; // -send=NAME; closed after its line is back
  Rtl::TLineGuard FSendLine;
  std::unique_ptr<TSender> FSender; // goes before the lines are put back
  bool FCounted = false;            // the system counts the line's errors
  Rtl::TLineErrors FCountsBefore;
};

} // namespace Seqchk

#endif
