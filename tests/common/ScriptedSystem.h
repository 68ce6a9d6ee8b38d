// A whole run on paper: a clock that moves only when the program waits or
// sleeps, standard input that delivers scripted pieces at scripted times,
// an interruption at a chosen moment, and a terminal of a chosen width.
// Nothing sleeps, so timeouts and schedules are tested exactly.
#ifndef SEQCHK_TESTS_SCRIPTEDSYSTEM_H
#define SEQCHK_TESTS_SCRIPTEDSYSTEM_H

#include "FakeSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

class TScriptedSystem : public TFakeSystem {
public:
  static constexpr std::int64_t Ms = 1000000; // nanoseconds
  static constexpr std::int64_t Never =
      std::numeric_limits<std::int64_t>::max();

  // Bytes that arrive on standard input At nanoseconds after the start.
  void Arrive(std::int64_t At, std::string Bytes) {
    FScript.push_back({At, std::move(Bytes)});
  }
  // The writer closes its end At nanoseconds after the start (Never: it
  // stays open, and a read waits for ever).
  std::int64_t EndAt = 0;
  // The user interrupts the run at this moment.
  std::int64_t InterruptAt = Never;
  // Standard error is a terminal of this many columns (0: not a terminal).
  int Columns = 0;

  std::int64_t Now = 0;

  // The arguments are argv as the test gives them, on every system.
  std::vector<std::string> ProcessArguments(int Argc, char **Argv) override {
    return {Argv + 1, Argv + Argc};
  }
  std::int64_t MonotonicNanoseconds() override { return Now; }
  // The time of day moves with the clock, from 2026-12-24 08:30:01.123 UTC
  // on, in a place one hour ahead of UTC.
  static constexpr std::int64_t StartOfDay = 1798101001123;
  std::int64_t WallClockMilliseconds() override {
    return StartOfDay + Now / Ms;
  }
  std::int64_t LocalOffsetSeconds(std::int64_t) override { return 3600; }
  void SleepNanoseconds(std::int64_t Nanoseconds) override {
    if (Nanoseconds > 0)
      Now += Nanoseconds;
  }
  void CatchInterrupts() override {}
  bool Interrupted() override { return Now >= InterruptAt; }
  bool IsTerminal(Rtl::THandle Handle) override {
    return Columns > 0 && Handle == StdHandle(Rtl::TStdHandleId::Error);
  }
  int TerminalColumns(Rtl::THandle) override { return Columns; }

  Rtl::TWaitResult WaitForInput(Rtl::THandle, int TimeoutMs) override {
    const std::int64_t Ready = NextEvent();
    if (Ready <= Now + TimeoutMs * Ms) {
      Now = std::max(Now, Ready);
      return Rtl::TWaitResult::Ready;
    }
    Now += TimeoutMs * Ms;
    return Now >= InterruptAt ? Rtl::TWaitResult::Interrupted
                              : Rtl::TWaitResult::TimedOut;
  }

  Rtl::TIoResult ReadFile(Rtl::THandle Handle, void *Buffer,
                          std::size_t Count) override {
    if (Handle != StdHandle(Rtl::TStdHandleId::Input))
      return TFakeSystem::ReadFile(Handle, Buffer, Count);
    // A read blocks until the next piece or the end.
    Now = std::max(Now, NextEvent());
    if (FScript.empty())
      return {0, 0};
    std::string &Piece = FScript.front().Bytes;
    const std::size_t Give = std::min(Count, Piece.size());
    std::memcpy(Buffer, Piece.data(), Give);
    Piece.erase(0, Give);
    if (Piece.empty())
      FScript.pop_front();
    return {Give, 0};
  }

private:
  std::int64_t NextEvent() const {
    return FScript.empty() ? EndAt : FScript.front().At;
  }

  struct TPiece {
    std::int64_t At;
    std::string Bytes;
  };
  std::deque<TPiece> FScript;
};

#endif
