/*
 * Turns the figures of a check into the lines that report it. Each function takes plain values and
 * returns a finished string; nothing here prints or keeps state, so the caller chooses when and
 * where a line goes. Longer lines are built from shorter ones: a damaged place starts with the
 * mismatch line, the summary ends with the bit error rate, limit and stop lines share one way of
 * writing a judgement, and hint lines wrap the sentence of the hint. Rates go through one number
 * format, so they read alike wherever they appear.
 */
#include "seqchk/report/ReportTexts.h"

#include "reports/CommonTexts.h"

#include "platform/Error.h"
#include "platform/Text.h"
#include "reports/TimeTexts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace Seqchk {

namespace {
// Value as "%.*e" with a two-digit exponent on every system; some C
// libraries print three exponent digits.
std::string Scientific(double Value, int Decimals) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*e", Decimals, Value);
  std::string Result(Text);
  const std::size_t E = Result.find('e');
  // Infinity and NaN print without an exponent and are returned as they are. E + 2 steps over the
  // letter and the sign.
  if (E != std::string::npos && E + 2 < Result.size()) {
    std::string Digits = Result.substr(E + 2);
    // Only zeros beyond two digits go: e-009 becomes e-09, while e-100 stays.
    while (Digits.size() > 2 && Digits[0] == '0')
      Digits.erase(0, 1);
    Result = Result.substr(0, E + 2) + Digits;
  }
  return Result;
}
// std::uint64_t is unsigned long on some systems, but %llu in a variable argument list needs
// exactly unsigned long long.
unsigned long long U(std::uint64_t Value) {
  return static_cast<unsigned long long>(Value);
}

std::string Changed(std::uint64_t Bytes, std::uint64_t Bits) {
  return Rtl::Format("%llu changed (%llu %s)", U(Bytes), U(Bits),
                     Bits == 1 ? "bit" : "bits");
}
} // namespace

std::string UsageText() {
  return "Usage: SEQCHK -count=count [-file=filename]";
}

std::string PurposeText() {
  return "Checks that a byte stream is its first -count= bytes repeated.";
}

std::string SentText(std::uint64_t Bytes) {
  return Rtl::Format("Sent %llu characters", U(Bytes));
}

std::string LineErrorsText(const Rtl::TLineErrors &Counts) {
  return Rtl::Format(
      "Line errors: %llu framing, %llu parity, %llu overrun, %llu break",
      U(Counts.Framing), U(Counts.Parity), U(Counts.Overrun), U(Counts.Break));
}

std::string SuccessText(std::uint64_t Total) {
  return Rtl::Format("Successfully verified %llu characters", U(Total));
}

std::string MismatchText(std::uint64_t Offset) {
  return Rtl::Format("Mismatch at %llu character", U(Offset));
}

std::string MasterShortText(std::uint64_t Read, std::uint64_t Count) {
  return Rtl::Format(
      "Failed to read master sequence - %llu characters read, %llu expected",
      U(Read), U(Count));
}

std::string ReadFailedText(std::uint64_t After, std::int32_t ErrorCode) {
  return Rtl::Format("Failed to read input after %llu characters - %s",
                     U(After), Rtl::SysErrorMessage(ErrorCode).c_str());
}

// Same opening as ReadFailedText, with the wait in place of a system error. The temporary string
// behind c_str() lives until the call has returned.
std::string TimedOutText(std::uint64_t After, int Seconds) {
  return Rtl::Format("Failed to read input after %llu characters - %s",
                     U(After), NoDataText(Seconds).c_str());
}

std::string NoDataText(int Seconds) {
  return Rtl::Format("no data for %d %s", Seconds,
                     Seconds == 1 ? "second" : "seconds");
}

std::string EndedEarlyText(std::uint64_t After, std::uint64_t Expected) {
  return Rtl::Format("Input ended after %llu characters - %llu expected",
                     U(After), U(Expected));
}

std::string InterruptedText(std::uint64_t After) {
  return Rtl::Format("Interrupted after %llu characters", U(After));
}

// Lists only the parts that are not zero: offset 100 with 3 changed bytes, 5 changed bits and 2
// extra gives "Mismatch at 100 character: 3 changed (5 bits), 2 extra".
std::string PlaceText(const TPlace &Place) {
  std::string Text = MismatchText(Place.Offset) + ": ";
  // Stays empty until a part has been written, so the first part, whichever it is, follows the
  // colon directly.
  const char *Separator = "";
  if (Place.Changed) {
    Text += Changed(Place.Changed, Place.Bits);
    Separator = ", ";
  }
  if (Place.Missing) {
    Text += Separator + Rtl::Format("%llu missing", U(Place.Missing));
    Separator = ", ";
  }
  if (Place.Extra)
    Text += Separator + Rtl::Format("%llu extra", U(Place.Extra));
  return Text;
}

