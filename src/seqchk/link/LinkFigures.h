// What the link did, for the report: the bytes sent under -send, and the
// errors the line's UART counted.
#ifndef SEQCHK_SEQCHK_LINK_LINKFIGURES_H
#define SEQCHK_SEQCHK_LINK_LINKFIGURES_H

#include "platform/System.h"

#include <cstdint>
#include <optional>

namespace Seqchk {

struct TSent {
  std::uint64_t Bytes = 0;
  bool Failed = false; // a write failed, with Error
  std::int32_t Error = 0;
};

struct TLinkFigures {
  std::optional<TSent> Sent;                  // under -send
  std::optional<Rtl::TLineErrors> LineErrors; // where the system counts
};

} // namespace Seqchk

#endif
