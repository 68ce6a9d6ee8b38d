// The Windows command-line splitter: its invariants, and agreement with a
// second splitter written as a state machine. The first byte chooses
// single-byte stepping or a double-byte code page; the rest is the line.
#include "platform/Arguments.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Disagree(const char *What) {
  std::fprintf(stderr, "disagreement: %s\n", What);
  std::abort();
}

bool IsSeparator(char C) {
  return static_cast<unsigned char>(C) >= 1 &&
         static_cast<unsigned char>(C) <= 32;
}

// 0x81 to 0x9F lead a two-byte character, as in Shift JIS.
const char *NextDoubleByte(const char *P) {
  const auto Lead = static_cast<unsigned char>(*P);
  if (Lead == 0)
    return P;
  return Lead >= 0x81 && Lead <= 0x9F && P[1] != '\0' ? P + 2 : P + 1;
}

std::vector<std::string> ReferenceSplit(const std::string &Line) {
  enum { Between, InArgument, InQuotes } State = Between;
  std::vector<std::string> Args;
  std::string Current;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    const char C = Line[I];
    if (State == Between) {
      if (IsSeparator(C))
        continue;
      if (C == '"' && I + 1 < Line.size() && Line[I + 1] == '"') {
        ++I;
        continue;
      }
      State = InArgument;
    }
    if (State == InQuotes) {
      if (C == '"')
        State = InArgument;
      else
        Current += C;
    } else if (IsSeparator(C)) {
      Args.push_back(Current);
      Current.clear();
      State = Between;
    } else if (C == '"') {
      State = InQuotes;
    } else {
      Current += C;
    }
  }
  if (State != Between && !Current.empty())
    Args.push_back(Current);
  if (!Args.empty())
    Args.erase(Args.begin()); // the program's name
  return Args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  if (Size == 0)
    return 0;
  const bool DoubleByte = Data[0] & 1;
  std::string Line(reinterpret_cast<const char *>(Data + 1), Size - 1);
  Line = Line.substr(0, Line.find('\0')); // the system's line ends there
  const std::vector<std::string> Args = Rtl::SplitCommandLine(
      Line.c_str(), DoubleByte ? NextDoubleByte : nullptr);

  // What holds in every code page: no argument is empty, and the
  // arguments are pieces of the line, in order.
  std::size_t From = 0;
  for (const std::string &A : Args) {
    if (A.empty())
      Disagree("an empty argument");
    for (char C : A) {
      From = Line.find(C, From);
      if (From == std::string::npos)
        Disagree("an argument that is not in the line");
      ++From;
    }
  }
  if (DoubleByte)
    return 0;

  // With single bytes: no argument holds a quote, separators come only
  // from quoted stretches, and a second splitter agrees.
  const bool Quoted = Line.find('"') != std::string::npos;
  for (const std::string &A : Args)
    for (char C : A) {
      if (C == '"')
        Disagree("a quote in an argument");
      if (IsSeparator(C) && !Quoted)
        Disagree("a separator outside quotes");
    }
  if (Args != ReferenceSplit(Line))
    Disagree("the two splitters");
  return 0;
}
