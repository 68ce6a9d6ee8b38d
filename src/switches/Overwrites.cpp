#include "switches/Overwrites.h"

#include <optional>

namespace Clutils {

namespace {
std::optional<Rtl::TFileIdentity> IdentityOf(const TGuardedFile &File) {
  Rtl::TSystem &Sys = Rtl::System();
  if (!File.Name.empty())
    return Sys.FileIdentity(File.Name);
  if (File.Handle != Rtl::InvalidHandle)
    return Sys.HandleIdentity(File.Handle);
  return std::nullopt;
}
} // namespace

void JudgeWrite(const std::string &Written,
                std::span<const TGuardedFile> Guarded, TJudgement &Judgement) {
  if (Judgement.Stopped || Written.empty())
    return;
  // The written file first: when it is not there yet, the others are not
  // even looked at (on Windows a look opens a device, if only for its
  // attributes).
  const std::optional<Rtl::TFileIdentity> Target =
      Rtl::System().FileIdentity(Written);
  if (!Target)
    return;
  for (const TGuardedFile &File : Guarded)
    if (IdentityOf(File) == Target) {
      Judgement.Complaints.push_back(File.Complaint);
      Judgement.Stopped = true;
      Judgement.Named = Written;
      return;
    }
}

bool StoppedByOverwrite(const TJudgement &Judgement) noexcept {
  if (!Judgement.Stopped || Judgement.Complaints.empty())
    return false;
  switch (Judgement.Complaints.back()) {
  case TComplaint::WritesInput:
  case TComplaint::WritesMaster:
  case TComplaint::WritesOutput:
    return true;
  default:
    return false;
  }
}

} // namespace Clutils
