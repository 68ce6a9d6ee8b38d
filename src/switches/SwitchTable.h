// A program's switches as one table: each switch with its name, the reader
// that takes its value into the program's settings, and the complaint each
// fault of that value earns, in the order the complaints are looked at.
// Both programs declare their own table; one routine walks either.
#ifndef SEQCHK_SWITCHES_SWITCHTABLE_H
#define SEQCHK_SWITCHES_SWITCHTABLE_H

#include "switches/Complaint.h"
#include "switches/SwitchValues.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Clutils {

// The groups of the help page, in the page's order; a group no switch of
// the program is in is left off.
enum class THelpGroup {
  Check,       // what is checked and how
  Stream,      // what seqgen writes
  LongRuns,    // runs that last
  PassOrFail,  // judged against a link's limits, and faults that prove it
  Reports,     // what the program says, and how
  SerialLines, // lines and pacing
  Numbered     // numbered blocks
};

// What the help page says of a switch: its syntax as it is typed, and
// one line on what it does.
struct THelp {
  THelpGroup Group = THelpGroup::Check;
  std::string_view Syntax;
  std::string_view Text;
};

template <class TSettings> struct TSwitchRule {
  // As the lookup matches it (Clutils.h): the first argument that begins
  // with it, in either case.
  std::string_view Name;
  // Takes the switch into Settings, which hold what the rules before it
  // took; what is wrong with its value.
  TFault (*Read)(std::string_view Name, TSettings &Settings);
  // The complaint for each fault; None where the reader never finds it.
  TComplaint NoValue = TComplaint::None;
  TComplaint BadValue = TComplaint::None;
  TComplaint Conflict = TComplaint::None;
  // False: the complaint is said and the run goes on past it.
  bool Stops = true;
  // Its line on the help page.
  THelp Help = {};

  TComplaint ComplaintFor(TFault Fault) const noexcept {
    switch (Fault) {
    case TFault::NoValue:
      return NoValue;
    case TFault::BadValue:
      return BadValue;
    case TFault::Conflict:
      return Conflict;
    case TFault::None:
      break;
    }
    return TComplaint::None;
  }
};

// The complaints in the order they are to be written: those the run goes
// on past, then the first that stops it.
struct TJudgement {
  std::vector<TComplaint> Complaints;
  bool Stopped = false; // the last complaint stops the run
  // The file a switch would write over (WritesInput and its kin), as the
  // user named it.
  std::string Named;
};

// Reads every switch of Rules into Settings, in the table's order. Every
// value is read whatever was wrong before it, since a JSON start event
// tells each one that is valid; of the complaints that stop the run only
// the first counts.
template <class TSettings>
TJudgement ReadSwitches(std::span<const TSwitchRule<TSettings>> Rules,
                        TSettings &Settings) {
  TJudgement Judgement;
  std::optional<TComplaint> Stop;
  for (const TSwitchRule<TSettings> &Rule : Rules) {
    const TComplaint Complaint =
        Rule.ComplaintFor(Rule.Read(Rule.Name, Settings));
    if (Complaint == TComplaint::None)
      continue;
    if (!Rule.Stops)
      Judgement.Complaints.push_back(Complaint);
    else if (!Stop)
      Stop = Complaint;
  }
  if (Stop) {
    Judgement.Complaints.push_back(*Stop);
    Judgement.Stopped = true;
  }
  return Judgement;
}

// The switches' names and their lines on the help page, in the table's
// order: one row of the table makes a switch known to both.
template <class TSettings>
std::vector<std::string_view>
NamesOf(std::span<const TSwitchRule<TSettings>> Rules) {
  std::vector<std::string_view> Names;
  for (const TSwitchRule<TSettings> &Rule : Rules)
    Names.push_back(Rule.Name);
  return Names;
}

template <class TSettings>
std::vector<THelp> HelpOf(std::span<const TSwitchRule<TSettings>> Rules) {
  std::vector<THelp> Help;
  // A switch read in two steps has its line once.
  for (const TSwitchRule<TSettings> &Rule : Rules)
    if (!Rule.Help.Syntax.empty())
      Help.push_back(Rule.Help);
  return Help;
}

// The reader of a switch that is there or not, and so is never wrong:
// Settings.*Flag tells whether it is there.
template <auto Flag, class TSettings>
TFault ReadFlag(std::string_view Name, TSettings &Settings) {
  Settings.*Flag = HasSwitch(Name);
  return TFault::None;
}

// The same for --help and --version, which are taken with one dash too.
template <auto Flag, class TSettings>
TFault ReadLongFlag(std::string_view Name, TSettings &Settings) {
  Settings.*Flag = HasLongSwitch(Name);
  return TFault::None;
}

// The reader of a switch that the rule before it reads along with its
// own (-master, with -seed): nothing is left for it to take.
template <class TSettings>
TFault ReadWithTheOneBefore(std::string_view, TSettings &) {
  return TFault::None;
}

// The reader of a switch whose text may be empty (-json, -json=FILE):
// Settings.*Given tells whether it is there, Settings.*Text its text.
template <auto Given, auto Text, class TSettings>
TFault ReadGivenText(std::string_view Name, TSettings &Settings) {
  const TSwitch<std::string> Switch = FindText(Name);
  Settings.*Given = Switch.Given;
  Settings.*Text = Switch.Value.value_or("");
  return TFault::None;
}

} // namespace Clutils

#endif
