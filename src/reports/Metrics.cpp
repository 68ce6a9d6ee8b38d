/*
 * Turns metric samples into Prometheus text and puts that text in place of a file. Samples are
 * collected first, with plain numbers already turned into text and histograms kept as figures.
 * Exposition then writes one metric's header and sample lines, escaping label values and help on
 * the way. Replacing the file is a separate step that takes any finished text.
 */
#include "reports/Metrics.h"

#include "platform/Handle.h"
#include "platform/System.h"

#include <charconv>
#include <cmath>

namespace Reports {

namespace {
std::string_view TypeName(TMetricType Type) {
  switch (Type) {
  case TMetricType::Counter:
    return "counter";
  case TMetricType::Gauge:
    return "gauge";
  case TMetricType::Histogram:
    return "histogram";
  }
  return "untyped";
}

// Writes Common, then Own, then Last, as in {link="a",le="0.5"}, and nothing at all, not even
// braces, when there are none. Names are not compared, so the caller must keep them distinct
// across the three. Values are escaped here and must come in raw, or they would be escaped twice.
void AddLabels(std::string &Text, const TLabels &Common, const TLabels &Own,
               const TLabel *Last = nullptr) {
  if (Common.empty() && Own.empty() && !Last)
    return;
  Text += '{';
  bool First = true;
  const auto Add = [&](const TLabel &Label) {
    if (!First)
      Text += ',';
    First = false;
    Text.append(Label.Name).append("=\"");
    Text.append(MetricLabelValue(Label.Value)).append("\"");
  };
  for (const TLabel &Label : Common)
    Add(Label);
  for (const TLabel &Label : Own)
    Add(Label);
  if (Last)
    Add(*Last);
  Text += '}';
}

// A bucket's bound as the exporters of Prometheus's own libraries write
// it: in plain decimals from 1e-4 on (0.0001, not 1e-04), so that the
// same bucket has the same label from every program on a dashboard.
std::string BoundText(double Bound) {
  const double Size = std::fabs(Bound);
  // Zero, tiny, huge and non-finite bounds take the shortest form instead: 0 gives 0 and 0.00001
  // gives 1e-05. The upper limit also keeps the fixed form to 21 digits before the point, so it
  // fits the buffer and the result of to_chars needs no check.
  if (!std::isfinite(Bound) || Size < 1e-4 || Size >= 1e21)
    return MetricNumber(Bound);
  char Buffer[64];
  const auto Done = std::to_chars(Buffer, Buffer + sizeof Buffer, Bound,
                                  std::chars_format::fixed);
  return std::string(Buffer, Done.ptr);
}

void AddSample(std::string &Text, std::string_view Name, const TLabels &Common,
               const TLabels &Own, std::string_view Value,
               const TLabel *Last = nullptr) {
  Text.append(Name);
  AddLabels(Text, Common, Own, Last);
  Text.append(" ").append(Value).append("\n");
}
} // namespace

// Works character by character into a new string, so a backslash added by one escape is never
// escaped again.
std::string MetricLabelValue(std::string_view Text) {
  std::string Out;
  for (const char C : Text)
    if (C == '\\')
      Out += "\\\\";
    else if (C == '"')
      Out += "\\\"";
    else if (C == '\n')
      Out += "\\n";
    else
      Out += C;
  return Out;
}

// Double quotes stay as they are, since help text is not quoted in the format.
std::string MetricHelpText(std::string_view Text) {
  std::string Out;
  for (const char C : Text)
    if (C == '\\')
      Out += "\\\\";
    else if (C == '\n')
      Out += "\\n";
    else
      Out += C;
  return Out;
}

// Kept apart from the double overload because a double can't hold every whole number above 2^53.
std::string MetricNumber(std::uint64_t Value) { return std::to_string(Value); }

std::string MetricNumber(double Value) {
  if (std::isnan(Value))
    return "NaN";
  if (std::isinf(Value))
    return Value > 0 ? "+Inf" : "-Inf";
  // The shortest form of a double takes at most 24 characters, so the buffer can't run out.
  char Buffer[64];
  const auto Done = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Done.ptr);
}

