// A TSystem for tests: standard handles that exist only on paper, writes
// that are captured per handle, and failures on request. Everything it
// does not fake goes to the real system.
#ifndef SEQCHK_TESTS_FAKESYSTEM_H
#define SEQCHK_TESTS_FAKESYSTEM_H

#include "platform/System.h"
#include "platform/TextChannel.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class TFakeSystem : public Rtl::TSystem {
public:
  // Handle numbers no real descriptor has.
  static Rtl::THandle StdHandle(Rtl::TStdHandleId Id) {
    return 9000 + static_cast<Rtl::THandle>(Id);
  }
  static bool IsFake(Rtl::THandle Handle) {
    return Handle >= 9000 && Handle < 9003;
  }

  TFakeSystem() : FPrevious(Rtl::SetSystem(this)) {}
  ~TFakeSystem() override {
    Rtl::Output().Close();
    Rtl::ErrOutput().Close();
    Rtl::SetSystem(FPrevious);
  }
  TFakeSystem(const TFakeSystem &) = delete;
  TFakeSystem &operator=(const TFakeSystem &) = delete;

  Rtl::THandle GetStdHandle(Rtl::TStdHandleId Id) override {
    ++StdHandleCalls;
    return StdHandle(Id);
  }
  void CloseHandle(Rtl::THandle Handle) override {
    Closed.push_back(Handle);
    if (!IsFake(Handle))
      TSystem::CloseHandle(Handle);
  }
  Rtl::TFileType GetFileType(Rtl::THandle Handle) override {
    return IsFake(Handle) ? StdType : TSystem::GetFileType(Handle);
  }
  Rtl::TIoResult WriteFile(Rtl::THandle Handle, const void *Buffer,
                           std::size_t Count) override {
    if (!IsFake(Handle))
      return TSystem::WriteFile(Handle, Buffer, Count);
    if (WriteError)
      return {0, WriteError};
    if (const auto Failing = FailingHandles.find(Handle);
        Failing != FailingHandles.end() &&
        Writes[Handle].size() >= Failing->second.Allowed)
      return {0, Failing->second.Code};
    Writes[Handle].emplace_back(static_cast<const char *>(Buffer), Count);
    return {Count, 0};
  }
  std::optional<Rtl::TFileIdentity>
  FileIdentity(const std::string &Name) override {
    if (const auto Known = Identities.find(Name); Known != Identities.end())
      return Known->second;
    return TSystem::FileIdentity(Name);
  }
  std::optional<Rtl::TFileIdentity>
  HandleIdentity(Rtl::THandle Handle) override {
    if (!IsFake(Handle))
      return TSystem::HandleIdentity(Handle);
    if (const auto Known = HandleIdentities.find(Handle);
        Known != HandleIdentities.end())
      return Known->second;
    return std::nullopt;
  }
  void AdviseSequentialRead(Rtl::THandle Handle) override {
    if (!IsFake(Handle))
      TSystem::AdviseSequentialRead(Handle);
  }

  // Everything written to a standard handle so far, in one string.
  std::string Written(Rtl::TStdHandleId Id) {
    std::string All;
    for (const std::string &Piece : Writes[StdHandle(Id)])
      All += Piece;
    return All;
  }

  int StdHandleCalls = 0;
  std::vector<Rtl::THandle> Closed;
  Rtl::TFileType StdType = Rtl::TFileType::Pipe;
  std::int32_t WriteError = 0; // fail every write with this code
  // Writes to a standard handle fail with Code once it has taken Allowed.
  struct TFailing {
    std::int32_t Code = 0;
    std::size_t Allowed = 0;
  };
  std::map<Rtl::THandle, TFailing> FailingHandles;
  // Files as FileIdentity tells them, by name (others: the real system's),
  // and the standard handles as HandleIdentity does (others: none).
  std::map<std::string, Rtl::TFileIdentity> Identities;
  std::map<Rtl::THandle, Rtl::TFileIdentity> HandleIdentities;
  std::map<Rtl::THandle, std::vector<std::string>> Writes;

private:
  Rtl::TSystem *FPrevious;
};

#endif
