/*
 * Checks when text written to the standard output and error channels reaches the system, and how a
 * failing write is reported. The tests build a fake system first, set its handle type or error
 * code, write through the channel and then look at the recorded writes. Close hands over what is
 * still buffered. An error shows as an EInOutError raised by the write, whereas Close keeps it to
 * itself.
 */
#include "FakeSystem.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Rtl::TFileType;
using Rtl::TStdHandleId;

const Rtl::THandle Out = TFakeSystem::StdHandle(TStdHandleId::Output);

// 50 characters and CR LF: three lines overflow the 128-byte buffer once.
const std::string Line(50, 'x');

struct TBufferingCase {
  const char *Name;
  TFileType Type;
  std::vector<std::size_t> WritesAfterThreeLines;
  std::vector<std::size_t> WritesAfterClose;
};

class TextChannelBuffering : public testing::TestWithParam<TBufferingCase> {};

TEST_P(TextChannelBuffering, HandsLinesOverAsTheChannelTypeWants) {
  TFakeSystem Sys;
  Sys.StdType = GetParam().Type;
  for (int I = 0; I < 3; ++I)
    Rtl::Output().WriteLine(Line);

  // Reads the record anew on each call, so the same lambda serves before and after Close.
  const auto Sizes = [&] {
    std::vector<std::size_t> Result;
    for (const std::string &Piece : Sys.Writes[Out])
      Result.push_back(Piece.size());
    return Result;
  };
  EXPECT_EQ(Sizes(), GetParam().WritesAfterThreeLines);
  Rtl::Output().Close();
  EXPECT_EQ(Sizes(), GetParam().WritesAfterClose);

  std::string Expected;
  for (int I = 0; I < 3; ++I)
    Expected += Line + "\r\n";
  EXPECT_EQ(Sys.Written(TStdHandleId::Output), Expected);
  EXPECT_TRUE(Sys.Closed.empty()); // the standard handle stays open
}

// A line is 50 + 2 = 52 bytes. A console gets each line at once; a pipe or a disk file gets the
// first 128 of the 156 bytes when the buffer overflows and the remaining 28 at Close.
INSTANTIATE_TEST_SUITE_P(
    Types, TextChannelBuffering,
    testing::Values(
        TBufferingCase{"Console", TFileType::Char, {52, 52, 52}, {52, 52, 52}},
        TBufferingCase{"Pipe", TFileType::Pipe, {128}, {128, 28}},
        TBufferingCase{"Disk", TFileType::Disk, {128}, {128, 28}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

struct TFailureCase {
  std::int32_t Code;
  const char *Message;
};

class TextChannelFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(TextChannelFailure, RaisesAtTheWriteAndDropsItsBytes) {
  TFakeSystem Sys;
  // With the console type the line goes out inside WriteLine, so the error is raised there; on a
  // pipe or disk so few bytes would wait in the buffer.
  Sys.StdType = TFileType::Char;
  Sys.WriteError = GetParam().Code;
  try {
    Rtl::ErrOutput().WriteLine("lost");
    FAIL() << "no error raised";
  } catch (const Rtl::EInOutError &E) {
    EXPECT_EQ(E.ErrorCode(), GetParam().Code);
    EXPECT_EQ(E.Message(), GetParam().Message);
  }
  Sys.WriteError = 0;
  // The failed bytes must be gone by now; if the buffer had kept them, "lost" would come out in
  // front of this line.
  Rtl::ErrOutput().WriteLine("next");
  EXPECT_EQ(Sys.Written(TStdHandleId::Error), "next\r\n");
}

#if defined(_WIN32)
// Win32 codes, as WriteFile reports them.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextChannelFailure,
    testing::Values(TFailureCase{2, "File not found"},
                    TFailureCase{3, "Invalid filename"},
                    TFailureCase{4, "Too many open files"},
                    TFailureCase{5, "File access denied"},
                    TFailureCase{100, "Read beyond end of file"},
                    TFailureCase{101, "Disk full"},
                    TFailureCase{106, "Invalid numeric input"},
                    TFailureCase{112, "I/O error 112"},
                    TFailureCase{232, "I/O error 232"}));
#else
// errno values, by what they mean.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextChannelFailure,
    testing::Values(TFailureCase{ENOENT, "File not found"},
                    TFailureCase{EMFILE, "Too many open files"},
                    TFailureCase{EACCES, "File access denied"},
                    TFailureCase{EPERM, "File access denied"},
                    TFailureCase{ENOSPC, "Disk full"},
                    TFailureCase{EPIPE, "I/O error 32"},
                    TFailureCase{EIO, "I/O error 5"}));
#endif

// The handle is rejected before the system is asked to write, hence the empty record at the end.
TEST(TextChannel, UnusableHandleIsError105AndNotAWrite) {
  TFakeSystem Sys;
  Sys.StdType = TFileType::Unknown;
  try {
    Rtl::Output().WriteLine("x");
    FAIL() << "no error raised";
  } catch (const Rtl::EInOutError &E) {
    EXPECT_EQ(E.ErrorCode(), 105);
    EXPECT_EQ(E.Message(), "I/O error 105");
  }
  EXPECT_TRUE(Sys.Writes.empty());
}

TEST(TextChannel, FailureAtCloseIsSwallowed) {
  TFakeSystem Sys;
  Rtl::Output().WriteLine("buffered");
  // Set once WriteLine has returned, so Close alone can meet the error.
  Sys.WriteError = ENOSPC;
  EXPECT_NO_THROW(Rtl::Output().Close());
}

} // namespace
