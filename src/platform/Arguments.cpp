// The argument list and the command-line splitter; where the list comes
// from is the backend's, included at the end.
#include "platform/Arguments.h"

#include "platform/System.h"

#include <utility>

namespace Rtl {

namespace {
std::vector<std::string> &Params() {
  static std::vector<std::string> List;
  return List;
}
} // namespace

std::size_t ParamCount() { return Params().size(); }

std::string ParamStr(std::size_t Index) {
  if (Index == 0 || Index > Params().size())
    return {};
  return Params()[Index - 1];
}

void SetParams(std::vector<std::string> List) { Params() = std::move(List); }

void LoadParams(int Argc, char **Argv) {
  SetParams(System().ProcessArguments(Argc, Argv));
}

namespace {
bool IsSeparator(char C) {
  const auto Code = static_cast<unsigned char>(C);
  return Code >= 1 && Code <= 32;
}
} // namespace

std::vector<std::string> SplitCommandLine(const char *Line, TCharNext Next) {
  // Always moves on, whatever the stepper says, so a line cannot hang us.
  const auto Step = [Next](const char *P) {
    const char *Q = Next ? Next(P) : P + 1;
    return Q > P ? Q : P + 1;
  };
  std::vector<std::string> List;
  const char *P = Line ? Line : "";
  for (bool ProgramName = true;; ProgramName = false) {
    for (;;) {
      while (IsSeparator(*P))
        P = Step(P);
      if (P[0] != '"' || P[1] != '"')
        break;
      P += 2; // "" where an argument would begin is no argument
    }
    std::string Argument;
    const auto Take = [&] {
      const char *Q = Step(P);
      Argument.append(P, Q);
      P = Q;
    };
    while (*P != '\0' && !IsSeparator(*P)) {
      if (*P != '"') {
        Take();
        continue;
      }
      P = Step(P);
      while (*P != '\0' && *P != '"')
        Take();
      if (*P != '\0')
        P = Step(P);
    }
    // Only the end of the line leaves an argument empty.
    if (Argument.empty())
      break;
    if (!ProgramName)
      List.push_back(std::move(Argument));
  }
  return List;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/Arguments.inc"
#else
#include "Unix/Arguments.inc"
#endif