std::string UnlistedText() { return "Further damaged places are not listed"; }

// Sums holds the totals over the places; its Offset is not used. The rate at the end counts
// changed bits only, so missing and extra bytes do not raise it.
std::string SummaryText(std::uint64_t Total, std::uint64_t Places,
                        const TPlace &Sums) {
  return Rtl::Format("Checked %llu characters: %llu damaged %s, %s, %llu "
                     "missing, %llu extra, bit error rate %s",
                     U(Total), U(Places), Places == 1 ? "place" : "places",
                     Changed(Sums.Changed, Sums.Bits).c_str(), U(Sums.Missing),
                     U(Sums.Extra), BitErrorRate(Sums.Bits, Total).c_str());
}

std::string BitErrorRate(std::uint64_t Bits, std::uint64_t Total) {
  // A Total of 0 would divide by zero. Otherwise 2 bits in 1000 characters are 2 / 8000, written
  // "2.5e-04"; Total becomes a double before the factor 8, so a huge one cannot wrap.
  if (Bits == 0 || Total == 0)
    return "0.0e+00";
  return Scientific(
      static_cast<double>(Bits) / (8.0 * static_cast<double>(Total)), 1);
}

std::string BerBoundNumber(double Bound) { return Scientific(Bound, 2); }

std::string BerBoundText(double Bound, double Confidence) {
  // The confidence as short as it reads back: 95, 99.9.
  char Percent[32];
  const auto End =
      std::to_chars(Percent, Percent + sizeof Percent, Confidence).ptr;
  std::string Text = "Bit error rate below ";
  // std::to_chars writes no terminating null, so the number is appended as the range from Percent
  // to End.
  return Text.append(BerBoundNumber(Bound))
      .append(" at ")
      .append(Percent, End)
      .append(" % confidence");
}

namespace {
// Writes the relation that actually holds, not the one asked for: an upper limit that is not met
// reads "NAME FIGURE > VALUE". J.Limit and its Row must be set.
std::string Judgement(const TJudged &J) {
  const char *Sign =
      J.Limit->Row->Lower ? (J.Met ? ">=" : "<") : (J.Met ? "<=" : ">");
  std::string Text(J.Limit->Row->Name);
  return Text.append(" ")
      .append(J.Figure.Text)
      .append(" ")
      .append(Sign)
      .append(" ")
      .append(J.Limit->Value.Text);
}
} // namespace

std::string LimitsText(const std::vector<TJudged> &Judged) {
  // An empty list counts as all met and leaves the bare opening words.
  const bool AllMet =
      std::ranges::all_of(Judged, [](const TJudged &J) { return J.Met; });
  std::string Text = AllMet ? "Limits met: " : "Limits not met: ";
  bool First = true;
  // When every limit is met, all are listed; otherwise only the broken ones are, so that they are
  // not lost among the others.
  for (const TJudged &J : Judged)
    if (AllMet || !J.Met) {
      Text.append(First ? "" : ", ").append(Judgement(J));
      First = false;
    }
  return Text;
}

std::string FigureText(const TLimitValue &Figure) {
  switch (Figure.Form) {
  case TFigureForm::Whole:
    return Figure.Text;
  case TFigureForm::Rate:
    return Figure.Number == 0 ? "0.0e+00" : Scientific(Figure.Number, 1);
  case TFigureForm::Bound:
    return BerBoundNumber(Figure.Number);
  case TFigureForm::Time:
    // Without a sample there is no time to show, so Whole is not read.
    return Figure.None ? NoSamplesText() : LatencyTime(Figure.Whole);
  }
  // Reached only by a Form that matches no case above.
  return Figure.Text;
}

std::string StoppedText(const TJudged &Broken) {
  std::string Text = "Stopped: ";
  return Text.append(Judgement(Broken));
}

// The divisor is already in bits here, whereas BitErrorRate takes bytes and multiplies by 8.
std::string RateText(std::uint64_t Errors, std::uint64_t Bits) {
  if (Errors == 0 || Bits == 0)
    return "0.0e+00";
  return Scientific(static_cast<double>(Errors) / static_cast<double>(Bits), 1);
}

