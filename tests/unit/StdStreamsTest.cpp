/*
 * Exercises the shared standard-input stream over a fake system that counts handle lookups and
 * records the handles closed. StdInStream makes its object on first use and returns the same one
 * until it is deleted or Shutdown frees it; the next call then makes a new one. Redirect puts a
 * file in place of the standard handle, or raises an error and leaves the handle as it was. Since
 * that object outlives a single call, the fixture shuts it down after each test.
 */
#include "streams/StdStreams.h"
#include "FakeSystem.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using Rtl::TStdHandleId;
using StdStreams::StdInStream;
using StdStreams::TStdStream;

const Rtl::THandle StdIn = TFakeSystem::StdHandle(TStdHandleId::Input);

// Sys is a member, so it is still there when TearDown calls Shutdown, which closes handles through
// it.
class StdStreamsTest : public testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, the serial number the tests
    // within one. Dir is the path of a file, not of a directory.
    static int Serial = 0;
    Dir = testing::TempDir() + "stdstreams-" + std::to_string(::getpid()) +
          "-" + std::to_string(++Serial);
    std::remove(Dir.c_str());
  }
  void TearDown() override {
    StdStreams::Shutdown(); // whatever a test left behind
    std::remove(Dir.c_str());
  }

  // The temporary ofstream is destroyed at the end of its statement, so the bytes are written out
  // before the path is returned. Binary mode keeps line ends as given.
  std::string WriteFile(const std::string &Bytes) {
    std::ofstream(Dir, std::ios::binary) << Bytes;
    return Dir;
  }

  // A count of zero ends the loop, for an error as for the end of input; the check on Error tells
  // the two apart.
  static std::string ReadAll(TStdStream &Stream) {
    std::string All;
    char Buffer[3]; // odd-sized requests on purpose
    for (;;) {
      const Rtl::TReadResult Got = Stream.Read(Buffer, sizeof Buffer);
      EXPECT_EQ(Got.Error, 0);
      if (Got.Count == 0)
        return All;
      All.append(Buffer, Got.Count);
    }
  }

  TFakeSystem Sys;
  std::string Dir;
};

TEST_F(StdStreamsTest, MakesOneStandardInputObjectOnFirstUse) {
  EXPECT_EQ(Sys.StdHandleCalls, 0);
  TStdStream &First = StdInStream();
  TStdStream &Second = StdInStream();
  EXPECT_EQ(&First, &Second);
  EXPECT_EQ(Sys.StdHandleCalls, 1);
  EXPECT_EQ(First.Handle(), StdIn);
}

TEST_F(StdStreamsTest, FreeingTheObjectForgetsItAndShutdownFreesOnlyTheNew) {
  TStdStream *First = &StdInStream();
  // Deleting the object directly must also clear the shared reference to it, or the next
  // StdInStream would return freed memory.
  delete First;
  EXPECT_EQ(Sys.Closed, std::vector<Rtl::THandle>{StdIn});

  StdInStream(); // a new object with a new handle lookup
  EXPECT_EQ(Sys.StdHandleCalls, 2);
  StdStreams::Shutdown();
  EXPECT_EQ(Sys.Closed, (std::vector<Rtl::THandle>{StdIn, StdIn}));
  StdStreams::Shutdown(); // nothing left: nothing freed twice
  EXPECT_EQ(Sys.Closed.size(), 2u);
}

TEST_F(StdStreamsTest, ShutdownClosesOnlyWhatWasMade) {
  StdStreams::Shutdown();
  EXPECT_TRUE(Sys.Closed.empty());
  EXPECT_EQ(Sys.StdHandleCalls, 0);

  StdInStream();
  StdStreams::Shutdown();
  EXPECT_EQ(Sys.Closed, std::vector<Rtl::THandle>{StdIn});
}

TEST_F(StdStreamsTest, RedirectedInputReadsTheFileAndClosesItAtShutdown) {
  // The length is given because the text holds a zero byte. The literal is split after \xff
  // because the hex digits that follow, starting with c, would otherwise be read as part of the
  // escape.
  const std::string Bytes("ab\r\n\0\xff"
                          "cdefg",
                          11);
  StdInStream().Redirect(WriteFile(Bytes));
  // Taken before Shutdown, since asking afterwards would make a new object with the standard
  // handle.
  const Rtl::THandle File = StdInStream().Handle();
  EXPECT_NE(File, StdIn);
  EXPECT_EQ(ReadAll(StdInStream()), Bytes);

  StdStreams::Shutdown();
  // The standard-input handle it replaced is left alone.
  EXPECT_EQ(Sys.Closed, std::vector<Rtl::THandle>{File});
}

struct TOpenFailure {
  const char *Name;
  std::string Path; // "" for the empty name
  std::int32_t Code;
};

class RedirectFailure : public StdStreamsTest,
                        public testing::WithParamInterface<TOpenFailure> {};

TEST_P(RedirectFailure, RaisesAndKeepsReadingStandardInput) {
  try {
    StdInStream().Redirect(GetParam().Path);
    // Reached only if Redirect returns; an exception of another type than EOSError passes the
    // handler and fails the test too.
    FAIL() << "no error raised";
  } catch (const Rtl::EOSError &E) {
    EXPECT_EQ(E.ErrorCode(), GetParam().Code);
    EXPECT_EQ(E.Message(),
              "System Error.  Code: " + std::to_string(GetParam().Code) +
                  ".\r\n" + Rtl::SysErrorMessage(GetParam().Code));
  }
  EXPECT_EQ(StdInStream().Handle(), StdIn);
}

// The codes are the system's own; a missing file is 2 on both kinds.
#if defined(_WIN32)
constexpr std::int32_t EmptyNameCode = 3; // ERROR_PATH_NOT_FOUND
constexpr std::int32_t DirectoryCode = 5; // ERROR_ACCESS_DENIED
#else
constexpr std::int32_t EmptyNameCode = ENOENT;
constexpr std::int32_t DirectoryCode = EISDIR;
#endif

// TempDir ends in a separator, so adding "." names the directory itself, which exists but can't be
// opened as a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectFailure,
    testing::Values(
        TOpenFailure{"Missing", testing::TempDir() + "seqchk-missing-input", 2},
        TOpenFailure{"EmptyName", "", EmptyNameCode},
        TOpenFailure{"Directory", testing::TempDir() + ".", DirectoryCode}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(OSErrorMessage, DescribesTheCodeWithoutTrailingPeriod) {
  const std::string Text = Rtl::SysErrorMessage(2);
  EXPECT_EQ(Rtl::EOSError(2).Message(), "System Error.  Code: 2.\r\n" + Text);
  ASSERT_FALSE(Text.empty());
  EXPECT_NE(Text.back(), '.');
  // Rules out a trailing space or line end as well. The cast keeps bytes from 0x80 up from
  // comparing as negative.
  EXPECT_GT(static_cast<unsigned char>(Text.back()), 32);
#if !defined(_WIN32)
  EXPECT_EQ(Text, "No such file or directory");
#endif
  EXPECT_EQ(Rtl::EOSError(0).Message(), "A call to an OS function failed");
}

// Starts from a file with contents, so an empty result shows that redirecting an output stream
// truncates it. The two handle lookups are one for output and one for standard input.
TEST_F(StdStreamsTest, RedirectOfAnotherStreamCreatesTheFileForWriting) {
  WriteFile("old contents");
  TStdStream Out(TStdHandleId::Output);
  Out.Redirect(Dir);
  // Finding out which stream is standard input made that object.
  EXPECT_EQ(Sys.StdHandleCalls, 2);

  std::ifstream File(Dir, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(File), {}), "");
}

} // namespace
