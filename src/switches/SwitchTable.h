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

// The reader of a switch that is there or not, and so is never wrong:
// Settings.*Flag tells whether it is there.
template <auto Flag, class TSettings>
TFault ReadFlag(std::string_view Name, TSettings &Settings) {
  Settings.*Flag = HasSwitch(Name);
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