std::string BinaryBytes(double Bytes) {
  static const char *const Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (Bytes < 1024)
    return Rtl::Format("%.0f B", Bytes);
  // A value of 1024 or more passes through the loop at least once, which brings Unit from -1 to a
  // valid index. It stops at 5, the last unit, so larger values just grow in EiB.
  int Unit = -1;
  while (Bytes >= 1024 && Unit < 5) {
    Bytes /= 1024;
    ++Unit;
  }
  // 1023.96 KiB would print as 1024.0 KiB: go on to the next unit.
  if (Bytes >= 1023.95 && Unit < 5) {
    // 1023.96 KiB becomes 0.99996 MiB, which prints as 1.0 MiB.
    Bytes /= 1024;
    ++Unit;
  }
  return Rtl::Format("%.1f %s", Bytes, Units[Unit]);
}

// Hours are not folded into days: 90061 seconds read "25:01:01".
std::string Duration(std::int64_t Seconds) {
  // The remainder of a negative number is negative and would put minus signs inside the fields.
  if (Seconds < 0)
    Seconds = 0;
  return Rtl::Format("%lld:%02lld:%02lld",
                     static_cast<long long>(Seconds / 3600),
                     static_cast<long long>(Seconds / 60 % 60),
                     static_cast<long long>(Seconds % 60));
}

// Gathers the fields first, most important leftmost, and joins them afterwards, because the
// terminal line is cut to its width by whole fields.
std::string ProgressText(const TProgressFields &F, bool Log,
                         std::size_t Columns) {
  // Each field with its label in the log; the terminal line carries the
  // values alone.
  std::vector<std::string> Fields;
  const auto Field = [&](std::string Value, const char *Label) {
    if (Log)
      Value.append(Label);
    Fields.push_back(std::move(Value));
  };
  Field(BinaryBytes(static_cast<double>(F.Total)), " checked");
  // After StallSeconds without data the silence takes the place of the rate.
  if (F.Idle >= StallSeconds)
    Field(Rtl::Format("no data for %lld s", static_cast<long long>(F.Idle)),
          "");
  else
    Field(BinaryBytes(F.Rate).append("/s"), "");
  Field(Duration(F.Elapsed), " elapsed");
  if (F.Expected > 0) {
    // Capped, so that input beyond the expected length neither shows more than 100% nor wraps the
    // subtraction for the ETA.
    const std::uint64_t Done = std::min(F.Total, F.Expected);
    Field(
        Rtl::Format("%d%%", static_cast<int>(static_cast<double>(Done) * 100.0 /
                                             static_cast<double>(F.Expected))),
        "");
    std::string Eta = "ETA ";
    // A rate of zero cannot be divided by, and a stalled one predicts nothing. Adding 0.5 rounds
    // to the nearest second: 1100 bytes left at 300 per second are 3.67 s, shown as 0:00:04.
    if (F.Rate > 0 && F.Idle < StallSeconds)
      Eta.append(Duration(static_cast<std::int64_t>(
          static_cast<double>(F.Expected - Done) / F.Rate + 0.5)));
    else
      Eta.append("-:--:--");
    Field(Eta, "");
  }
  // Places is one counter with two meanings: errored bytes when ErroredBytes is set, damaged
  // places otherwise. Without Keep neither is shown.
  if (F.Keep && F.ErroredBytes)
    Field(Rtl::Format("%llu errored %s", U(F.Places),
                      F.Places == 1 ? "byte" : "bytes"),
          "");
  else if (F.Keep)
    Field(Rtl::Format("%llu damaged %s", U(F.Places),
                      F.Places == 1 ? "place" : "places"),
          "");
  if (F.Latency && F.Latency->Samples > 0)
    Field("p99 " + LatencyTime(F.Latency->P99), "");

  std::string Text = Log ? "Progress: " : "";
  for (const std::string &Value : Fields) {
    const std::size_t Before = Text.size();
    // 10 is the length of "Progress: ", so a longer text already holds a field and needs a
    // separator. Change the two together.
    if (Before > (Log ? 10u : 0u))
      Text.append(Log ? ", " : "  ");
    Text.append(Value);
    // Before was taken ahead of the separator, so both it and the field that did not fit go. Later
    // fields are dropped too, even if shorter. Columns of 0 means no limit.
    if (!Log && Columns > 0 && Text.size() > Columns) {
      Text.resize(Before);
      break;
    }
  }
  return Text;
}

