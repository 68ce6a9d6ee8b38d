// Stream objects over the process's standard handles. The unit owns them:
// they are made on first request, can be pointed at a named file, and are
// freed, closing their handles, when the unit shuts down at exit.
#ifndef SEQCHK_STREAMS_STDSTREAMS_H
#define SEQCHK_STREAMS_STDSTREAMS_H

#include "platform/Handle.h"
#include "platform/Stream.h"

#include <cstdint>
#include <string>

namespace StdStreams {

class TStdStream : public Rtl::THandleStream {
public:
  // Takes the handle for Id as the system gives it, usable or not: a
  // missing standard handle shows up as failed reads.
  explicit TStdStream(Rtl::TStdHandleId Id);
  TStdStream(const TStdStream &) = delete;
  TStdStream &operator=(const TStdStream &) = delete;
  // Forgets every unit reference to this object; its handle is closed as
  // it goes.
  ~TStdStream() override;

  // Reopens the stream on FileName: for reading when this is the
  // standard-input stream, else for writing (created, or cut to length 0).
  // On failure raises EOSError and keeps the current handle. The handle
  // it replaces is left open. NoWait opens a FIFO without waiting for its
  // writer (the reads wait instead, where a timeout can end the wait).
  // ReadWrite opens the standard-input stream's file (a device that is
  // there) for writing as well, without emptying it.
  void Redirect(const std::string &FileName, bool NoWait = false,
                bool ReadWrite = false);
  // The same, without raising: the system's error code on failure, else 0.
  std::int32_t TryRedirect(const std::string &FileName, bool NoWait = false,
                           bool ReadWrite = false);

private:
  Rtl::TOwnedHandle FOwned; // the handle read or written now
};

// The standard-input stream, made on the first call; never null. The unit
// owns it, callers borrow it.
TStdStream &StdInStream();

// Frees the unit's stream objects; part of the program's shutdown.
void Shutdown();

} // namespace StdStreams

#endif
