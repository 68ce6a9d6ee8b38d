/*
 * Shows how a long check is getting on, as a terminal line redrawn in place or as lines of a log.
 * Update takes the running totals, keeps a short history of them for the rate, and writes only
 * when FNext is due. ProgressText makes the text for both forms; Draw and Erase share FShown to
 * know how much of the terminal line to blank.
 */
#include "seqchk/Progress.h"

#include "platform/Clock.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr std::int64_t Second = 1000000000;
// The terminal's line is redrawn this often.
constexpr std::int64_t Redraw = Second / 2;
// The rate is taken over about this long.
constexpr std::int64_t RateWindow = 5 * Second;
} // namespace

std::string BinaryBytes(double Bytes) {
  static const char *const Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (Bytes < 1024)
    return Rtl::Format("%.0f B", Bytes);
  int Unit = -1;
  // At least one division happens here, so Unit is a valid index afterwards. It stops at EiB,
  // where larger values just grow.
  while (Bytes >= 1024 && Unit < 5) {
    Bytes /= 1024;
    ++Unit;
  }
  // 1023.96 KiB would print as 1024.0 KiB: go on to the next unit.
  if (Bytes >= 1023.95 && Unit < 5) {
    Bytes /= 1024;
    ++Unit;
  }
  return Rtl::Format("%.1f %s", Bytes, Units[Unit]);
}

// Hours are not wrapped into days: 90000 seconds give 25:00:00.
std::string Duration(std::int64_t Seconds) {
  if (Seconds < 0)
    Seconds = 0;
  return Rtl::Format("%lld:%02lld:%02lld",
                     static_cast<long long>(Seconds / 3600),
                     static_cast<long long>(Seconds / 60 % 60),
                     static_cast<long long>(Seconds % 60));
}

std::string ProgressText(const TProgressFields &F, bool Log) {
  // Built with append alone: GCC 12 warns wrongly about overlapping copies
  // in chains of string additions (GCC bug 105329).
  std::string Text;
  // Labels appear only in a log; on a terminal the fields stand bare, two spaces apart.
  const auto Field = [&](const std::string &Value, const char *Label) {
    if (!Text.empty() || Log)
      Text.append(Text.empty() ? "Progress: " : (Log ? ", " : "  "));
    Text.append(Value);
    if (Log)
      Text.append(Label);
  };
  Field(BinaryBytes(static_cast<double>(F.Total)), " checked");
  Field(BinaryBytes(F.Rate).append("/s"), "");
  Field(Duration(F.Elapsed), " elapsed");
  if (F.Expected > 0) {
    // The cap keeps the share at 100% or less and stops the unsigned subtraction for the ETA from
    // wrapping when more arrives than was expected.
    const std::uint64_t Done = std::min(F.Total, F.Expected);
    Field(
        Rtl::Format("%d%%", static_cast<int>(static_cast<double>(Done) * 100.0 /
                                             static_cast<double>(F.Expected))),
        "");
    std::string Eta = "ETA ";
    if (F.Rate > 0)
      Eta.append(Duration(static_cast<std::int64_t>(
          static_cast<double>(F.Expected - Done) / F.Rate + 0.5)));
    else
      Eta.append("-:--:--");
    Field(Eta, "");
  }
  if (F.Keep)
    Field(Rtl::Format("%llu damaged %s",
                      static_cast<unsigned long long>(F.Places),
                      F.Places == 1 ? "place" : "places"),
          "");
  return Text;
}

// FNext is computed from FStart and FInterval, so those two must stay declared before it. The
// first sample means FSamples is never empty, which Update relies on.
TProgress::TProgress(bool Terminal, int IntervalSeconds, std::uint64_t Expected,
                     bool Keep)
    : FTerminal(Terminal), FInterval(IntervalSeconds * Second),
      FExpected(Expected), FKeep(Keep), FStart(Rtl::MonotonicNanoseconds()),
      FNext(FStart + (Terminal ? Redraw : FInterval)) {
  FSamples.emplace_back(FStart, 0);
}

void TProgress::Update(std::uint64_t Total, std::uint64_t Places) {
  if (FEnded)
    return;
  const std::int64_t Now = Rtl::MonotonicNanoseconds();
  if (Now - FSamples.back().first >= Second / 4)
    FSamples.emplace_back(Now, Total);
  // The front sample goes only when the next is itself five seconds old: with ages 6, 5.1 and 4.8,
  // the 6 is dropped and 5.1 stays as the base of the rate.
  while (FSamples.size() > 2 && Now - FSamples[1].first >= RateWindow)
    FSamples.pop_front();
  if (Now < FNext)
    return;
  TProgressFields Fields;
  Fields.Total = Total;
  const auto &[Then, ThenTotal] = FSamples.front();
  // Total must not fall between calls, as the difference is unsigned; with no time passed the rate
  // stays 0.
  if (Now > Then)
    Fields.Rate = static_cast<double>(Total - ThenTotal) *
                  static_cast<double>(Second) / static_cast<double>(Now - Then);
  Fields.Elapsed = (Now - FStart) / Second;
  Fields.Expected = FExpected;
  Fields.Keep = FKeep;
  Fields.Places = Places;
  if (FTerminal) {
    Draw(ProgressText(Fields, false));
    FNext = Now + Redraw;
  } else {
    Rtl::ErrOutput().WriteLine(ProgressText(Fields, true));
    // A log of a long run should show each line when it is due.
    Rtl::ErrOutput().Flush();
    // Lines keep to the original schedule and missed ones are skipped: with an interval of 10 s, a
    // line due at 20 but written at 43 is followed by one due at 50. The interval must be above
    // zero for this to end.
    while (FNext <= Now)
      FNext += FInterval;
  }
}

void TProgress::Draw(const std::string &Text) {
  // Back to the start of the line, the new text, and blanks over whatever
  // the last one left.
  std::string Bytes = "\r";
  Bytes.append(Text);
  if (Text.size() < FShown)
    Bytes.append(FShown - Text.size(), ' ');
  // The padding is not counted, since blanks need no erasing later.
  FShown = Text.size();
  Rtl::TSystem &Sys = Rtl::System();
  Sys.WriteFile(Sys.GetStdHandle(Rtl::TStdHandleId::Error), Bytes.data(),
                Bytes.size());
}

void TProgress::Erase() {
  // Nothing is drawn in log mode, so FShown stays 0 and no carriage returns reach the log.
  if (FShown == 0)
    return;
  std::string Bytes = "\r";
  Bytes.append(FShown, ' ').append("\r");
  FShown = 0;
  Rtl::TSystem &Sys = Rtl::System();
  Sys.WriteFile(Sys.GetStdHandle(Rtl::TStdHandleId::Error), Bytes.data(),
                Bytes.size());
}

void TProgress::End() {
  Erase();
  FEnded = true;
}

} // namespace Seqchk
