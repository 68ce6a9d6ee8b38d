// The seconds of a run as a link tester counts them (ITU-T G.821):
// error-free, errored, severely errored, unavailable. Fed with the check's
// samples and places; figures can be asked for at any time.
#ifndef SEQCHK_SEQCHK_REPORT_SECONDS_H
#define SEQCHK_SEQCHK_REPORT_SECONDS_H

#include "seqchk/check/Check.h"

#include <cstdint>
#include <deque>

namespace Seqchk {

struct TSecondsFigures {
  std::uint64_t Checked = 0; // every second of the run
  std::uint64_t ErrorFree = 0;
  std::uint64_t Errored = 0;  // in available time, severely errored included
  std::uint64_t Severely = 0; // in available time
  std::uint64_t Unavailable = 0;
};

class TSeconds {
public:
  // Unavailable time begins with this many severely errored seconds in a
  // row, and ends with this many that are not.
  static constexpr std::uint64_t Run = 10;

  // Second k of the run covers [Start + k s, Start + (k + 1) s).
  void Start(std::int64_t Now) noexcept;
  // Something was read.
  bool Read() const noexcept { return FTotal > 0; }

  void Sample(const TProgressSample &Sample);
  void Place(const TPlace &Place, const TPlaceView &View);
  // Without -keep: the first difference, found at the clock reading At.
  void Mismatch(std::int64_t At, std::uint32_t Bits);

  // The figures of the run up to Now, availability judged as of then.
  // InPlace: a place is still open, since PlaceSince.
  TSecondsFigures Figures(std::int64_t Now, bool InPlace = false,
                          std::int64_t PlaceSince = 0) const;

private:
  struct TSecond {
    std::uint64_t Bytes = 0;  // read in it
    std::uint64_t Weight = 0; // bits of damage counted in it
    bool Errored = false;
    bool Whole = false; // it lies wholly inside one place
  };
  // Where the availability stands, over the seconds decided so far.
  struct TState {
    TSecondsFigures Figures;
    bool Unavailable = false;
    std::uint64_t Pending = 0;        // the run that may change the state
    std::uint64_t PendingErrored = 0; // of it, errored (while unavailable)
    void Add(bool Errored, bool Severely) noexcept;
    TSecondsFigures Judged() const noexcept;
  };

  std::uint64_t Index(std::int64_t At) const noexcept;
  TSecond &At(std::uint64_t Index);
  void Touch(std::int64_t Began, std::int64_t Ended, std::uint64_t Weight);
  // Hands the seconds before Index over to the state: no place can touch
  // them any more.
  void Settle(std::uint64_t Index);

  bool FStarted = false;
  std::int64_t FStart = 0;
  std::uint64_t FTotal = 0;
  std::uint64_t FFirst = 0; // index of FOpen.front()
  std::deque<TSecond> FOpen;
  TState FState;
};

} // namespace Seqchk

#endif
