/*
 * Allocates page-aligned memory from the heap and turns a failed allocation into EOutOfMemory.
 */
#include "platform/PageBuffer.h"

#include "platform/Error.h"

#include <algorithm>
#include <new>

namespace Rtl {

// Size 0 still allocates one byte.
TPageBuffer::TPageBuffer(std::size_t Size)
    : FData(static_cast<unsigned char *>(
          ::operator new(std::max<std::size_t>(Size, 1),
                         std::align_val_t(Alignment), std::nothrow))),
      FSize(Size) {
  if (!FData)
    throw EOutOfMemory();
}

// Aligned new needs a delete given the same alignment.
void TPageBuffer::TFree::operator()(unsigned char *P) const noexcept {
  ::operator delete(P, std::align_val_t(Alignment));
}

} // namespace Rtl
