// A stream that delivers scripted bytes in pieces of its own choosing, and
// a way to run the verification over it and capture what it said. Shared
// by the unit tests and the fuzz targets.
#ifndef SEQCHK_TESTS_SCRIPTEDSTREAM_H
#define SEQCHK_TESTS_SCRIPTEDSTREAM_H

#include "FakeSystem.h"
#include "platform/Error.h"
#include "seqchk/Settings.h"
#include "seqchk/check/Check.h"
#include "seqchk/report/Report.h"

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

  // As a disk file: it has a position and can be read at any offset, by
  // several threads at once, each read whole up to the end or the failure.
  bool Positional = false;
  bool MayWait() override { return !Positional; }
  bool Position(std::uint64_t &Offset) override {
    Offset = FPos;
    return Positional;
  }
  Rtl::TReadResult ReadAt(void *Buffer, std::size_t Count,
                          std::uint64_t Offset) override {
    const std::size_t At = static_cast<std::size_t>(Offset);
    const std::size_t End = std::min(FData.size(), FFailAt);
    if (At >= End)
      return {0, At == FFailAt ? FailError : 0};
    const std::size_t Give = std::min(Count, End - At);
    std::copy_n(FData.data() + At, Give, static_cast<char *>(Buffer));
    return {Give, 0};
  }
  void Seek(std::uint64_t Offset) override {
    FPos = static_cast<std::size_t>(Offset);
  }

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

// Settings for a check of Count bytes with nothing else asked for.
inline TSettings PlainSettings(std::int32_t Count) {
  TSettings S;
  S.Count = Count;
  return S;
}

// Runs the check over Stream with its report, as the program would, and
// returns what went to each channel: "out: ...err: ...". A disk file is
// read ahead on ReadThreads threads (0: as many as the machine gains by).
inline std::string Checked(Rtl::TStream &Stream, const TSettings &S,
                           unsigned ReadThreads = 0) {
  TFakeSystem Sys;
  {
    TReport Report(S);
    TCheckOptions Options = CheckOptions(S);
    Options.ReadThreads = ReadThreads;
    try {
      Report.Result(VerifySequence(Stream, S.Count, Options, Report), {});
    } catch (const Rtl::Exception &E) {
      Report.Failure(E.Message(),
                     dynamic_cast<const Rtl::EOutOfMemory *>(&E) != nullptr);
    }
    Report.Finish();
  }
  Rtl::Output().Close();
  Rtl::ErrOutput().Close();
  return "out: " + Sys.Written(Rtl::TStdHandleId::Output) +
         "err: " + Sys.Written(Rtl::TStdHandleId::Error);
}

// The check without options, and what it said, whichever the channel:
// "out: " and the bytes written to standard output, or "error: " and the
// one line written to standard error, without its line end.
inline std::string Verify(Rtl::TStream &Stream, std::int32_t Count,
                          unsigned ReadThreads = 0) {
  const std::string Said = Checked(Stream, PlainSettings(Count), ReadThreads);
  const std::size_t Err = Said.find("err: ");
  const std::string Out = Said.substr(5, Err - 5);
  std::string Error = Said.substr(Err + 5);
  if (Error.empty())
    return "out: " + Out;
  if (Error.size() >= 2 && Error.compare(Error.size() - 2, 2, "\r\n") == 0)
    Error.resize(Error.size() - 2);
  return (Out.empty() ? "error: " : "error after output: ") + Error;
}

} // namespace Seqchk::Testing

#endif
