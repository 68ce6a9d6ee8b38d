// A strict reader of the Prometheus text exposition format (0.0.4), for
// the tests: it takes only what the format allows and what a file of the
// programs must have (HELP and TYPE before each metric's samples, no
// timestamps, no other comments, a line feed after every line), and tells
// the first thing wrong.
#ifndef SEQCHK_TESTS_EXPOSITION_H
#define SEQCHK_TESTS_EXPOSITION_H

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// ParseExposition walks the text once, line by line, and gathers samples under the families they
// belong to; a second pass over the finished families checks what only a whole histogram can show.
// A HELP line followed by the TYPE line of the same name opens a family, and samples attach to the
// last family opened, so the order of lines drives the state. The first fault stops the work with
// Error set and Families holding what was read until then. A caller therefore looks at Error
// before it trusts what Family and Value find.
struct TParsedSample {
  std::string Name; // with _bucket, _sum or _count for a histogram
  std::map<std::string, std::string> Labels;
  double Value = 0;
};

struct TParsedFamily {
  std::string Name;
  std::string Help; // unescaped
  std::string Type;
  std::vector<TParsedSample> Samples;
};

struct TParsedExposition {
  std::string Error; // empty: the text is valid
  std::vector<TParsedFamily> Families;

  // The pointer leads into Families, so it holds only while this object lives and the vector is
  // left unchanged.
  const TParsedFamily *Family(const std::string &Name) const {
    for (const TParsedFamily &F : Families)
      if (F.Name == Name)
        return &F;
    return nullptr;
  }
  // The value of the one sample of Name whose labels include Wanted.
  std::optional<double>
  Value(const std::string &Name,
        const std::map<std::string, std::string> &Wanted = {}) const {
    // An empty result means either no match or several; a test that must tell them apart has to
    // look through Samples itself. With Wanted empty, each sample called Name matches.
    std::optional<double> Found;
    for (const TParsedFamily &F : Families)
      for (const TParsedSample &S : F.Samples) {
        if (S.Name != Name)
          continue;
        bool Match = true;
        for (const auto &[Key, Want] : Wanted) {
          const auto It = S.Labels.find(Key);
          Match = Match && It != S.Labels.end() && It->second == Want;
        }
        if (Match) {
          if (Found)
            return std::nullopt; // more than one
          Found = S.Value;
        }
      }
    return Found;
  }
};

namespace ExpositionDetail {
inline bool NameStart(char C, bool Colon) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_' ||
         (Colon && C == ':');
}
inline bool NameChar(char C, bool Colon) {
  return NameStart(C, Colon) || (C >= '0' && C <= '9');
}
// A metric name (Colon) or a label name at At; empty when none.
inline std::string TakeName(const std::string &Line, std::size_t &At,
                            bool Colon) {
  // At moves past the name only when one is found, and never past the end of the line, so callers
  // can go on from it directly.
  const std::size_t From = At;
  if (At >= Line.size() || !NameStart(Line[At], Colon))
    return "";
  while (At < Line.size() && NameChar(Line[At], Colon))
    ++At;
  return Line.substr(From, At - From);
}
inline bool ParseValue(const std::string &Text, double &Value) {
  if (Text == "NaN") {
    Value = std::nan("");
    return true;
  }
  if (Text == "+Inf" || Text == "-Inf") {
    Value = Text[0] == '+' ? HUGE_VAL : -HUGE_VAL;
    return true;
  }
  // The character filter keeps out forms strtod would accept by itself, such as hexadecimal, "inf"
  // or leading blanks. It lets "1-2" through, but strtod stops at the minus sign and the End check
  // below refuses it.
  if (Text.empty() ||
      Text.find_first_not_of("0123456789+-.eE") != std::string::npos)
    return false;
  // strtod sets errno on a range error but never clears it, so an old value would make a good
  // number fail. "1e999" overflows and is refused this way.
  errno = 0;
  char *End = nullptr;
  Value = std::strtod(Text.c_str(), &End);
  return End == Text.c_str() + Text.size() && errno == 0;
}
// The family a sample name belongs to, given the families' types.
inline std::string FamilyOf(const std::string &Sample,
                            const std::map<std::string, std::string> &Types) {
  for (const char *Suffix : {"_bucket", "_sum", "_count"}) {
    const std::string S = Suffix;
    // The strict comparison keeps Base from being empty. The suffix is cut only if Base is a known
    // histogram: lat_count becomes lat when lat is one, while a counter named jobs_count keeps its
    // full name.
    if (Sample.size() > S.size() &&
        Sample.compare(Sample.size() - S.size(), S.size(), S) == 0) {
      const std::string Base = Sample.substr(0, Sample.size() - S.size());
      const auto It = Types.find(Base);
      if (It != Types.end() && It->second == "histogram")
        return Base;
    }
  }
  return Sample;
}
} // namespace ExpositionDetail

