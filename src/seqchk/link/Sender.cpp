#include "seqchk/link/Sender.h"

#include "platform/Handle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Seqchk {

namespace {
// How long the end of a run waits for a write in progress to return.
constexpr auto MostWaitForWrite = std::chrono::seconds(1);
} // namespace

// Everything the writing thread uses, kept alive by whoever still needs
// it: the thread may outlive the sender (see Finish).
struct TSender::TShared {
  Rtl::TOwnedHandle Handle;
  TWrite Write;
  Sending::TOutputPlan Plan;
  std::shared_ptr<Sending::TWriteNotes> Notes;
  std::atomic<bool> Stop{false};
  std::atomic<bool> Failed{false};
  std::atomic<std::uint64_t> Written{0};
  std::mutex Lock;
  std::condition_variable Over;
  bool Done = false;
  Sending::TGenerateResult Result;
};

TSender::TSender(Rtl::THandle Handle, TWrite Write, Sending::TOutputPlan Plan,
                 std::shared_ptr<Sending::TWriteNotes> Notes)
    : FShared(std::make_shared<TShared>()) {
  FShared->Handle.Reset(Handle);
  FShared->Write = std::move(Write);
  FShared->Plan = Plan;
  FShared->Notes = std::move(Notes);
  FShared->Plan.Notes = FShared->Notes.get();
  FShared->Plan.Stop = &FShared->Stop;
  FShared->Plan.Written = &FShared->Written;
  // An interruption that lands on this thread stops the writing, not as
  // a failure: the check sees it too and ends the run.
  FShared->Plan.Interruptible = true;
}

TSender::~TSender() { Finish(); }

void TSender::Start() {
  if (FStarted)
    return;
  FStarted = true;
  std::thread([Shared = FShared] {
    const Sending::TGenerateResult R =
        Shared->Write(Shared->Handle.Get(), Shared->Plan);
    const std::lock_guard<std::mutex> Guard(Shared->Lock);
    Shared->Result = R;
    Shared->Done = true;
    if (R.Outcome == Sending::TGenerated::WriteFailed ||
        R.Outcome == Sending::TGenerated::ReaderGone)
      Shared->Failed = true;
    Shared->Over.notify_all();
  }).detach();
}

const std::atomic<bool> &TSender::Failed() const noexcept {
  return FShared->Failed;
}

TSent TSender::Finish() {
  TSent Sent;
  Sent.Bytes = FShared->Written.load();
  if (!FStarted || FFinished)
    return Sent;
  FFinished = true;
  FShared->Stop = true;
  std::unique_lock<std::mutex> Guard(FShared->Lock);
  if (!FShared->Over.wait_for(Guard, MostWaitForWrite,
                              [&] { return FShared->Done; }))
    return Sent; // held up: the bytes so far are what was sent
  Sent.Bytes = FShared->Result.Sent;
  Sent.Failed = FShared->Failed;
  Sent.Error = FShared->Result.Error;
  return Sent;
}

} // namespace Seqchk
