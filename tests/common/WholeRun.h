// A whole run of seqchk in the test's own process, over a scripted system:
// what it wrote to each channel and its exit status.
#ifndef SEQCHK_TESTS_WHOLERUN_H
#define SEQCHK_TESTS_WHOLERUN_H

#include "ScriptedSystem.h"
#include "seqchk/Seqchk.h"

#include <string>
#include <vector>

struct TRun {
  std::string Out;
  std::string Err;
  int Status = -1;
};

inline TRun RunSeqchk(TScriptedSystem &Sys, std::vector<std::string> Args) {
  Args.insert(Args.begin(), "seqchk");
  std::vector<char *> Argv;
  for (std::string &A : Args)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  const int Status = Seqchk::Run(static_cast<int>(Args.size()), Argv.data());
  return {Sys.Written(Rtl::TStdHandleId::Output),
          Sys.Written(Rtl::TStdHandleId::Error), Status};
}

// The lines of Text that begin with Prefix, without their line ends.
inline std::vector<std::string> LinesStarting(const std::string &Text,
                                              const std::string &Prefix) {
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find('\n', At);
    if (End == std::string::npos)
      End = Text.size();
    std::string Line = Text.substr(At, End - At);
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind(Prefix, 0) == 0)
      Lines.push_back(Line);
    At = End + 1;
  }
  return Lines;
}

#endif
