// The stream the input should be, from any position: the one thing the
// check, the tracker, the views of damaged places and the reading threads
// know of what was sent. A repeated master and the stream of numbered
// blocks are two such streams.
#ifndef SEQCHK_MASTERS_EXPECTEDSTREAM_H
#define SEQCHK_MASTERS_EXPECTEDSTREAM_H

#include <cstddef>
#include <cstdint>

namespace Masters {

class TExpectedStream {
public:
  virtual ~TExpectedStream() = default;
  // How many of the Size bytes at Bytes equal the stream from Position on.
  virtual std::size_t Match(const unsigned char *Bytes, std::size_t Size,
                            std::uint64_t Position) const noexcept = 0;
  // Size bytes of the stream from Position on.
  virtual void Fill(std::uint64_t Position, unsigned char *Out,
                    std::size_t Size) const noexcept = 0;
  // The byte at Position.
  virtual unsigned char Byte(std::uint64_t Position) const noexcept = 0;
  // The Size bytes from Position on where the stream holds them in memory
  // as they are (a master does), so that they need not be copied; else
  // null, and Fill makes them.
  virtual const unsigned char *InPlace(std::uint64_t /*Position*/,
                                       std::size_t /*Size*/) const noexcept {
    return nullptr;
  }
};

} // namespace Masters

#endif
