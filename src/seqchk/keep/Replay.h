// Feeding a tracker whose places give bytes back: what a place that has
// ended read past its end is fed again, in step, before the rest of what
// was fed, and a later place's bytes go in front again.
#ifndef SEQCHK_SEQCHK_KEEP_REPLAY_H
#define SEQCHK_SEQCHK_KEEP_REPLAY_H

#include <cstddef>
#include <vector>

namespace Seqchk {

// Step(Source, Left, Fresh) takes some of the Left bytes at Source (Fresh:
// the caller's own, not bytes given back) and returns how many it took;
// the tracker puts the bytes it gives back into Replay.
template <class TStep>
void FeedWithReplay(const unsigned char *Bytes, std::size_t Size,
                    std::vector<unsigned char> &Replay, TStep &&Step) {
  std::vector<unsigned char> Pending;
  std::size_t PendingAt = 0;
  for (;;) {
    const bool FromPending = PendingAt < Pending.size();
    const unsigned char *Source =
        FromPending ? Pending.data() + PendingAt : Bytes;
    const std::size_t Left = FromPending ? Pending.size() - PendingAt : Size;
    if (Left == 0)
      return;
    const std::size_t Used = Step(Source, Left, !FromPending);
    if (FromPending) {
      PendingAt += Used;
    } else {
      Bytes += Used;
      Size -= Used;
    }
    if (!Replay.empty()) {
      Replay.insert(Replay.end(),
                    Pending.begin() + static_cast<long>(PendingAt),
                    Pending.end());
      Pending.swap(Replay);
      Replay.clear();
      PendingAt = 0;
    }
  }
}

} // namespace Seqchk

#endif
