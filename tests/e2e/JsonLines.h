// Reads what a run wrote as JSON Lines, strictly: every line one RFC 8259
// object ending in LF alone, the first a start event, the last an end
// event. The native builds put each line through nlohmann/json's strict
// parser; a cross-built suite checks the shape by hand.
#ifndef SEQCHK_TESTS_JSONLINES_H
#define SEQCHK_TESTS_JSONLINES_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef SEQCHK_STRICT_JSON
#include <nlohmann/json.hpp>
#endif

struct TJsonLines {
  std::vector<std::string> Events; // the "event" of each line, in order
  std::string Outcome;             // the end event's
  long long ExitStatus = -1;       // the end event's
  std::vector<std::string> Lines;
};

// The text value of Key in the one-line object Line (the hand check).
inline std::string TextField(const std::string &Line, const std::string &Key) {
  const std::string Open = "\"" + Key + "\":\"";
  const std::size_t At = Line.find(Open);
  if (At == std::string::npos)
    return "";
  const std::size_t From = At + Open.size();
  return Line.substr(From, Line.find('"', From) - From);
}

inline TJsonLines ReadJsonLines(const std::string &Text) {
  TJsonLines R;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t End = Text.find('\n', At);
    EXPECT_NE(End, std::string::npos) << "a line without its LF";
    if (End == std::string::npos)
      break;
    const std::string Line = Text.substr(At, End - At);
    At = End + 1;
    R.Lines.push_back(Line);
    EXPECT_EQ(Line.find('\r'), std::string::npos) << Line;
#ifdef SEQCHK_STRICT_JSON
    nlohmann::json Event;
    try {
      Event = nlohmann::json::parse(Line);
    } catch (const nlohmann::json::exception &E) {
      ADD_FAILURE() << E.what() << ": " << Line;
      continue;
    }
    EXPECT_TRUE(Event.is_object()) << Line;
    EXPECT_TRUE(Event["event"].is_string()) << Line;
    // Numbers are finite (the parser takes no NaN), integers exact.
    for (const auto &Item : Event.items()) {
      if (Item.value().is_number_float()) {
        EXPECT_TRUE(std::isfinite(Item.value().get<double>())) << Line;
      }
    }
    R.Events.push_back(Event["event"].get<std::string>());
    if (R.Events.back() == "end") {
      R.Outcome = Event["outcome"].get<std::string>();
      R.ExitStatus = Event["exit_status"].get<long long>();
      EXPECT_TRUE(Event["message"].is_string());
      EXPECT_TRUE(Event["time"].is_string());
    }
#else
    EXPECT_EQ(Line.rfind("{\"event\":\"", 0), 0u) << Line;
    EXPECT_EQ(Line.back(), '}') << Line;
    for (const char *Bad : {"nan", "inf", "NaN", "Infinity"})
      EXPECT_EQ(Line.find(std::string(":") + Bad), std::string::npos) << Line;
    R.Events.push_back(TextField(Line, "event"));
    if (R.Events.back() == "end") {
      R.Outcome = TextField(Line, "outcome");
      const std::size_t S = Line.find("\"exit_status\":");
      if (S != std::string::npos)
        R.ExitStatus = std::stoll(Line.substr(S + 14));
    }
#endif
  }
  EXPECT_FALSE(R.Events.empty());
  if (!R.Events.empty()) {
    EXPECT_EQ(R.Events.front(), "start");
    EXPECT_EQ(R.Events.back(), "end");
  }
  return R;
}

#endif
