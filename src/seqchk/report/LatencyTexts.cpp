// The lines of -latency: its times, and its figures.
#include "seqchk/report/ReportTexts.h"

#include "platform/Text.h"

namespace Seqchk {

namespace {
// std::uint64_t is unsigned long on some platforms, while %llu needs exactly unsigned long long.
unsigned long long U(std::uint64_t N) { return N; }
} // namespace

std::string NoSamplesText() { return "no samples"; }

std::string LatencyTime(std::uint64_t Nanoseconds) {
  if (Nanoseconds == 0)
    return "0 us";
  // Three significant digits in the first unit where they stay below
  // 1000 once rounded.
  const struct {
    double Size;
    const char *Name;
  } Units[] = {{1e3, "us"}, {1e6, "ms"}, {1e9, "s"}};
  for (const auto &Unit : Units) {
    const double Value = static_cast<double>(Nanoseconds) / Unit.Size;
    // The bounds sit where rounding would add a digit: 9.996 goes to one decimal as 10.0, since
    // two would give 10.00.
    const int Decimals = Value < 0.9995  ? 3
                         : Value < 9.995 ? 2
                         : Value < 99.95 ? 1
                                         : 0;
    // A value that would round to 1000 moves on: 999600 ns is 999.6 us, so it becomes 0.9996 ms
    // and prints as "1.00 ms". Seconds accept whatever is left, however large, so the loop returns
    // by its last unit.
    if (Value < 999.5 || Unit.Size == 1e9)
      return Rtl::Format("%.*f %s", Decimals, Value, Unit.Name);
  }
  return "";
}

std::string LatencyText(const TLatencyFigures &F) {
  std::string Text = F.RoundTrip ? "Round trip: " : "Delay variation: ";
  if (F.Samples == 0)
    return Text + NoSamplesText();
  Text += Rtl::Format("%llu %s, ", U(F.Samples),
                      F.Samples == 1 ? "sample" : "samples");
  if (F.RoundTrip)
    Text += "min " + LatencyTime(F.Min) + ", ";
  return Text + "p50 " + LatencyTime(F.P50) + ", p90 " + LatencyTime(F.P90) +
         ", p99 " + LatencyTime(F.P99) + ", p99.9 " + LatencyTime(F.P999) +
         ", max " + LatencyTime(F.Max);
}

} // namespace Seqchk
