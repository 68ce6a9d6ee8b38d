/*
 * Tests the check that an input keeps repeating its own first Count bytes, the master. Scripted
 * streams deliver the same bytes in pieces of different sizes, in many tests both as a plain
 * stream and as a disk file, and the resulting text must be the same. Without further settings the
 * check ends at the first difference, short master or read error. With Keep it goes on past
 * differences, lists the damaged places and sums them up; with Size it ends at a given number of
 * bytes.
 */
#include "Messages.h"
#include "ScriptedStream.h"
#include "platform/Error.h"
#include "platform/PageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Seqchk::Testing::TScriptedStream;
using Seqchk::Testing::Verify;

// Ways of delivering the same bytes. The outcome must never depend on them.
struct TDelivery {
  const char *Name;
  TScriptedStream::TPieces Pieces;
};

std::vector<TDelivery> Deliveries() {
  // The generator is shared by pointer, so copies of the callable advance one sequence instead of
  // repeating it. The fixed seed starts that sequence afresh at each call of Deliveries.
  auto Random = std::make_shared<std::mt19937>(20261222);
  return {
      {"as requested", [] { return std::numeric_limits<std::size_t>::max(); }},
      {"1 byte", [] { return std::size_t{1}; }},
      {"3 bytes", [] { return std::size_t{3}; }},
      {"4097 bytes", [] { return std::size_t{4097}; }},
      {"random", [Random] {
         return std::uniform_int_distribution<std::size_t>(1, 70000)(*Random);
       }}};
}

std::string Repeat(const std::string &Master, std::size_t Length) {
  std::string Result;
  Result.reserve(Length);
  // The last copy is cut to fit: a 7-byte master and Length 9 give 7 bytes and then 2. Master must
  // not be empty, or the loop would not end for a Length above 0.
  while (Result.size() < Length)
    Result += Master.substr(0, Length - Result.size());
  return Result;
}

std::string Corrupt(std::string Bytes, std::size_t At) {
  // 0x5A has four bits set, so the byte changes whatever it was, by exactly 4 bits; the -keep
  // tests count on that. At must be below the size.
  Bytes[At] = static_cast<char>(Bytes[At] ^ 0x5A);
  return Bytes;
}

std::string Success(long long Total) {
  return "out: " + SuccessText(Total) + "\r\n";
}
std::string Mismatch(long long At) { return "error: " + MismatchText(At); }
std::string Short(long long Read, long long Count) {
  return "error: " + ShortMasterText(Read, Count);
}

struct TCase {
  const char *Name;
  std::int32_t Count;
  std::string Input;
  std::string Expected;
};

// A master of odd length with every byte value in it, zero and CR LF too.
std::string Master(std::size_t Length) {
  std::string Result(Length, '\0');
  // 131 is odd, so the formula runs through 256 different values before it repeats. The bytes
  // start 7, 138, 13, and Long is long enough to hold the whole cycle.
  for (std::size_t I = 0; I < Length; ++I)
    Result[I] = static_cast<char>((I * 131 + 7) % 256);
  return Result;
}

const std::size_t K256 = 256 * 1024; // around the size of one read request
// K256 divided by 7 leaves 1 over, so successive multiples of K256 fall on different bytes of this
// master.
const std::string Small = Master(7);
const std::string Long = Master(300001); // longer than one request

