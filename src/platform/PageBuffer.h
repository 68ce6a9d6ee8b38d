// Large buffers that cost nothing until they are used.
#ifndef SEQCHK_PLATFORM_PAGEBUFFER_H
#define SEQCHK_PLATFORM_PAGEBUFFER_H

#include <cstddef>
#include <memory>

namespace Rtl {

// A buffer of Size bytes, aligned for the system's pages and not cleared,
// so a large buffer costs nothing until it is used. Raises EOutOfMemory.
class TPageBuffer {
public:
  static constexpr std::size_t Alignment = 4096;
  explicit TPageBuffer(std::size_t Size);
  unsigned char *Data() const noexcept { return FData.get(); }
  std::size_t Size() const noexcept { return FSize; }

private:
  struct TFree {
    void operator()(unsigned char *P) const noexcept;
  };
  std::unique_ptr<unsigned char, TFree> FData;
  std::size_t FSize;
};

} // namespace Rtl

#endif
