// -send: the stream the check expects, written on another thread while
// the check reads what comes back. The check learns of a failed write
// through Failed(), which stops it as a failed read would.
#ifndef SEQCHK_SEQCHK_LINK_SENDER_H
#define SEQCHK_SEQCHK_LINK_SENDER_H

#include "platform/System.h"
#include "sending/Send.h"
#include "seqchk/link/LinkFigures.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Seqchk {

class TSender {
public:
  // Writes through Write (one of Sending::Generate's forms, bound to its
  // stream) to Handle, which the sender owns and closes, as Plan says;
  // each write is told to Notes where given, which live as long as the
  // writing does.
  using TWrite = std::function<Sending::TGenerateResult(
      Rtl::THandle, const Sending::TOutputPlan &)>;
  TSender(Rtl::THandle Handle, TWrite Write, Sending::TOutputPlan Plan,
          std::shared_ptr<Sending::TWriteNotes> Notes = nullptr);
  TSender(const TSender &) = delete;
  TSender &operator=(const TSender &) = delete;
  ~TSender();

  // Starts the writing (once; again does nothing).
  void Start();
  // Set once a write has failed.
  const std::atomic<bool> &Failed() const noexcept;
  // Stops the writing and says what it did. A write that the other side
  // holds up for good is not waited for: its thread is left to the end of
  // the program, with all it uses.
  TSent Finish();

private:
  struct TShared;
  std::shared_ptr<TShared> FShared;
  bool FStarted = false;
  bool FFinished = false;
};

} // namespace Seqchk

#endif
