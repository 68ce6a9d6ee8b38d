// A stream that delivers scripted bytes in pieces of its own choosing, and
// a way to run the verification over it and capture what it said. Shared
// by the unit tests and the fuzz targets.
#ifndef SEQCHK_TESTS_SCRIPTEDSTREAM_H
#define SEQCHK_TESTS_SCRIPTEDSTREAM_H

#include "FakeSystem.h"
#include "platform/Error.h"
#include "seqchk/Seqchk.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

namespace Seqchk::Testing {

// A stream that hands out Data in pieces of its own choosing, whatever the
// request size, and fails once FailAt bytes have gone out (if ever).
class TScriptedStream : public Rtl::TStream {
public:
  using TPieces = std::function<std::size_t()>;

  TScriptedStream(std::string Bytes, TPieces Pieces,
                  std::size_t FailAt = std::string::npos)
      : FData(std::move(Bytes)), FPieces(std::move(Pieces)), FFailAt(FailAt) {}

  Rtl::TReadResult Read(void *Buffer, std::size_t Count) override {
    if (FPos > WatchAt)
      ++ReadsPastWatch;
    if (FPos == FFailAt)
      return {0, FailError};
    const std::size_t End = std::min(FData.size(), FFailAt);
    const std::size_t Give =
        std::min({Count, End - FPos, std::max<std::size_t>(FPieces(), 1)});
    std::copy_n(FData.data() + FPos, Give, static_cast<char *>(Buffer));
    FPos += Give;
    return {Give, 0};
  }

  // The error code of the injected failure.
  std::int32_t FailError = EIO;
  // Requests made after byte WatchAt had already been delivered.
  std::size_t WatchAt = std::string::npos;
  std::size_t ReadsPastWatch = 0;

private:
  std::string FData;
  TPieces FPieces;
  std::size_t FFailAt;
  std::size_t FPos = 0;
};

// Runs VerifySequence and returns what it said, whichever the channel:
// "out: " and the bytes written to standard output, or "error: " and the
// message of the error it raised.
inline std::string Verify(Rtl::TStream &Stream, std::int32_t Count) {
  TFakeSystem Sys;
  try {
    Seqchk::VerifySequence(Stream, Count);
  } catch (const Rtl::Exception &E) {
    if (!Sys.Written(Rtl::TStdHandleId::Output).empty())
      return "error after output: " + E.Message();
    return "error: " + E.Message();
  }
  Rtl::Output().Close();
  return "out: " + Sys.Written(Rtl::TStdHandleId::Output);
}

} // namespace Seqchk::Testing

#endif
