// Metrics for Prometheus: the text exposition format (version 0.0.4) that
// node_exporter's textfile collector reads, a metric set as a table of
// rows, and the file replaced whole at every write, so that a scrape never
// sees half of it. Both programs write their metrics this way.
#ifndef SEQCHK_REPORTS_METRICS_H
#define SEQCHK_REPORTS_METRICS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Reports {

enum class TMetricType { Counter, Gauge, Histogram };

struct TLabel {
  std::string Name;
  std::string Value;
};
using TLabels = std::vector<TLabel>;

// A histogram's figures: for each upper bound, in rising order, how many
// observations were at most that (the +Inf bucket is Count), their sum,
// and their count.
struct THistogram {
  std::vector<std::pair<double, std::uint64_t>> Buckets;
  double Sum = 0;
  std::uint64_t Count = 0;
};

// A label's value as the format carries it: backslash, double quote and
// line feed escaped.
std::string MetricLabelValue(std::string_view Text);
// A HELP text as the format carries it: backslash and line feed escaped.
std::string MetricHelpText(std::string_view Text);
// A sample's value: a whole number exactly, any other the shortest text
// that reads back as the same double; NaN and the infinities as the format
// spells them.
std::string MetricNumber(std::uint64_t Value);
std::string MetricNumber(double Value);

// The samples one metric has at one write.
class TMetricSamples {
public:
  void Add(TLabels Labels, std::uint64_t Value);
  void Add(TLabels Labels, double Value);
  void Add(TLabels Labels, THistogram Value);

  struct TSample {
    TLabels Labels;
    std::string Value; // as MetricNumber has it; empty for a histogram
    THistogram Histogram;
  };
  const std::vector<TSample> &All() const noexcept { return FAll; }

private:
  std::vector<TSample> FAll;
};

// One row of a program's metric set: the name (units in it, counters
// ending in _total), the type, the help, and where its samples come from:
// Samples adds none when the run has no such figure, and the metric is
// then left out.
template <class TFigures> struct TMetricRow {
  std::string_view Name;
  TMetricType Type = TMetricType::Gauge;
  std::string_view Help;
  void (*Samples)(const TFigures &Figures, TMetricSamples &Out);
};

// The whole exposition: HELP, TYPE and the samples of each metric that has
// any, in the table's order, each sample with the Common labels first.
// Every line ends with a line feed, as the format requires.
std::string Exposition(std::string_view Name, TMetricType Type,
                       std::string_view Help, const TMetricSamples &Samples,
                       const TLabels &Common);

template <class TFigures>
std::string Exposition(std::span<const TMetricRow<TFigures>> Rows,
                       const TFigures &Figures, const TLabels &Common) {
  std::string Text;
  for (const TMetricRow<TFigures> &Row : Rows) {
    TMetricSamples Samples;
    Row.Samples(Figures, Samples);
    Text += Exposition(Row.Name, Row.Type, Row.Help, Samples, Common);
  }
  return Text;
}

// A link's name as -name takes it: 1 to 64 letters, digits and _ - . : /.
bool ValidLinkName(std::string_view Name) noexcept;

// The metrics' file: each write goes to NAME.tmp in the same folder, which
// is then renamed over NAME.
class TMetricsFile {
public:
  explicit TMetricsFile(std::string Name) : FName(std::move(Name)) {}
  const std::string &Name() const noexcept { return FName; }
  // Replaces the file with Text: 0, or the system's error code (the
  // temporary file is then removed).
  std::int32_t Replace(std::string_view Text) const;

private:
  std::string FName;
};

} // namespace Reports

#endif
