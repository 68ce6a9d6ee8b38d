// A switch that writes a file must not name a file the run reads (or, for
// seqgen, writes as its stream): opening it would empty the capture or the
// master before a byte of it is read. The files are compared as the system
// knows them, so another name or a hard link for the same file is caught.
#ifndef SEQCHK_SWITCHES_OVERWRITES_H
#define SEQCHK_SWITCHES_OVERWRITES_H

#include "platform/System.h"
#include "switches/Complaint.h"
#include "switches/SwitchTable.h"

#include <span>
#include <string>

namespace Clutils {

// A file the run reads or writes otherwise: by its name, or (Name empty)
// as the standard handle Handle is open on; neither: not there.
struct TGuardedFile {
  std::string Name;
  Rtl::THandle Handle = Rtl::InvalidHandle;
  TComplaint Complaint = TComplaint::None; // what writing it earns
};

// When Written (the name a writing switch gives; empty: none) is one of
// Guarded, the first of them, adds its complaint to Judgement as the one
// that stops the run, naming Written. A run that another complaint already
// stops is left alone: those about the switches' own values come first.
// A file that does not exist yet is none of them; nothing is opened.
void JudgeWrite(const std::string &Written,
                std::span<const TGuardedFile> Guarded, TJudgement &Judgement);

// True when the run stops because a switch would write over a file.
bool StoppedByOverwrite(const TJudgement &Judgement) noexcept;

} // namespace Clutils

#endif