void TMetricSamples::Add(TLabels Labels, std::uint64_t Value) {
  FAll.push_back({std::move(Labels), MetricNumber(Value), {}});
}

void TMetricSamples::Add(TLabels Labels, double Value) {
  FAll.push_back({std::move(Labels), MetricNumber(Value), {}});
}

// The text value stays empty; Exposition reads the histogram's own figures instead.
void TMetricSamples::Add(TLabels Labels, THistogram Value) {
  FAll.push_back({std::move(Labels), "", std::move(Value)});
}

std::string Exposition(std::string_view Name, TMetricType Type,
                       std::string_view Help, const TMetricSamples &Samples,
                       const TLabels &Common) {
  // Without samples even the HELP and TYPE lines are left out, so the metric doesn't appear at
  // all.
  if (Samples.All().empty())
    return "";
  std::string Text;
  Text.append("# HELP ").append(Name).append(" ");
  Text.append(MetricHelpText(Help)).append("\n");
  Text.append("# TYPE ").append(Name).append(" ");
  Text.append(TypeName(Type)).append("\n");
  const std::string Base = std::string(Name);
  for (const TMetricSamples::TSample &Sample : Samples.All()) {
    // Type alone decides which field of a sample is read, so samples must have been added with the
    // overload that fits it.
    if (Type != TMetricType::Histogram) {
      AddSample(Text, Name, Common, Sample.Labels, Sample.Value);
      continue;
    }
    // The buckets count up to each bound, the last (+Inf) all of them.
    const THistogram &H = Sample.Histogram;
    // Counts are written as they stand, so they must already be cumulative. Buckets (0.1, 3) and
    // (1, 5) with Count 7 give le="0.1" 3, le="1" 5 and le="+Inf" 7, then _sum, and _count 7
    // again.
    for (const auto &[Bound, Count] : H.Buckets) {
      const TLabel Le{"le", BoundText(Bound)};
      AddSample(Text, Base + "_bucket", Common, Sample.Labels,
                MetricNumber(Count), &Le);
    }
    const TLabel Inf{"le", "+Inf"};
    AddSample(Text, Base + "_bucket", Common, Sample.Labels,
              MetricNumber(H.Count), &Inf);
    AddSample(Text, Base + "_sum", Common, Sample.Labels, MetricNumber(H.Sum));
    AddSample(Text, Base + "_count", Common, Sample.Labels,
              MetricNumber(H.Count));
  }
  return Text;
}

// Compares against ASCII ranges, so the locale has no say and bytes of a non-ASCII letter are
// refused.
bool ValidLinkName(std::string_view Name) noexcept {
  if (Name.empty() || Name.size() > 64)
    return false;
  for (const char C : Name) {
    const bool Letter = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    const bool Digit = C >= '0' && C <= '9';
    if (!Letter && !Digit && C != '_' && C != '-' && C != '.' && C != ':' &&
        C != '/')
      return false;
  }
  return true;
}

std::int32_t TMetricsFile::Replace(std::string_view Text) const {
  Rtl::TSystem &Sys = Rtl::System();
  const std::string Temporary = FName + ".tmp";
  std::int32_t Error = 0;
  {
    const Rtl::TOpenResult Opened = Sys.CreateOutputFile(Temporary);
    // Nothing has been created yet, so there is nothing to remove and FName is untouched.
    if (Opened.Handle == Rtl::InvalidHandle)
      return Opened.Error;
    const Rtl::TOwnedHandle File(Opened.Handle);
    Error = Sys.WriteFile(File.Get(), Text.data(), Text.size()).Error;
  }
  if (Error == 0)
    Error = Sys.RenameFile(Temporary, FName);
  // Reached after a failed write or a failed rename; Error keeps that first failure, whatever the
  // removal does.
  if (Error != 0)
    Sys.RemoveFile(Temporary);
  return Error;
}

} // namespace Reports