// Positions count from 0: in "abcdabed" with Count 4 the byte at 6 is "e" where the master has
// "c". An input shorter than Count is reported as a short master, not as a difference. The strings
// with zero bytes carry their length, since a plain literal would end at the first zero. With the
// long master the second copy ends at 2 * 300001 - 1 = 600001, so a flip there tests the last byte
// of a full copy.
std::vector<TCase> Cases() {
  return {
      // The worked examples.
      {"whole master only", 4, "abcd", Success(4)},
      {"partial last block", 4, "abcdabcdab", Success(10)},
      {"inside a block", 4, "abcdabed", Mismatch(6)},
      {"inside the tail", 4, "abcdabcdax", Mismatch(9)},
      {"short master", 4, "abc", Short(3, 4)},
      {"no input", 4, "", Short(0, 4)},
      // Block edges and the odd bytes.
      {"first byte of a block", 3, "abcabcxbc", Mismatch(6)},
      {"last byte of a block", 3, "abcabcabx", Mismatch(8)},
      {"count 1", 1, "aaaa", Success(4)},
      {"count 1 differs", 1, "aaab", Mismatch(3)},
      {"zero bytes", 2, std::string("\0a\0a\0", 5), Success(5)},
      {"zero byte differs", 2, std::string("\0a\0\0", 4), Mismatch(3)},
      {"final CR LF", 2, "ababab\r\n", Mismatch(6)},
      // Inputs spanning many requests, differences at their edges.
      {"small master, long input", 7, Repeat(Small, 3 * K256 + 5),
       Success(3 * K256 + 5)},
      {"at a request edge", 7, Corrupt(Repeat(Small, 3 * K256), K256),
       Mismatch(K256)},
      {"before a request edge", 7, Corrupt(Repeat(Small, 3 * K256), K256 - 1),
       Mismatch(K256 - 1)},
      {"last byte", 7, Corrupt(Repeat(Small, 3 * K256 + 2), 3 * K256 + 1),
       Mismatch(3 * K256 + 1)},
      {"long master", 300001, Repeat(Long, 1000003), Success(1000003)},
      {"long master, short", 300001, Long.substr(0, 300000),
       Short(300000, 300001)},
      {"long master, its last byte", 300001,
       Corrupt(Repeat(Long, 700000), 2 * 300001 - 1), Mismatch(600001)},
      {"long master, tail", 300001, Corrupt(Repeat(Long, 700000), 699999),
       Mismatch(699999)},
  };
}

class VerifySequenceTest : public testing::TestWithParam<TCase> {};

