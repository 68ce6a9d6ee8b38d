// A console program's start and end: the arguments, the report of an
// error that escapes it, the shutdown of its units and the exit status.
#ifndef SEQCHK_PLATFORM_PROGRAM_H
#define SEQCHK_PLATFORM_PROGRAM_H

#include <initializer_list>

namespace Rtl {

// Runs a console program: takes the arguments, calls Entry, reports an
// error that escapes it on standard error, shuts the units down in the
// reverse order of UnitShutdowns, closes the text channels and returns the
// exit status (0, or 1 after an unhandled error).
int RunConsoleProgram(int Argc, char **Argv, void (*Entry)(),
                      std::initializer_list<void (*)()> UnitShutdowns);

// The exit status of a run that ends normally (0 unless set), and of one
// that ends with an unhandled error (1 unless set). A program sets them
// as it learns how its run went.
void SetExitStatus(int Status);
void SetUnhandledExitStatus(int Status);

} // namespace Rtl

#endif
