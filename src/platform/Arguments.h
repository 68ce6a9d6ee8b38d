// The process arguments, and the Windows rules for splitting a command
// line into them.
#ifndef SEQCHK_PLATFORM_ARGUMENTS_H
#define SEQCHK_PLATFORM_ARGUMENTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace Rtl {

// The process arguments after the program's own name.
std::size_t ParamCount();
// Argument Index, counted from 1; empty outside 1..ParamCount().
std::string ParamStr(std::size_t Index);
// Replaces the argument list (the program's start does this; tests too).
void SetParams(std::vector<std::string> Params);
// Takes the argument list from the system seam (TSystem::ProcessArguments).
void LoadParams(int Argc, char **Argv);
// The arguments after the program's name the way the system hands them
// over: argv on POSIX, the split command line on Windows.
std::vector<std::string> SystemArguments(int Argc, char **Argv);

// Steps over one character of a zero-terminated string, as CharNextA does:
// a double-byte character counts as one, and the terminator is never
// passed.
using TCharNext = const char *(*)(const char *);

// Splits a Windows command line into the arguments after the program's
// name. Characters 1 to 32 separate arguments; a pair of quotes where an
// argument would begin is skipped; a quote opens a stretch that runs to the
// next quote or the end of the line, separators included, and both quotes
// are dropped. There is no escape character, and no argument is empty.
// Next steps through the line (null: one byte at a time).
std::vector<std::string> SplitCommandLine(const char *Line,
                                          TCharNext Next = nullptr);

} // namespace Rtl

#endif
