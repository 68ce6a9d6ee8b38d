// Whole runs with -line over a scripted system whose input is a serial
// line: the line set before the first read and put back however the run
// ends, the UART's counts since the start in their place among the closing
// lines and in the end event, and a line that cannot be set, on the input
// or on the device to send to.
#include "Repeated.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::int64_t Ms = TScriptedSystem::Ms;

class TLineSystem : public TScriptedSystem {
public:
  std::int32_t RefuseWith = 0;            // SetLine's error, 0: it takes them
  bool Counts = true;                     // the system counts the line's errors
  Rtl::TLineErrors First{10, 20, 30, 40}; // at the start
  Rtl::TLineErrors Then{13, 21, 32, 40};  // at the end
  // -send=PORT: the device cannot be opened (OpenError), or its line
  // cannot be set (DeviceRefuseWith).
  static constexpr Rtl::THandle Port = 8000;
  std::int32_t OpenError = 0;
  std::int32_t DeviceRefuseWith = 0;
  bool PortClosed = false;
  std::vector<Rtl::TLineSettings> Set;
  std::vector<std::string> Restored;
  int CountsRead = 0;

  std::int32_t SetLine(Rtl::THandle Handle, const Rtl::TLineSettings &Line,
                       std::string &Saved) override {
    EXPECT_EQ(Read, 0u) << "the line is set before anything is read";
    if (Handle == Port)
      return DeviceRefuseWith;
    EXPECT_EQ(Handle, StdHandle(Rtl::TStdHandleId::Input));
    if (RefuseWith)
      return RefuseWith;
    Set.push_back(Line);
    Saved = "as it was";
    return 0;
  }
  void RestoreLine(Rtl::THandle, const std::string &Saved, bool) override {
    Restored.push_back(Saved);
  }
  Rtl::TOpenResult OpenDevice(const std::string &Name,
                              Rtl::TDeviceAccess) override {
    EXPECT_EQ(Name, "PORT");
    if (OpenError)
      return {Rtl::InvalidHandle, OpenError};
    return {Port, 0};
  }
  void CloseHandle(Rtl::THandle Handle) override {
    if (Handle == Port)
      PortClosed = true;
    else
      TScriptedSystem::CloseHandle(Handle);
  }
  // The UART has counted errors before the run; the run adds its own.
  bool LineErrors(Rtl::THandle, Rtl::TLineErrors &Got) override {
    if (!Counts)
      return false;
    Got = CountsRead++ == 0 ? First : Then;
    return true;
  }
  Rtl::TIoResult ReadFile(Rtl::THandle Handle, void *Buffer,
                          std::size_t Count) override {
    const Rtl::TIoResult R = TScriptedSystem::ReadFile(Handle, Buffer, Count);
    Read += R.Count;
    return R;
  }
  std::size_t Read = 0;
};

const std::string Clean = Repeated("abcd", 8192);
const std::string Flipped = [] {
  std::string S = Clean;
  S[5000] = 'X';
  return S;
}();
const std::string Counted =
    "Line errors: 3 framing, 1 parity, 2 overrun, 0 break\r\n";
const std::string Summed = "Checked 8192 characters: 1 damaged place, 1 "
                           "changed (4 bits), 0 missing, 0 extra, bit error "
                           "rate 6.1e-05\r\n";

TEST(SerialLine, IsSetFirstCountedAtTheEndAndPutBack) {
  const std::string NotALine =
      "Cannot set line standard input - " + Rtl::SysErrorMessage(25) + "\r\n";
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::int32_t RefuseWith;
    bool Counts;
    std::int64_t InterruptAt;
    std::string Out, Err;
    int Status;
  } Cases[] = {
      {"counted, with the summary",
       {"-count=4", "-line=9600", "-keep", "-status"},
       Flipped,
       0,
       true,
       TScriptedSystem::Never,
       "",
       "Mismatch at 5000 character: 1 changed (4 bits)\r\n" + Counted + Summed,
       1},
      {"counted, with the success line",
       {"-count=4", "-line=9600", "-keep"},
       Clean,
       0,
       true,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       Counted,
       0},
      {"not without -keep",
       {"-count=4", "-line=9600"},
       Clean,
       0,
       true,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       "",
       0},
      {"not where the system counts none",
       {"-count=4", "-line=9600", "-keep"},
       Clean,
       0,
       false,
       TScriptedSystem::Never,
       "Successfully verified 8192 characters\r\n",
       "",
       0},
      {"interrupted",
       {"-count=4", "-line=9600"},
       Clean,
       0,
       true,
       1000 * Ms,
       "",
       "Interrupted after 8192 characters\r\n",
       130},
      {"refused",
       {"-count=4", "-line=9600"},
       Clean,
       25,
       true,
       TScriptedSystem::Never,
       "",
       NotALine,
       0},
      {"refused, under -status",
       {"-count=4", "-line=9600", "-status", "-keep"},
       Clean,
       25,
       true,
       TScriptedSystem::Never,
       "",
       NotALine,
       2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TLineSystem Sys;
    Sys.Arrive(0, C.Input);
    Sys.EndAt =
        C.InterruptAt == TScriptedSystem::Never ? 0 : TScriptedSystem::Never;
    Sys.InterruptAt = C.InterruptAt;
    Sys.RefuseWith = C.RefuseWith;
    Sys.Counts = C.Counts;
    const TRun R = RunSeqchk(Sys, C.Args);
    EXPECT_EQ(R.Out, C.Out);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, C.Status);
    if (C.RefuseWith) {
      EXPECT_EQ(Sys.Read, 0u);
      EXPECT_TRUE(Sys.Restored.empty());
    } else {
      ASSERT_EQ(Sys.Set.size(), 1u);
      EXPECT_EQ(Sys.Set[0], (Rtl::TLineSettings{9600, 8, Rtl::TParity::None, 1,
                                                Rtl::TFlow::None}));
      EXPECT_EQ(Sys.Restored, std::vector<std::string>{"as it was"});
    }
  }
}

