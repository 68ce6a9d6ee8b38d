// The runs of both programs whose metrics the end-to-end tests read: one
// for every way a run can end that the system at hand can stage.
#ifndef SEQCHK_TESTS_METRICSCASES_H
#define SEQCHK_TESTS_METRICSCASES_H

#include "EndToEnd.h"
#include "Exposition.h"

#include <string>
#include <vector>

struct TMetricsCase {
  const char *Name;
  bool Generator; // seqgen's run, else seqchk's
  std::vector<std::string> Args;
  std::string Input; // seqchk's standard input
  std::string Outcome;
  TSink Output = TSink::Capture;
};

inline std::vector<TMetricsCase> MetricsCases() {
  return {
      {"seqchk verified", false, {"-count=4"}, "abcdabcdab", "verified"},
      {"seqchk mismatch", false, {"-count=4"}, "abcdabXd", "mismatch"},
      {"seqchk damaged",
       false,
       {"-count=4", "-keep"},
       "abcdabXdabcd",
       "damaged"},
      {"seqchk master short", false, {"-count=4"}, "ab", "master_short"},
      {"seqchk ended early",
       false,
       {"-count=4", "-size=100"},
       "abcd",
       "ended_early"},
      {"seqchk complaint", false, {"-count=0"}, "", "usage"},
      {"seqchk missing file",
       false,
       {"-count=4", "-file=no-such-file.bin"},
       "",
       "cannot_open"},
      {"seqgen complete", true, {"-count=4", "-size=100"}, "", "complete"},
      {"seqgen reader gone",
       true,
       {"-count=4"},
       "",
       "reader_gone",
       TSink::ReaderGone},
      {"seqgen write failed",
       true,
       {"-count=4", "-size=1M"},
       "",
       "write_failed",
       TSink::ReaderGone},
      {"seqgen complaint", true, {"-count=x"}, "", "usage"},
      {"seqgen cannot open",
       true,
       {"-count=4", "-file=no-such-folder/out.bin"},
       "",
       "cannot_open"},
  };
}

// Runs the case with its metrics in Path, plus Extra switches.
inline TRunResult RunForMetrics(const TMetricsCase &C, const std::string &Path,
                                const std::vector<std::string> &Extra = {}) {
  std::vector<std::string> Args = C.Args;
  Args.push_back("-metrics=" + Path);
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  TRunOptions Options;
  if (C.Generator)
    Options.Program = GeneratorPath();
  else
    Options.Feed = FeedBytes(C.Input);
  Options.OutputSink = C.Output;
  return RunProgram(Args, Options);
}

#endif
