// The seconds of a run as a link tester counts them (ITU-T G.821):
// error-free, errored, severely errored, unavailable. Fed with the check's
// samples and places; figures can be asked for at any time. The seconds
// begin with the one in which the first byte arrived.
#ifndef SEQCHK_SEQCHK_REPORT_SECONDS_H
#define SEQCHK_SEQCHK_REPORT_SECONDS_H

#include "seqchk/contract/Check.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace Seqchk {

struct TSecondsFigures {
  std::uint64_t Checked = 0; // every second from the first byte on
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

  // Sending: the run writes the stream it reads back, so a second in
  // which nothing came back lost the stream, whatever follows.
  explicit TSeconds(bool Sending = false) noexcept : FSending(Sending) {}

  // Second k covers [Start + k s, Start + (k + 1) s); those before the
  // first byte are not counted.
  void Start(std::int64_t Now) noexcept;
  // Something was read.
  bool Read() const noexcept { return FTotal > 0; }

  void Sample(const TProgressSample &Sample);
  void Place(const TPlace &Place, const TPlaceView &View);
  // Without -keep: the first difference, found at the clock reading At.
  void Mismatch(std::int64_t At, std::uint32_t Bits);
  // A PRBS was not locked from the clock reading Began to Ended: each
  // second that touches is severely errored.
  void Unlocked(std::int64_t Began, std::int64_t Ended);

  // The figures of the run up to Now, availability judged as of then. A
  // silence not judged yet (still going on, or ended by a place still
  // open) counts as a pause, but for a run that sends.
  // InPlace: a place is still open, since PlaceSince.
  TSecondsFigures Figures(std::int64_t Now, bool InPlace = false,
                          std::int64_t PlaceSince = 0) const;

private:
  struct TSecond {
    std::uint64_t Bytes = 0;  // read in it
    std::uint64_t Weight = 0; // bits of damage counted in it
    bool Errored = false;
    bool Whole = false; // it lies wholly inside one place
    bool Lost = false;  // nothing came in it, and the stream went on
  };
  // Seconds [From, To) in which nothing came, ended by the read at At that
  // brought the input's bytes up to offset End: whether the stream went on
  // meanwhile is known once the check has been through those bytes.
  struct TSilence {
    std::uint64_t From = 0, To = 0;
    std::uint64_t End = 0;
    std::int64_t At = 0;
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
  // Nothing came in S while the stream went on, or while the run sent.
  bool LostStream(const TSecond &S) const noexcept;
  // Whether S is errored, and severely, as far as is known.
  bool Errored(const TSecond &S) const noexcept;
  bool Severely(const TSecond &S) const noexcept;
  TSecond &At(std::uint64_t Index);
  void Touch(std::int64_t Began, std::int64_t Ended, std::uint64_t Weight);
  // Hands the seconds before Index over to the state: no place can touch
  // them any more.
  void Settle(std::uint64_t Index);

  bool FStarted = false;
  std::int64_t FStart = 0;
  bool FSending;
  std::uint64_t FTotal = 0;
  std::uint64_t FBegin = 0; // the second of the first byte
  std::uint64_t FLast = 0;  // the latest second in which bytes came
  std::uint64_t FFirst = 0; // index of FOpen.front()
  std::deque<TSecond> FOpen;
  std::optional<TSilence> FSilence; // the one not judged yet
  TState FState;
};

} // namespace Seqchk

#endif
