// The lines of a PRBS check.
#include "seqchk/report/ReportTexts.h"

#include "platform/Text.h"

#include <bit>
#include <cstdio>

namespace Seqchk {

namespace {
// Gives %llu the exact type it needs where std::uint64_t is unsigned long.
unsigned long long U(std::uint64_t N) { return N; }
} // namespace

std::string PrbsName(const Masters::TPrbsChoice &Choice) {
  return "PRBS-" + Choice.Name;
}

// Unlike PrbsName, which names what was asked for, this adds the polarity and bit order of the
// variant found.
std::string PrbsFoundName(const Masters::TPrbsVariant &V) {
  return Rtl::Format(
      "PRBS-%s (%s, %s significant bit first)", V.Sequence().Name,
      V.Inverted ? "inverted" : "not inverted", V.LsbFirst ? "least" : "most");
}

std::string NotLockedText(const Masters::TPrbsChoice &Choice,
                          std::uint64_t Total) {
  // The temporary behind c_str() lives until the full expression ends, after Format has returned.
  return Rtl::Format("Failed to lock on %s after %llu characters",
                     PrbsName(Choice).c_str(), U(Total));
}

std::string PrbsCheckedText(std::uint64_t Total, const TPrbsFigures &F) {
  // Each count comes just before its noun, in the order of the format. The rate divides by the
  // judged bits and not by the characters checked.
  return Rtl::Format(
      "Checked %llu characters of %s: %llu bit %s in %llu %s, %llu sync %s, "
      "%llu unlocked %s, bit error rate %s",
      U(Total), PrbsFoundName(F.Found).c_str(), U(F.BitErrors),
      F.BitErrors == 1 ? "error" : "errors", U(F.ErroredBytes),
      F.ErroredBytes == 1 ? "byte" : "bytes", U(F.SyncLosses),
      F.SyncLosses == 1 ? "loss" : "losses", U(F.UnlockedBits),
      F.UnlockedBits == 1 ? "bit" : "bits",
      RateText(F.BitErrors, F.Judged).c_str());
}

// Bits is a mask of the wrong bits: 0x05 at offset 1000 gives "Bit errors at 1000: 05 (2 bits)".
std::string BitErrorsText(const TBitErrors &Errors) {
  const int Bits = std::popcount(static_cast<unsigned>(Errors.Bits));
  return Rtl::Format("Bit errors at %llu: %02x (%d %s)", U(Errors.Offset),
                     static_cast<unsigned>(Errors.Bits), Bits,
                     Bits == 1 ? "bit" : "bits");
}

std::string UnlistedBitErrorsText() {
  return "Further errored bytes are not listed";
}

std::string PrbsNoDumpText() {
  return "-dump and -diagnose do not apply to -prbs";
}

} // namespace Seqchk
