#include "streams/StdStreams.h"
#include "platform/Error.h"

namespace StdStreams {

namespace {
// The unit's only reference. Every TStdStream destructor clears it when it
// points at the dying object, so it never outlives what it refers to.
TStdStream *StdInInstance = nullptr;
} // namespace

TStdStream::TStdStream(Rtl::TStdHandleId Id)
    : THandleStream(Rtl::System().GetStdHandle(Id)), FOwned(Handle()) {
  if (Id == Rtl::TStdHandleId::Input)
    Rtl::System().AdviseSequentialRead(Handle());
}

TStdStream::~TStdStream() {
  if (StdInInstance == this)
    StdInInstance = nullptr;
}

void TStdStream::Redirect(const std::string &FileName, bool NoWait,
                          bool ReadWrite) {
  if (const std::int32_t Error = TryRedirect(FileName, NoWait, ReadWrite))
    Rtl::RaiseOSError(Error);
}

std::int32_t TStdStream::TryRedirect(const std::string &FileName, bool NoWait,
                                     bool ReadWrite) {
  const bool ForWriting = &StdInStream() != this;
  const Rtl::TOpenResult Opened =
      ReadWrite && !ForWriting
          ? Rtl::System().OpenDevice(FileName, Rtl::TDeviceAccess::ReadWrite)
          : Rtl::System().OpenFile(FileName, ForWriting, NoWait);
  if (Opened.Handle == Rtl::InvalidHandle)
    return Opened.Error;
  SetHandle(Opened.Handle);
  // Only the new handle is this object's to close; the one it replaces is
  // left open, as Redirect promises.
  FOwned.Release();
  FOwned.Reset(Opened.Handle);
  return 0;
}

TStdStream &StdInStream() {
  if (!StdInInstance)
    StdInInstance = new TStdStream(Rtl::TStdHandleId::Input);
  return *StdInInstance;
}

void Shutdown() { delete StdInInstance; }

} // namespace StdStreams
