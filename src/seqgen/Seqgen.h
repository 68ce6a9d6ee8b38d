// The seqgen program: writes a master sequence over and over, for seqchk
// to check on the other side of a link.
#ifndef SEQCHK_SEQGEN_SEQGEN_H
#define SEQCHK_SEQGEN_SEQGEN_H

namespace Seqgen {

// The exit statuses, stated once.
enum TExitStatus : int {
  ExitComplete = 0,    // all of -size written, or an endless run's reader left
  ExitFailed = 1,      // a file cannot be opened, or a write failed early
  ExitUsage = 2,       // a complaint about the command line
  ExitEventsLost = 2,  // under -json, a write of an event failed
  ExitMetricsLost = 2, // under -metrics, the metrics cannot be written
  // Under -line, the user interrupted the run (the line was put back).
  ExitInterrupted = 130
};

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqgen

#endif
