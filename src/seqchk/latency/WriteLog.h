// When each stretch of the stream sent under -send left: the sending
// thread notes every write, and the check asks when the write that
// carried a byte returned. A ring of the latest writes keeps the memory
// the same however long the run.
#ifndef SEQCHK_SEQCHK_LATENCY_WRITELOG_H
#define SEQCHK_SEQCHK_LATENCY_WRITELOG_H

#include "sending/Send.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Seqchk {

class TWriteLog final : public Sending::TWriteNotes {
public:
  // Room for the latest Capacity writes.
  explicit TWriteLog(std::size_t Capacity = 16384);

  void Wrote(std::uint64_t Sent, std::int64_t Now) override;

  enum class TFound {
    Yes,    // At is when the write that carried the byte was made
    NotYet, // no write has carried it yet (or its note is on its way)
    Lost    // its write has left the ring
  };
  // When the earliest write that had reached stream position Position
  // (sent more than Position bytes in all) was made.
  TFound SentAt(std::uint64_t Position, std::int64_t &At) const;
  // The writes noted so far.
  std::uint64_t Writes() const;

private:
  struct TEntry {
    std::uint64_t Sent;
    std::int64_t At;
  };
  mutable std::mutex FLock;
  std::vector<TEntry> FRing;
  std::size_t FFirst = 0; // the oldest entry
  std::size_t FCount = 0;
  std::uint64_t FGone = 0; // Sent of the latest entry that left the ring
  std::uint64_t FWrites = 0;
};

} // namespace Seqchk

#endif