// The input's line is set first; a device to send to that then fails ends
// the run before anything is read, and the input's line is put back all
// the same, whether the failure is told as a line or raised.
TEST(SerialLine, ADeviceToSendToThatFailsEndsTheRunAndPutsTheInputsLineBack) {
  const std::string Unhandled =
      "System Error.  Code: 2.\r\n" + Rtl::SysErrorMessage(2) + ".\r\n\r\n";
  const struct {
    const char *Name;
    std::vector<std::string> Extra;
    std::int32_t OpenError, DeviceRefuseWith;
    std::string Err; // after the unhandled error's first line, if Raised
    bool Raised;
    int Status;
  } Cases[] = {
      {"its line refused",
       {},
       0,
       25,
       "Cannot set line PORT - " + Rtl::SysErrorMessage(25) + "\r\n",
       false,
       0},
      {"its line refused, under -status",
       {"-status"},
       0,
       25,
       "Cannot set line PORT - " + Rtl::SysErrorMessage(25) + "\r\n",
       false,
       2},
      {"missing", {}, 2, 0, Unhandled, true, 1},
      {"missing, under -status", {"-status"}, 2, 0, Unhandled, true, 2},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TLineSystem Sys;
    Sys.Arrive(0, Clean);
    Sys.OpenError = C.OpenError;
    Sys.DeviceRefuseWith = C.DeviceRefuseWith;
    std::vector<std::string> Args = {"-count=4", "-seed=1", "-line=9600",
                                     "-send=PORT"};
    Args.insert(Args.end(), C.Extra.begin(), C.Extra.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Out, "");
    if (C.Raised) {
      const std::size_t Report = R.Err.find(".\r\n");
      ASSERT_NE(Report, std::string::npos) << R.Err;
      EXPECT_EQ(R.Err.rfind("Exception EOSError in module ", 0), 0u) << R.Err;
      EXPECT_EQ(R.Err.substr(Report + 3), C.Err);
    } else {
      EXPECT_EQ(R.Err, C.Err);
    }
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(Sys.Read, 0u);
    EXPECT_EQ(Sys.Restored, std::vector<std::string>{"as it was"});
    EXPECT_EQ(Sys.PortClosed, C.OpenError == 0);
  }
}

TEST(SerialLine, TheCountsComeBeforeTheSecondsAndInTheEndEvent) {
  TLineSystem Lines;
  Lines.Arrive(0, Flipped);
  const TRun Text =
      RunSeqchk(Lines, {"-count=4", "-line=115200", "-keep", "-seconds"});
  const std::size_t At = Text.Err.find(Counted);
  ASSERT_NE(At, std::string::npos);
  EXPECT_EQ(Text.Err.compare(At + Counted.size(), 9, "Seconds: "), 0);

  TLineSystem Json;
  Json.Arrive(0, Flipped);
  const TRun Events = RunSeqchk(Json, {"-count=4", "-line=9600,7e2", "-json"});
  EXPECT_NE(Events.Out.find("\"line\":\"9600,7E2,none\",\"send\":null"),
            std::string::npos);
  EXPECT_NE(Events.Out.find("\"line_errors\":{\"framing\":3,\"parity\":1,"
                            "\"overrun\":2,\"break\":0}"),
            std::string::npos);
}

TEST(SerialLine, ACounterThatWrapsDuringTheRunIsCountedOnThroughTheWrap) {
  TLineSystem Sys;
  Sys.First = {0xFFFFFFFEu, 20, 30, 40};
  Sys.Then = {1, 21, 32, 40};
  Sys.Arrive(0, Clean);
  const TRun R = RunSeqchk(Sys, {"-count=4", "-line=9600", "-keep"});
  EXPECT_EQ(R.Err, Counted);
}

} // namespace
