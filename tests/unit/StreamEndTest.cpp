// Where a known stream ends: -size under -keep counts the stream's bytes,
// not the input's, so the check ends at the stream's last byte however
// much was lost or added, without asking for a byte more; and under
// -send, an input that ends before all that was sent came back says so,
// even when the sending fails at that same moment.
#include "ScriptedStream.h"
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The first Size bytes of the stream of -seed=Seed (or of -numbered with
// that seed) for -count=Count.
std::string Stream(std::size_t Count, std::uint64_t Seed, std::size_t Size,
                   bool Numbered = false) {
  std::string Bytes(Size, '\0');
  auto *Out = reinterpret_cast<unsigned char *>(Bytes.data());
  if (Numbered) {
    Masters::TNumberedStream S(Count, Seed);
    Masters::FillSeeded(S.Master(), S.MasterLength(), Seed);
    S.Fill(0, Out, Size);
  } else {
    std::string Master(Count, '\0');
    Masters::FillSeeded(reinterpret_cast<unsigned char *>(Master.data()), Count,
                        Seed);
    for (std::size_t K = 0; K < Size; ++K)
      Bytes[K] = Master[K % Count];
  }
  return Bytes;
}

// Counts what standard input delivered.
class TCountingSystem : public TScriptedSystem {
public:
  Rtl::TIoResult ReadFile(Rtl::THandle Handle, void *Buffer,
                          std::size_t Count) override {
    const Rtl::TIoResult R = TScriptedSystem::ReadFile(Handle, Buffer, Count);
    Delivered += R.Count;
    return R;
  }
  std::size_t Delivered = 0;
};

std::string Summary(std::size_t Checked, const std::string &Counts) {
  return "Checked " + std::to_string(Checked) + " characters: " + Counts +
         "\r\n";
}

// The damaged stream comes at once on a line that never closes, and the
// next run's bytes TailAt after the start: a check that waited for more
// than the stream has would time out, and one that asked for more than
// the stream still needs would take in the bytes right behind it.
TEST(StreamSize, EndsAtTheStreamsLastByteWhateverWasLostOrAdded) {
  const std::string Seeded = Stream(100, 3, 5000);
  const std::string Numbered = Stream(100, 1, 5000, true);
  const auto Cut = [](std::string S, std::size_t At, std::size_t Count) {
    return S.erase(At, Count);
  };
  const auto Add = [](std::string S, std::size_t At, const char *Bytes) {
    return S.insert(At, Bytes);
  };
  const std::string One = "1 damaged place, 0 changed (0 bits), ";
  constexpr std::int64_t Later = 60000 * TScriptedSystem::Ms;
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Input;
    std::int64_t TailAt;
    std::string Err;
  } Cases[] = {
      {"a byte lost",
       {"-seed=3"},
       Cut(Seeded, 2000, 1),
       Later,
       "Mismatch at 2000 character: 1 missing\r\n" +
           Summary(4999, One + "1 missing, 0 extra, bit error rate 0.0e+00")},
      {"a byte added",
       {"-seed=3"},
       Add(Seeded, 2000, "Z"),
       0,
       "Mismatch at 2000 character: 1 extra\r\n" +
           Summary(5001, One + "0 missing, 1 extra, bit error rate 0.0e+00")},
      {"bytes lost and added at several places",
       {"-seed=3"},
       Add(Cut(Add(Seeded, 3000, "XY"), 1000, 3), 4000, "Q"),
       Later,
       "Mismatch at 1000 character: 3 missing\r\n"
       "Mismatch at 2997 character: 2 extra\r\n"
       "Mismatch at 4000 character: 1 extra\r\n"
       "Checked 5000 characters: 3 damaged places, 0 changed (0 bits), 3 "
       "missing, 3 extra, bit error rate 0.0e+00\r\n"},
      // The place is still undecided when the input has stood for as many
      // bytes as the stream has: its last windows bring it back in step,
      // one byte short of the end, and that byte is read too.
      {"a byte added close to the end",
       {"-seed=3"},
       Add(Seeded, 4960, "Z"),
       0,
       "Mismatch at 4960 character: 1 extra\r\n" +
           Summary(5001, One + "0 missing, 1 extra, bit error rate 0.0e+00")},
      {"numbered blocks, a byte lost",
       {"-numbered"},
       Cut(Numbered, 2500, 1),
       Later,
       "Mismatch at 2500 character: 1 missing\r\n"
       "Stream: 5000 positions, 4999 received, 1 lost, 0 out of order, 0 "
       "duplicated\r\n" +
           Summary(4999, One + "1 missing, 0 extra, bit error rate 0.0e+00")},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountingSystem Sys;
    if (C.TailAt == 0) {
      Sys.Arrive(0, C.Input + "the next run");
    } else {
      Sys.Arrive(0, C.Input);
      Sys.Arrive(C.TailAt, "the next run");
    }
    Sys.EndAt = TScriptedSystem::Never;
    std::vector<std::string> Args = {"-count=100", "-keep", "-size=5000",
                                     "-status", "-timeout=5"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(Sys.Delivered, C.Input.size());
  }
}

TEST(StreamSize, IsTheInputsSizeWithoutAKnownMasterOrWithoutKeep) {
  const std::string Lost = Stream(100, 3, 5001).erase(2000, 1);
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    std::string Err;
  } Cases[] = {
      {"no known master",
       {"-keep"},
       "Mismatch at 2000 character: 1 missing\r\n" +
           Summary(5000, "1 damaged place, 0 changed (0 bits), 1 missing, 0 "
                         "extra, bit error rate 0.0e+00")},
      {"without -keep", {"-seed=3"}, "Mismatch at 2000 character\r\n"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountingSystem Sys;
    Sys.Arrive(0, Lost);
    std::vector<std::string> Args = {"-count=100", "-size=5000", "-status"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, 1);
  }
}

// -send on a line whose far end hangs up: the writes take Accepted bytes,
// then the next one fails just as the input ends, after the Echoed bytes
// that came back. The failing write waits for the read that finds the
// end, which in turn only returns once the write has failed.
class TEchoSystem : public TScriptedSystem {
public:
  static constexpr Rtl::THandle Sending = 8100;
  std::size_t Accepted = 3 * 4096;

  Rtl::TOpenResult DuplicateHandle(Rtl::THandle) override {
    return {Sending, 0};
  }
  void CloseHandle(Rtl::THandle Handle) override {
    if (Handle != Sending)
      TScriptedSystem::CloseHandle(Handle);
  }
  Rtl::TFileType GetFileType(Rtl::THandle) override {
    return Rtl::TFileType::Char;
  }
  // The writing thread asks too; the clock is the reading thread's.
  bool Interrupted() override { return false; }
  bool LineErrors(Rtl::THandle, Rtl::TLineErrors &) override { return false; }

  Rtl::TIoResult WriteFile(Rtl::THandle Handle, const void *Buffer,
                           std::size_t Count) override {
    if (Handle != Sending)
      return TScriptedSystem::WriteFile(Handle, Buffer, Count);
    std::unique_lock<std::mutex> Guard(FLock);
    if (FSent < Accepted) {
      FSent += Count;
      return {Count, 0};
    }
    FChanged.wait(Guard, [&] { return FEndAsked; });
    FWriteFailed = true;
    FChanged.notify_all();
    return {0, EIO};
  }
  Rtl::TIoResult ReadFile(Rtl::THandle Handle, void *Buffer,
                          std::size_t Count) override {
    const Rtl::TIoResult R = TScriptedSystem::ReadFile(Handle, Buffer, Count);
    if (R.Count == 0 && R.Error == 0) {
      std::unique_lock<std::mutex> Guard(FLock);
      FEndAsked = true;
      FChanged.notify_all();
      FChanged.wait(Guard, [&] { return FWriteFailed; });
    }
    return R;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::size_t FSent = 0;
  bool FEndAsked = false;
  bool FWriteFailed = false;
};

TEST(Echo, ThatEndsBeforeAllThatWasSentCameBackIsTheInputsEnd) {
  const std::string Sent = "Sent 12288 characters\r\n";
  const struct {
    const char *Name;
    std::vector<std::string> Args;
    bool LoseOne; // at 3000
    std::string Err;
    int Status;
  } Cases[] = {
      {"under -keep, with the summary",
       {"-keep", "-status"},
       false,
       "Input ended after 10000 characters - 12288 expected\r\n" + Sent +
           Summary(10000, "0 damaged places, 0 changed (0 bits), 0 missing, "
                          "0 extra, bit error rate 0.0e+00"),
       1},
      {"a byte lost on the way, under -keep",
       {"-keep", "-status"},
       true,
       "Mismatch at 3000 character: 1 missing\r\n"
       "Input ended after 9999 characters - 12288 expected\r\n" +
           Sent +
           Summary(9999, "1 damaged place, 0 changed (0 bits), 1 missing, 0 "
                         "extra, bit error rate 0.0e+00"),
       1},
      {"without -status",
       {},
       false,
       "Input ended after 10000 characters - 12288 expected\r\n",
       0},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TEchoSystem Sys;
    std::string Echo = Stream(100, 3, 10000);
    if (C.LoseOne)
      Echo.erase(3000, 1);
    Sys.Arrive(0, Echo);
    std::vector<std::string> Args = {"-count=100", "-seed=3", "-send"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const TRun R = RunSeqchk(Sys, Args);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, C.Err);
    EXPECT_EQ(R.Status, C.Status);
  }
}

// The sending fails while the check waits for more of Data: a last look
// at the input then finds it At its end, failed, or still bringing bytes.
class THangUpStream : public Rtl::TStream {
public:
  THangUpStream(std::string Data, Rtl::TReadResult At, std::atomic<bool> &Halt)
      : FData(std::move(Data)), FAt(At), FHalt(Halt) {}
  Rtl::TReadResult Read(void *Buffer, std::size_t Count) override {
    if (FPos == FData.size())
      return FAt;
    const std::size_t Give = std::min(Count, FData.size() - FPos);
    std::copy_n(FData.data() + FPos, Give, static_cast<char *>(Buffer));
    FPos += Give;
    return {Give, 0};
  }
  Rtl::TWaitResult WaitForData(int) override {
    if (FPos < FData.size() || FHalt)
      return Rtl::TWaitResult::Ready;
    FHalt = true;
    return Rtl::TWaitResult::TimedOut;
  }

private:
  std::string FData;
  Rtl::TReadResult FAt;
  std::atomic<bool> &FHalt;
  std::size_t FPos = 0;
};

TEST(Echo, ASendingThatFailsAsTheInputEndsLeavesTheEndToTell) {
  const struct {
    const char *Name;
    Rtl::TReadResult At;
    bool AtInputEnd;
  } Cases[] = {
      {"ended", {0, 0}, true},
      {"a read error", {0, EIO}, true},
      {"more bytes", {1, 0}, false},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeSystem Sys;
    std::atomic<bool> Halt{false};
    THangUpStream Input(Stream(100, 3, 1000), C.At, Halt);
    Seqchk::TSettings S = Seqchk::Testing::PlainSettings(100);
    S.Keep = true;
    S.Master.HasSeed = true;
    S.Master.Seed = 3;
    Seqchk::TCheckOptions Options = Seqchk::CheckOptions(S);
    Options.Interruptible = true;
    Options.Halt = &Halt;
    Seqchk::TCheckEvents Events;
    const Seqchk::TCheckResult R =
        Seqchk::VerifySequence(Input, 100, Options, Events);
    EXPECT_EQ(R.Outcome, Seqchk::TOutcome::SendFailed);
    EXPECT_EQ(R.AtInputEnd, C.AtInputEnd);
    EXPECT_EQ(R.Reached, 1000u);
    // Everything sent came back: the failed write is what is told.
    Seqchk::TCheckResult All = R;
    Seqchk::CompareWithSent(All, 1000);
    EXPECT_EQ(All.Outcome, Seqchk::TOutcome::SendFailed);
    Seqchk::TCheckResult Short = R;
    Seqchk::CompareWithSent(Short, 1001);
    EXPECT_EQ(Short.Outcome, C.AtInputEnd ? Seqchk::TOutcome::InputEnded
                                          : Seqchk::TOutcome::SendFailed);
  }
}

} // namespace