// Most hints are fixed sentences. Every is a number of characters for Repeats but of milliseconds
// for LatencyTimer.
std::string HintText(const TFoundHint &Hint) {
  switch (Hint.Hint) {
  case THint::CrAdded:
    return "every damaged place is a CR added before an LF: the line turns "
           "LF into CR LF (onlcr); use raw mode";
  case THint::CrAsLf:
    return "every damaged place is a CR received as an LF: the line turns CR "
           "into LF (icrnl); use raw mode";
  case THint::LfAsCr:
    return "every damaged place is an LF received as a CR: the line turns LF "
           "into CR (inlcr); use raw mode";
  case THint::CrLost:
    return "every damaged place is a lost CR: the line drops CR (igncr); use "
           "raw mode";
  case THint::XonXoff:
    return "only XON and XOFF characters (0x11, 0x13) are missing: software "
           "flow control is on; turn it off, or use hardware flow control";
  case THint::SevenBits:
    return "every changed byte lost its top bit: the line carries 7 data bits "
           "(cs7, istrip or a parity setting); use 8 data bits";
  case THint::NeverInStep:
    return "the input never came in step with the master: a different seed, "
           "master or count, or a line at another speed";
  case THint::FirstBlock:
    return "every block differs from the first at the same place: the first "
           "block itself may be damaged; check with -seed or -master";
  case THint::Zeros:
    return "the damaged bytes read as zero: unwritten, trimmed or lost sectors";
  case THint::Ones:
    return "the damaged bytes read as 0xFF: erased flash, or pages never "
           "written";
  case THint::Repeats:
    return Rtl::Format("the input repeats every %llu characters, not every "
                       "%llu: check -count",
                       U(Hint.Every), U(Hint.Count));
  case THint::LatencyTimer:
    return Rtl::Format(
        "the bytes come back in steps of %llu ms: a USB serial adapter's "
        "latency timer (lower it: /sys/bus/usb-serial/devices/*/latency_timer "
        "on Linux, the port's Advanced settings on Windows)",
        U(Hint.Every));
  }
  return "";
}

namespace {
// How many places bear a mark, where not all do.
std::string HintShare(const TFoundHint &Hint) {
  return Rtl::Format("(%llu of %llu places): ", U(Hint.Places), U(Hint.Of));
}
} // namespace

// Gives "Hint (3 of 8 places): ..." for a partial hint and "Hint: ..." otherwise; HintShare brings
// its own colon.
std::string HintLine(const TFoundHint &Hint) {
  return (Hint.Partial() ? "Hint " + HintShare(Hint) : "Hint: ") +
         HintText(Hint);
}

std::string HintEventText(const TFoundHint &Hint) {
  return Hint.Partial() ? HintShare(Hint) + HintText(Hint) : HintText(Hint);
}

std::string SecondsText(const TSecondsFigures &F) {
  return Rtl::Format("Seconds: %llu checked, %llu error-free, %llu errored, "
                     "%llu severely errored, %llu unavailable",
                     U(F.Checked), U(F.ErrorFree), U(F.Errored), U(F.Severely),
                     U(F.Unavailable));
}

std::string StreamText(const TStreamFigures &F) {
  return Rtl::Format("Stream: %llu positions, %llu received, %llu lost, %llu "
                     "out of order, %llu duplicated",
                     U(F.Positions), U(F.Received), U(F.Lost), U(F.OutOfOrder),
                     U(F.Duplicated));
}

std::string Hex(std::string_view Bytes, std::string_view Between) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    if (I > 0)
      Text.append(Between);
    // A plain char may be signed, and a byte such as 0xff would then give a negative index into
    // Digits.
    const auto B = static_cast<unsigned char>(Bytes[I]);
    Text += Digits[B >> 4];
    Text += Digits[B & 15];
  }
  return Text;
}

namespace {
// Shared by both dump functions, so that expected and received cover the same stretch.
constexpr std::size_t DumpBytes = 16;
} // namespace

// Always 16 bytes, however few were received, since they are computed from the view and not taken
// from the input.
std::string ExpectedBytes(const TPlaceView &View) {
  std::string Bytes;
  for (std::size_t K = 0; K < DumpBytes; ++K)
    Bytes += static_cast<char>(View.StreamByte(K));
  return Bytes;
}

// The length is passed explicitly, so zero bytes in the input do not end the string early. A view
// that kept fewer than 16 bytes gives a shorter one.
std::string ReceivedBytes(const TPlaceView &View) {
  return std::string(reinterpret_cast<const char *>(View.Input),
                     std::min(View.Kept, DumpBytes));
}

std::string DumpExpectedText(std::string_view Bytes) {
  return "  expected: " + Hex(Bytes, " ");
}

std::string DumpReceivedText(std::string_view Bytes) {
  return "  received: " + Hex(Bytes, " ");
}

// The time is that of this call, so stamp a line when it is written.
std::string Stamped(std::string_view Line) {
  return Reports::LocalNow() + " " + std::string(Line);
}

} // namespace Seqchk
