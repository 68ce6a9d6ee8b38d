// The seqchk program: reads its switches, chooses its input and checks that
// the input is its first Count bytes repeated.
#ifndef SEQCHK_SEQCHK_SEQCHK_H
#define SEQCHK_SEQCHK_SEQCHK_H

#include "platform/Stream.h"

#include <cstdint>
#include <functional>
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
//
// With KnownMaster, the master is what it writes into its argument (Count
// bytes) before anything is read, and the input is checked from its first
// byte on: an input shorter than Count is a last, shorter block.
using TFillMaster = std::function<void(unsigned char *)>;
void VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                    const TFillMaster &KnownMaster = nullptr);

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqchk

#endif
