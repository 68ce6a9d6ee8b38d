// Interruptions from the user: Ctrl-C, Ctrl-Break, SIGINT, SIGTERM
// and SIGHUP.
#ifndef SEQCHK_PLATFORM_INTERRUPT_H
#define SEQCHK_PLATFORM_INTERRUPT_H

namespace Rtl {

// From now on the first interruption only raises a flag, so the program
// can say what it has done; a second one ends the program at once.
void CatchInterrupts();

// True once an interruption has come in since CatchInterrupts.
bool Interrupted() noexcept;

} // namespace Rtl

#endif
