// seqchk's switches, read once into one value: what the run is to do, or
// what is wrong with the command line.
#ifndef SEQCHK_SEQCHK_SETTINGS_H
#define SEQCHK_SEQCHK_SETTINGS_H

#include "seqchk/contract/Check.h"
#include "seqchk/limits/Limits.h"
#include "switches/Complaint.h"
#include "switches/SwitchTable.h"
#include "switches/SwitchValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Seqchk {

// What can be wrong with the command line: the complaints both programs
// share.
using TComplaint = Clutils::TComplaint;

struct TSettings {
  // No arguments at all: the usage line alone.
  bool NoArguments = false;
  // Complaints in the order they are to be written. Only the last can
  // stop the run (all but a missing file name do).
  std::vector<TComplaint> Complaints;
  bool Stopped = false; // a complaint stops the run before the check
  // The file a switch would write over (the input, the master file), as
  // the user named it: the run then stops, and opens nothing to write.
  std::string Overwritten;

  // --help, --version: the help page or the version, and nothing else.
  bool Help = false;
  bool Version = false;
  bool Status = false;  // -status: exit statuses that tell the outcome
  std::string FileName; // -file=NAME; empty: standard input
  std::int32_t Count = -1;
  bool Keep = false;
  std::uint64_t KeepList = 100;
  Clutils::TMasterSource Master;
  std::optional<int> ProgressSeconds; // -progress[=S]
  int TimeoutSeconds = 0;             // 0: none
  bool TimeoutGiven = false;          // -timeout, valid or not
  std::optional<std::uint64_t> Size;

  // -json: JSON Lines in place of every line; -json=FILE: JSON Lines into
  // FILE as well as the lines.
  bool Json = false;
  std::string JsonFile;
  bool Seconds = false;  // -seconds: the G.821 seconds
  bool Clock = false;    // -clock: each line stamped with the time of day
  bool Dump = false;     // -dump: the bytes of each place
  bool Diagnose = false; // -diagnose: what the damage means (with -keep)
  bool Numbered = false; // -numbered: the stream of numbered blocks
  // -prbs=NAME: the input is a PRBS, with no master and no count.
  std::optional<Masters::TPrbsChoice> Prbs;
  bool PrbsGiven = false; // -prbs, valid or not

  // -line=SPEC: the settings of the input's serial line (and the one sent
  // on).
  std::optional<Rtl::TLineSettings> Line;
  bool LineGiven = false; // -line, valid or not
  // -send: write the stream too, to the input's device (SendFile empty)
  // or to the device -send=NAME names, Rate bytes a second (0: unpaced).
  bool Send = false;
  std::string SendFile;
  std::uint64_t Rate = 0;
  bool RateGiven = false; // -rate itself, not the line's
  // -latency: the round trips under -send, else the delay's variation
  // against the far sender's -rate.
  bool Latency = false;

  // -metrics=FILE: metrics for Prometheus, FILE replaced at every write;
  // -name=LABEL: the link they are of.
  std::string MetricsFile;
  std::string LinkName;
  bool LinkNameBad = false;

  // -limit=SPEC: the limits the run is judged against, in order;
  // -stop: the run ends as soon as a count limit is broken;
  // -confidence=C: the bit error rate's upper bound at C %.
  std::vector<TLimit> Limits;
  bool LimitGiven = false; // valid or not
  bool Stop = false;
  std::optional<double> Confidence;

  bool Limited() const noexcept { return !Limits.empty(); }
  // The run needs the clock: for -progress, the seconds, the mean rate,
  // or the metrics, which are written at the samples' ticks.
  bool Timed() const noexcept {
    return ProgressSeconds.has_value() || Seconds || Limited() ||
           !MetricsFile.empty();
  }
  // Known in advance: from -seed, -master, or (seed 1) for -numbered.
  // A PRBS is known in advance too.
  bool KnownMaster() const noexcept {
    return Master.HasSeed || Master.HasFile || Numbered || Prbs.has_value();
  }
  // A run that is watched, summed up or logged for a machine says how far
  // it got when it is interrupted, and hands each line over as it is
  // written.
  bool Watched() const noexcept {
    return Keep || ProgressSeconds.has_value() || Json || !MetricsFile.empty();
  }
  // A line that was set is put back when the run ends, so an interruption
  // ends the check instead of the program.
  bool Interruptible() const noexcept {
    return Watched() || Line.has_value() || Send;
  }
  // The run is to set a line or write to a device.
  bool TouchesLine() const noexcept { return LineGiven || Send; }
  // The reads' times are looked at: for -latency, or for the diagnosis
  // of what comes back under -send.
  bool TimesArrivals() const noexcept { return Latency || (Diagnose && Send); }
  // The exit status tells the outcome: asked for, or a machine reads it.
  bool StatusWanted() const noexcept { return Status || Json || LimitGiven; }
  // The metrics are written: their switches are good, and the run would
  // not write over a file it reads.
  bool Metrics() const noexcept {
    return !MetricsFile.empty() && !LinkNameBad && Overwritten.empty();
  }
  // The JSON events take the place of the lines.
  bool JsonOnly() const noexcept { return Json && JsonFile.empty(); }
};

// Reads the process arguments.
TSettings ReadSettings();

// The names of the switches the lookup knows, and their lines on the help
// page, each in the table's order.
std::vector<std::string_view> SwitchNames();
std::vector<Clutils::THelp> SwitchHelp();

// What the check is to do, as the settings say.
TCheckOptions CheckOptions(const TSettings &Settings);

} // namespace Seqchk

#endif