TEST_P(VerifySequenceTest, OutcomeDoesNotDependOnHowBytesArrive) {
  const TCase &C = GetParam();
  for (const TDelivery &D : Deliveries())
    for (const bool Disk : {false, true}) {
      SCOPED_TRACE(std::string(D.Name) + (Disk ? ", as a disk file" : ""));
      TScriptedStream Stream(C.Input, D.Pieces);
      Stream.Positional = Disk;
      EXPECT_EQ(Verify(Stream, C.Count), C.Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, VerifySequenceTest, testing::ValuesIn(Cases()),
                         [](const auto &Info) {
                           // GoogleTest takes just letters, digits and underscores in a name, so
                           // the readable case names are converted; they must still be distinct
                           // afterwards.
                           std::string Name = Info.param.Name;
                           std::replace_if(
                               Name.begin(), Name.end(),
                               [](char C) { return !std::isalnum(C); }, '_');
                           return Name;
                         });

TEST(VerifySequence, ReportsADifferenceWithoutReadingOn) {
  // Once the delivery that shows the difference is in, nothing more is
  // asked for: a slow line must not have to deliver more first.
  const std::string Input = Corrupt(Repeat(Small, 100000), 5000);
  for (const TDelivery &D : Deliveries()) {
    SCOPED_TRACE(D.Name);
    TScriptedStream Stream(Input, D.Pieces);
    // The watch is set to the offset of the flipped byte, and the count of reads past it must stay
    // 0 even with 1-byte pieces.
    Stream.WatchAt = 5000;
    EXPECT_EQ(Verify(Stream, 7), Mismatch(5000));
    EXPECT_EQ(Stream.ReadsPastWatch, 0u);
  }
}

struct TFailure {
  const char *Name;
  std::int32_t Count;
  std::string Input;
  // Number of bytes that still arrive before the read fails.
  std::size_t FailAt;
  std::string Expected;
};

class ReadFailure : public testing::TestWithParam<TFailure> {};

TEST_P(ReadFailure, IsReportedNotTakenForTheEnd) {
  const TFailure &C = GetParam();
  for (const TDelivery &D : Deliveries())
    for (const bool Disk : {false, true}) {
      SCOPED_TRACE(std::string(D.Name) + (Disk ? ", as a disk file" : ""));
      TScriptedStream Stream(C.Input, D.Pieces, C.FailAt);
      Stream.Positional = Disk;
      EXPECT_EQ(Verify(Stream, C.Count), C.Expected);
    }
}

std::string ReadError(long long After) {
  return "error: " + ReadErrorText(After, Rtl::SysErrorMessage(EIO));
}

// A failure at 8, where the 8-byte input would have ended, must not turn into a success. A
// difference met before the failure takes precedence: with the "X" at 6 and the failure at 7 the
// outcome is the mismatch.
INSTANTIATE_TEST_SUITE_P(
    Points, ReadFailure,
    testing::Values(
        TFailure{"at once", 4, "abcdabcd", 0, ReadError(0)},
        TFailure{"inside the master", 4, "abcdabcd", 2, ReadError(2)},
        TFailure{"after the master", 4, "abcdabcd", 4, ReadError(4)},
        TFailure{"inside a block", 4, "abcdabcd", 6, ReadError(6)},
        TFailure{"where the end would be", 4, "abcdabcd", 8, ReadError(8)},
        TFailure{"after a difference", 4, "abcdabXd", 7, Mismatch(6)},
        TFailure{"far in", 7, Repeat(Small, 2 * K256), K256 + 3,
                 ReadError(K256 + 3)}),
    [](const auto &Info) {
      std::string Name = Info.param.Name;
      std::replace(Name.begin(), Name.end(), ' ', '_');
      return Name;
    });

TEST(PageBuffer, ThatDoesNotFitIsOutOfMemory) {
  // Half the range of size_t is more than can be reserved, so the constructor has to throw.
  EXPECT_THROW(Rtl::TPageBuffer(std::numeric_limits<std::size_t>::max() / 2),
               Rtl::EOutOfMemory);
  EXPECT_EQ(Rtl::EOutOfMemory().Message(), "Out of memory");
}

} // namespace

// ------------------------------------------------------------ -keep

// Runs the check with -keep and returns what went to each channel.
std::string VerifyKeeping(Rtl::TStream &Stream, std::int32_t Count,
                          std::uint64_t List = 100) {
  Seqchk::TSettings S = Seqchk::Testing::PlainSettings(Count);
  S.Keep = true;
  // Limits how many places are listed, not how many are counted.
  S.KeepList = List;
  return Seqchk::Testing::Checked(Stream, S);
}

TEST(Keep, ListsPlacesThenSumsUpWhateverTheDelivery) {
  // Two flips and a dropped byte in a 7-byte pattern.
  std::string Input = Corrupt(Corrupt(Repeat(Small, 1000), 100), 500);
  // Erased behind both flips, so offsets 100 and 500 stay valid. The rest of the input is now one
  // byte out of step with the pattern, yet must be told as one missing byte and not as a run of
  // changes.
  Input.erase(800, 1);
  // Two flips of 4 bits make 8 wrong bits out of 999 * 8 = 7992, which gives the rate 1.0e-03.
  const std::string Expected =
      "out: err: Mismatch at 100 character: 1 changed (4 bits)\r\n"
      "Mismatch at 500 character: 1 changed (4 bits)\r\n"
      "Mismatch at 800 character: 1 missing\r\n"
      "Checked 999 characters: 3 damaged places, 2 changed (8 bits), 1 "
      "missing, 0 extra, bit error rate 1.0e-03\r\n";
  for (const TDelivery &D : Deliveries())
    for (const bool Disk : {false, true}) {
      SCOPED_TRACE(std::string(D.Name) + (Disk ? ", as a disk file" : ""));
      TScriptedStream Stream(Input, D.Pieces);
      Stream.Positional = Disk;
      EXPECT_EQ(VerifyKeeping(Stream, 7), Expected);
    }
}

TEST(Keep, EndsAsTheInputAndTheListSay) {
  const std::string Clean = Repeat(Small, 1000);
  const std::string Damaged = Corrupt(Corrupt(Clean, 100), 500);
  const std::string Sum =
      "Checked 1000 characters: 2 damaged places, 2 changed (8 bits), 0 "
      "missing, 0 extra, bit error rate 1.0e-03\r\n";
  const std::string Further = "Further damaged places are not listed\r\n";
  const std::string At100 = "Mismatch at 100 character: 1 changed (4 bits)\r\n";
  const std::string Failed =
      ReadErrorText(600, Rtl::SysErrorMessage(EIO)) + "\r\n";
  // When the list is full one line says so, and the sum still counts both places. A failure closes
  // a place that is still open: with a flip at 598 and the failure at 600, 4 of 4800 bits are
  // wrong, which is 8.3e-04. Until the master is complete there is nothing to compare, so a
  // failure at 3 or a 3-byte input gets no sum line.
  const struct {
    const char *Name;
    std::string Input;
    std::size_t FailAt;
    std::uint64_t List;
    std::string Expected;
  } Cases[] = {
      {"clean: the success line alone", Clean, std::string::npos, 100,
       "out: " + SuccessText(1000) + "\r\nerr: "},
      {"list of one", Damaged, std::string::npos, 1,
       "out: err: " + At100 + Further + Sum},
      {"list of none", Damaged, std::string::npos, 0,
       "out: err: " + Further + Sum},
      {"a failure after the master sums up", Clean, 600, 100,
       "out: err: " + Failed +
           "Checked 600 characters: 0 damaged places, 0 changed (0 bits), 0 "
           "missing, 0 extra, bit error rate 0.0e+00\r\n"},
      {"a failure inside an open place ends it there", Corrupt(Clean, 598), 600,
       100,
       "out: err: Mismatch at 598 character: 1 changed (4 bits)\r\n" + Failed +
           "Checked 600 characters: 1 damaged place, 1 changed (4 bits), 0 "
           "missing, 0 extra, bit error rate 8.3e-04\r\n"},
      {"a failure inside the master is as without -keep", Clean, 3, 100,
       "out: err: " + ReadErrorText(3, Rtl::SysErrorMessage(EIO)) + "\r\n"},
      {"a short master is as without -keep", "abc", std::string::npos, 100,
       "out: err: " + ShortMasterText(3, 7) + "\r\n"},
  };
  for (const auto &C : Cases)
    for (const bool Disk : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Disk ? ", as a disk file" : ""));
      TScriptedStream Stream(
          C.Input, [] { return std::size_t{1000}; }, C.FailAt);
      Stream.Positional = Disk;
      EXPECT_EQ(VerifyKeeping(Stream, 7, C.List), C.Expected);
    }
}

