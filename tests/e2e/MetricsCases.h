// The runs of both programs whose metrics the end-to-end tests read: one
// for every way a run can end that the system at hand can stage.
#ifndef SEQCHK_TESTS_METRICSCASES_H
#define SEQCHK_TESTS_METRICSCASES_H

#include "EndToEnd.h"
#include "Exposition.h"

#include <string>
#include <vector>

// Holds a table of runs of the checker and the generator, each with the outcome its metrics must
// report, and the function that carries one out. MetricsCases returns the table by value, so a
// caller can append cases of its own. RunForMetrics adds the metrics switch, picks the program and
// its input from the case, and returns the run's result; reading and judging the metrics file is
// left to the caller.
struct TMetricsCase {
  const char *Name;
  bool Generator; // seqgen's run, else seqchk's
  std::vector<std::string> Args;
  std::string Input; // seqchk's standard input
  // The label value under which the program's outcome metric must read 1.
  std::string Outcome;
  TSink Output = TSink::Capture;
  // seqchk's input made by seqgen with these switches (then Input is
  // empty), and the metrics the last write must have.
  std::vector<std::string> Made = {};
  // Names of metric families, looked up for presence only; their values are not compared.
  std::vector<std::string> Has = {};
};

// The entries are filled in by position, so a case that sets Made or Has must also spell out the
// members before it, even where they equal the defaults. The two generator runs with
// TSink::ReaderGone differ in -size: without one the lost reader is the expected end of an endless
// stream, while with 1M still to write it counts as a failed write.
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
      {"seqchk limits",
       false,
       {"-count=4", "-keep", "-limit=places:0"},
       "abcdabXdabcd",
       "damaged",
       TSink::Capture,
       {},
       {"seqchk_limits_met"}},
      {"seqchk delay variation",
       false,
       {"-count=4", "-latency", "-rate=1000"},
       "abcdabcdabcd",
       "verified",
       TSink::Capture,
       {},
       {"seqchk_delay_variation_seconds"}},
      {"seqchk numbered ledger",
       false,
       {"-count=100", "-seed=3", "-numbered", "-keep"},
       "",
       "verified",
       TSink::Capture,
       {"-count=100", "-seed=3", "-numbered", "-size=2000"},
       {"seqchk_stream_positions", "seqchk_stream_lost_bytes",
        "seqchk_stream_out_of_order_bytes", "seqchk_stream_duplicated_bytes"}},
      {"seqchk prbs",
       false,
       {"-prbs=9", "-keep"},
       "",
       "verified",
       TSink::Capture,
       {"-prbs=9", "-size=5000"},
       {"seqchk_bit_errors_total", "seqchk_sync_losses_total",
        "seqchk_unlocked_bit_total"}},
      {"seqgen complete", true, {"-count=4", "-size=100"}, "", "complete"},
      {"seqgen injected",
       true,
       {"-count=4", "-size=1000", "-inject=flip:0.01,drop:0.01"},
       "",
       "complete",
       TSink::Capture,
       {},
       {"seqgen_injected_total"}},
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
  // Works on a copy, as the case is const and may be run again with another path.
  std::vector<std::string> Args = C.Args;
  Args.push_back("-metrics=" + Path);
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  TRunOptions Options;
  // The generator gets no feed. For a checker case with Made, the generator runs to its end first,
  // without the metrics switch, so that only the checker writes to Path. Otherwise Input is fed as
  // it is, even when empty, as the usage and missing file cases have it.
  if (C.Generator) {
    Options.Program = GeneratorPath();
  } else if (!C.Made.empty()) {
    TRunOptions Made;
    Made.Program = GeneratorPath();
    Options.Feed = FeedBytes(RunProgram(C.Made, Made).Out);
  } else {
    Options.Feed = FeedBytes(C.Input);
  }
  Options.OutputSink = C.Output;
  return RunProgram(Args, Options);
}

#endif
