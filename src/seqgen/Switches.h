// seqgen's switches, read once: each value as it was found, and what is
// wrong with the command line.
#ifndef SEQCHK_SEQGEN_SWITCHES_H
#define SEQCHK_SEQGEN_SWITCHES_H

#include "masters/Prbs.h"
#include "sending/Inject.h"
#include "switches/SwitchTable.h"
#include "switches/SwitchValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Seqgen {

// What the command line asked for, each value as it was found.
struct TSwitches {
  std::optional<std::int32_t> Count; // valid: 1 or more
  Clutils::TSwitch<std::uint64_t> Size;
  Clutils::TMasterSource Source;
  Clutils::TFault Master = Clutils::TFault::None; // -seed and -master
  Clutils::TSwitch<std::uint64_t> Rate;
  Clutils::TSwitch<std::string> File;
  Clutils::TSwitch<Rtl::TLineSettings> Line; // -line=SPEC
  bool Numbered = false; // -numbered: the stream of numbered blocks
  // -inject=SPEC: the faults put into the stream on purpose.
  std::optional<Sending::TFaultRates> Inject;
  // -prbs=NAME: a PRBS in place of a master (one form, no auto).
  std::optional<Masters::TPrbsChoice> Prbs;
  bool PrbsGiven = false;
  // --help, --version: the help page or the version, and nothing else.
  bool Help = false;
  bool Version = false;
  bool Json = false;
  std::string JsonFile; // empty: the events go on standard error
  // -metrics=FILE: metrics for Prometheus; -name=LABEL: the link.
  Clutils::TSwitch<std::string> Metrics;
  Clutils::TSwitch<std::string> LinkName; // empty value when not valid

  // At most one complaint: each of seqgen's stops the run.
  Clutils::TJudgement Judgement;
};

// Reads the process arguments.
TSwitches ReadSwitches();

// The names of the switches the lookup knows, and their lines on the help
// page, each in the table's order.
std::vector<std::string_view> SwitchNames();
std::vector<Clutils::THelp> SwitchHelp();

} // namespace Seqgen

#endif