inline TParsedExposition ParseExposition(const std::string &Text) {
  using namespace ExpositionDetail;
  TParsedExposition Out;
  std::map<std::string, std::string> Types;
  std::set<std::string> Done; // families whose samples are behind us
  std::set<std::string> Series;
  // Returns a copy of Out as it stands, so each check can end the parse with one return. Line
  // number 0 marks faults that belong to no single line.
  const auto Fail = [&](std::size_t LineNo, const std::string &Why) {
    Out.Error = "line " + std::to_string(LineNo) + ": " + Why;
    return Out;
  };
  if (Text.empty())
    return Fail(0, "empty");
  if (Text.back() != '\n')
    return Fail(0, "no line feed at the end");
  std::size_t At = 0;
  std::size_t LineNo = 0;
  std::string Help;
  bool HaveHelp = false;
  std::string HelpName;
  while (At < Text.size()) {
    ++LineNo;
    // Always finds a line feed, because the text was checked to end with one; End - At is thus a
    // true length.
    const std::size_t End = Text.find('\n', At);
    const std::string Line = Text.substr(At, End - At);
    At = End + 1;
    if (Line.find('\r') != std::string::npos)
      return Fail(LineNo, "carriage return");
    if (Line.empty())
      return Fail(LineNo, "empty line");
    if (Line[0] == '#') {
      std::size_t P = 0;
      const bool IsHelp = Line.rfind("# HELP ", 0) == 0;
      const bool IsType = Line.rfind("# TYPE ", 0) == 0;
      if (!IsHelp && !IsType)
        return Fail(LineNo, "a comment other than HELP or TYPE");
      // Both prefixes, "# HELP " and "# TYPE ", are seven characters long, so the name starts at
      // index 7.
      P = 7;
      const std::string Name = TakeName(Line, P, true);
      if (Name.empty() || P >= Line.size() || Line[P] != ' ')
        return Fail(LineNo, "bad metric name");
      ++P;
      // Types gets its entry only at the TYPE line, so the TYPE that follows a family's own HELP
      // still passes here.
      if (Done.count(Name) || Types.count(Name))
        return Fail(LineNo, "a second HELP or TYPE for " + Name);
      if (IsHelp) {
        if (HaveHelp)
          return Fail(LineNo, "HELP without TYPE before it");
        std::string Unescaped;
        for (; P < Line.size(); ++P) {
          if (Line[P] != '\\') {
            Unescaped += Line[P];
            continue;
          }
          // Steps onto the character after the backslash; the loop's own increment then passes it.
          // HELP knows only two escapes, while label values below also allow an escaped quote.
          if (++P >= Line.size() || (Line[P] != '\\' && Line[P] != 'n'))
            return Fail(LineNo, "bad escape in HELP");
          Unescaped += Line[P] == 'n' ? '\n' : '\\';
        }
        Help = Unescaped;
        HaveHelp = true;
        HelpName = Name;
        continue;
      }
      const std::string Type = Line.substr(P);
      if (Type != "counter" && Type != "gauge" && Type != "histogram" &&
          Type != "summary" && Type != "untyped")
        return Fail(LineNo, "bad type " + Type);
      if (!HaveHelp || HelpName != Name)
        return Fail(LineNo, "TYPE without its HELP before it");
      if (!Out.Families.empty())
        Done.insert(Out.Families.back().Name);
      Types[Name] = Type;
      Out.Families.push_back({Name, Help, Type, {}});
      HaveHelp = false;
      continue;
    }
    if (HaveHelp)
      return Fail(LineNo, "HELP without TYPE");
    std::size_t P = 0;
    TParsedSample Sample;
    Sample.Name = TakeName(Line, P, true);
    if (Sample.Name.empty())
      return Fail(LineNo, "bad sample name");
    // The test for no families must come first, since back() on an empty vector is undefined.
    // Comparing with the last family alone also refuses samples that return to an earlier one.
    if (Out.Families.empty() ||
        FamilyOf(Sample.Name, Types) != Out.Families.back().Name)
      return Fail(LineNo, "sample outside its family: " + Sample.Name);
    if (P < Line.size() && Line[P] == '{') {
      ++P;
      // Each round needs a name, so empty braces and a comma before the closing brace are both
      // refused.
      while (true) {
        const std::string Key = TakeName(Line, P, false);
        if (Key.empty())
          return Fail(LineNo, "bad label name");
        if (Line.compare(P, 2, "=\"") != 0)
          return Fail(LineNo, "label without =\"");
        P += 2;
        std::string Value;
        for (;; ++P) {
          if (P >= Line.size())
            return Fail(LineNo, "label value not closed");
          if (Line[P] == '"')
            break;
          if (Line[P] != '\\') {
            Value += Line[P];
            continue;
          }
          ++P;
          if (P >= Line.size() ||
              (Line[P] != '\\' && Line[P] != '"' && Line[P] != 'n'))
            return Fail(LineNo, "bad escape in a label value");
          Value += Line[P] == 'n' ? '\n' : Line[P];
        }
        ++P;
        if (!Sample.Labels.emplace(Key, Value).second)
          return Fail(LineNo, "label given twice: " + Key);
        if (P < Line.size() && Line[P] == ',') {
          ++P;
          continue;
        }
        if (P < Line.size() && Line[P] == '}') {
          ++P;
          break;
        }
        return Fail(LineNo, "labels not closed");
      }
    }
    if (P >= Line.size() || Line[P] != ' ')
      return Fail(LineNo, "no blank before the value");
    const std::string ValueText = Line.substr(P + 1);
    if (ValueText.find(' ') != std::string::npos)
      return Fail(LineNo, "a timestamp or more after the value");
    if (!ParseValue(ValueText, Sample.Value))
      return Fail(LineNo, "bad value " + ValueText);
    // Labels come from a sorted map, so the same labels written in another order give the same key
    // and count as a duplicate.
    std::string Key = Sample.Name;
    for (const auto &[K, V] : Sample.Labels)
      Key += "\x01" + K + "\x02" + V;
    if (!Series.insert(Key).second)
      return Fail(LineNo, "the same series twice");
    Out.Families.back().Samples.push_back(std::move(Sample));
  }
  if (HaveHelp)
    return Fail(LineNo, "HELP without TYPE at the end");
  // A histogram's buckets rise with their bounds, end with +Inf, and that
  // one is the count.
  for (const TParsedFamily &F : Out.Families) {
    if (F.Type != "histogram")
      continue;
    // Keyed by the labels without le, so each label set of a family is checked as a histogram of
    // its own.
    std::map<std::map<std::string, std::string>,
             std::vector<std::pair<double, double>>>
        Buckets;
    std::map<std::map<std::string, std::string>, double> Counts;
    for (const TParsedSample &S : F.Samples) {
      auto Labels = S.Labels;
      if (S.Name == F.Name + "_bucket") {
        const auto Le = Labels.find("le");
        double Bound = 0;
        if (Le == Labels.end() || !ParseValue(Le->second, Bound))
          return Fail(0, "bucket without a bound in " + F.Name);
        Labels.erase("le");
        Buckets[Labels].emplace_back(Bound, S.Value);
      } else if (S.Name == F.Name + "_count") {
        Counts[Labels] = S.Value;
      } else if (S.Name != F.Name + "_sum") {
        return Fail(0, "a plain sample in histogram " + F.Name);
      }
    }
    for (const auto &[Labels, List] : Buckets) {
      // Bounds must rise strictly, and the negated comparison also refuses NaN. Counts may stay
      // equal: bounds 0.1, 1, +Inf with counts 2, 5, 5 pass, while 2, 5, 4 fail.
      for (std::size_t I = 1; I < List.size(); ++I)
        if (!(List[I].first > List[I - 1].first) ||
            List[I].second < List[I - 1].second)
          return Fail(0, "buckets out of order in " + F.Name);
      if (List.empty() || !std::isinf(List.back().first))
        return Fail(0, "no +Inf bucket in " + F.Name);
      // Looked up by the same label set, so a missing count sample fails just as a different
      // number does.
      const auto Count = Counts.find(Labels);
      if (Count == Counts.end() || Count->second != List.back().second)
        return Fail(0, "the +Inf bucket is not the count in " + F.Name);
    }
  }
  return Out;
}

#endif
