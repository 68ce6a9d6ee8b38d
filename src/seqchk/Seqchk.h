// The seqchk program: reads its switches, chooses its input, checks that
// the input is its first Count bytes repeated, and reports.
#ifndef SEQCHK_SEQCHK_SEQCHK_H
#define SEQCHK_SEQCHK_SEQCHK_H

namespace Seqchk {

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqchk

#endif
