// What the end-to-end tests share: the texts the tool writes, exact
// comparison of a run, and scratch files.
#ifndef SEQCHK_TESTS_ENDTOEND_H
#define SEQCHK_TESTS_ENDTOEND_H

#include "Messages.h"
#include "Process.h"
#include "Repeated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline const std::string Usage =
    "Usage: SEQCHK -count=count [-file=filename]\r\n";

inline std::string Line(const std::string &Text) { return Text + "\r\n"; }

inline std::string Success(long long Total) { return Line(SuccessText(Total)); }
inline std::string Mismatch(long long At) { return Line(MismatchText(At)); }
inline std::string Short(long long Read, long long Count) {
  return Line(ShortMasterText(Read, Count));
}

// The summary of -keep for a run that found no damage.
inline std::string ZeroSummary(long long Total) {
  return Line("Checked " + std::to_string(Total) +
              " characters: 0 damaged places, 0 changed (0 bits), 0 missing, "
              "0 extra, bit error rate 0.0e+00");
}

inline const std::string NoCount = Line("Count is not specified") + Usage;
inline const std::string BadCount = Line("Invalid count specified") + Usage;
inline const std::string NoFileName =
    Line("File name is not specified") + Usage;

// The report of an unhandled error names an address that changes with
// every build; everything else in it is fixed.
inline std::string MaskAddress(std::string Text) {
  const std::size_t At = Text.find(" at ");
  if (Text.rfind("Exception ", 0) == 0 && At != std::string::npos &&
      At + 12 < Text.size() &&
      std::all_of(Text.begin() + static_cast<long>(At) + 4,
                  Text.begin() + static_cast<long>(At) + 12,
                  [](char C) { return std::isxdigit(C) && !std::islower(C); }))
    Text.replace(At + 4, 8, "XXXXXXXX");
  return Text;
}

// The report of an unhandled error, with the address masked.
inline std::string Report(const std::string &Class,
                          const std::string &Message) {
  return "Exception " + Class + " in module " + ProgramFileName() +
         " at XXXXXXXX.\r\n" + Message + ".\r\n\r\n";
}

inline std::string OSErrorReport(int Code) {
  return Report("EOSError", "System Error.  Code: " + std::to_string(Code) +
                                ".\r\n" + SystemErrorText(Code));
}

inline void ExpectRun(const TRunResult &R, const std::string &Out,
                      const std::string &Err, int Status) {
  EXPECT_EQ(R.Out, Out);
  EXPECT_EQ(MaskAddress(R.Err), Err);
  EXPECT_EQ(R.Status, Status);
}

class TempFile {
public:
  explicit TempFile(const std::string &Bytes = "") : FPath(ScratchPath()) {
    std::ofstream(FPath, std::ios::binary) << Bytes;
  }
  ~TempFile() { std::remove(FPath.c_str()); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &Path() const { return FPath; }
  // What the file holds now.
  std::string Contents() const {
    std::ifstream In(FPath, std::ios::binary);
    std::ostringstream All;
    All << In.rdbuf();
    return All.str();
  }

private:
  std::string FPath;
};

#endif
