// The live status of -progress: bytes checked, the rate, the time, the
// share done and the time left, and the damage so far.
#ifndef SEQCHK_SEQCHK_PROGRESS_H
#define SEQCHK_SEQCHK_PROGRESS_H

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace Seqchk {

// "512 B", "3.2 GiB": binary units with one decimal.
std::string BinaryBytes(double Bytes);
// "0:01:23".
std::string Duration(std::int64_t Seconds);

// What a status shows at one moment.
struct TProgressFields {
  std::uint64_t Total = 0;    // bytes checked
  double Rate = 0;            // bytes a second, lately
  std::int64_t Elapsed = 0;   // seconds
  std::uint64_t Expected = 0; // bytes in all; 0 when not known
  bool Keep = false;          // show the damaged places
  std::uint64_t Places = 0;
};

// The fields as a terminal's status line (Log false) or as a line of a
// log, which begins "Progress: ".
std::string ProgressText(const TProgressFields &Fields, bool Log);

class TProgress {
public:
  // On a terminal the status is one line, redrawn in place about twice a
  // second; elsewhere a whole line goes out every Interval seconds.
  TProgress(bool Terminal, int IntervalSeconds, std::uint64_t Expected,
            bool Keep);
  TProgress(const TProgress &) = delete;
  TProgress &operator=(const TProgress &) = delete;

  // The clock is read here, once a call: once a read request, and now and
  // then while a read waits.
  void Update(std::uint64_t Total, std::uint64_t Places);
  // Takes the status line off the terminal, if it shows.
  void Erase();
  // The run is over: the line is erased and never drawn again.
  void End();

private:
  void Draw(const std::string &Text);

  bool FTerminal;
  std::int64_t FInterval;
  std::uint64_t FExpected;
  bool FKeep;
  std::int64_t FStart;
  std::int64_t FNext;     // when the next line or redraw is due
  std::size_t FShown = 0; // characters of the status line on the screen
  bool FEnded = false;
  std::deque<std::pair<std::int64_t, std::uint64_t>> FSamples;
};

} // namespace Seqchk

#endif