// ------------------------------------------------------------ -size

Seqchk::TSettings SizeSettings(std::uint64_t Size, bool Keep) {
  Seqchk::TSettings S = Seqchk::Testing::PlainSettings(7);
  S.Size = Size;
  S.Keep = Keep;
  return S;
}

TEST(Size, StopsAtTheSizeWithoutReadingOn) {
  const std::string Input = Repeat(Small, 100000);
  for (const TDelivery &D : Deliveries()) {
    SCOPED_TRACE(D.Name);
    for (const bool Keep : {false, true}) {
      TScriptedStream Stream(Input, D.Pieces);
      // The input runs on to 100000 bytes, but once 5000 are in, the plain stream must not be
      // asked for more. For the disk stream below, the text alone is compared.
      Stream.WatchAt = 5000;
      EXPECT_EQ(Seqchk::Testing::Checked(Stream, SizeSettings(5000, Keep)),
                "out: " + SuccessText(5000) + "\r\nerr: ");
      EXPECT_EQ(Stream.ReadsPastWatch, 0u);
      TScriptedStream Disk(Input, D.Pieces);
      Disk.Positional = true;
      EXPECT_EQ(Seqchk::Testing::Checked(Disk, SizeSettings(5000, Keep)),
                "out: " + SuccessText(5000) + "\r\nerr: ");
    }
  }
}

TEST(Size, AnInputThatEndsSoonerIsADifference) {
  const std::string Input = Repeat(Small, 40);
  // The 10 bytes that did not come are not counted as missing: the 40 that came are clean, so with
  // Keep the sum line holds zeros.
  const std::string Ended = "Input ended after 40 characters - 50 expected\r\n";
  for (const TDelivery &D : Deliveries()) {
    SCOPED_TRACE(D.Name);
    TScriptedStream Plain(Input, D.Pieces);
    EXPECT_EQ(Seqchk::Testing::Checked(Plain, SizeSettings(50, false)),
              "out: err: " + Ended);
  }
  TScriptedStream Kept(Input, [] { return std::size_t{3}; });
  EXPECT_EQ(Seqchk::Testing::Checked(Kept, SizeSettings(50, true)),
            "out: err: " + Ended +
                "Checked 40 characters: 0 damaged places, 0 changed "
                "(0 bits), 0 missing, 0 extra, bit error rate 0.0e+00\r\n");
}
