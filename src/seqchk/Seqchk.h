// The seqchk program: reads its switches, chooses its input and checks that
// the input is its first Count bytes repeated.
#ifndef SEQCHK_SEQCHK_SEQCHK_H
#define SEQCHK_SEQCHK_SEQCHK_H

#include "platform/Stream.h"

#include <cstdint>
#include <string_view>

namespace Seqchk {

// Writes Message (when not empty) and then the usage line to standard
// error. Never ends the program.
void ShowUsage(std::string_view Message);

// Checks that Stream holds its first Count bytes (Count >= 1), the master
// sequence, over and over, ending in a whole or partial repetition. Writes
// the success line to standard output; raises Rtl::Exception with the text
// for the user when the input is shorter than the master sequence, differs
// from it, or cannot be read.
void VerifySequence(Rtl::TStream &Stream, std::int32_t Count);

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqchk

#endif
