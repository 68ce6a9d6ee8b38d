// Runs the program with fork and exec; pipes are polled.
#include "Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
void Check(bool Ok, const char *What) {
  if (!Ok)
    throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

class TPosixPipe : public TInputPipe {
public:
  explicit TPosixPipe(int Fd) : FFd(Fd) {}
  bool Write(std::string_view Bytes) override {
    const char *P = Bytes.data();
    std::size_t Size = Bytes.size();
    while (Size > 0) {
      const ssize_t Put = ::write(FFd, P, Size);
      if (Put < 0 && errno == EINTR)
        continue;
      if (Put <= 0)
        return false; // the reader is gone; what it got is what it got
      P += Put;
      Size -= static_cast<std::size_t>(Put);
    }
    return true;
  }
  bool WaitForReaderToLeave(int Ms) override {
    // The write end reports an error once the last reader is gone.
    pollfd Wait{FFd, 0, 0};
    return ::poll(&Wait, 1, Ms) == 1 && (Wait.revents & POLLERR);
  }

private:
  int FFd;
};

// Appends what the pipes deliver until both are at their end.
void Collect(int OutFd, int ErrFd, TRunResult &Result) {
  pollfd Fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  std::string *Sinks[2] = {&Result.Out, &Result.Err};
  int Open = (OutFd >= 0) + (ErrFd >= 0);
  while (Open > 0) {
    if (::poll(Fds, 2, -1) < 0) {
      Check(errno == EINTR, "poll");
      continue;
    }
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || Fds[I].revents == 0)
        continue;
      char Buffer[4096];
      const ssize_t Got = ::read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[I]->append(Buffer, static_cast<std::size_t>(Got));
      } else if (Got == 0 || errno != EINTR) {
        ::close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
}
} // namespace

std::function<void(TInputPipe &)> FeedBytes(std::string Bytes) {
  return [Bytes = std::move(Bytes)](TInputPipe &Pipe) { Pipe.Write(Bytes); };
}

std::string ProgramPath() { return SEQCHK_BINARY; }

std::string ProgramFileName() {
  const std::string Path = ProgramPath();
  return Path.substr(Path.rfind('/') + 1);
}

std::string SystemErrorText(int Code) { return std::strerror(Code); }

std::string ScratchPath() {
  static int Serial = 0;
  return testing::TempDir() + "seqchk-e2e-" + std::to_string(::getpid()) + "-" +
         std::to_string(++Serial);
}

TRunResult RunProgram(const std::vector<std::string> &Args,
                      const TRunOptions &Options) {
  std::signal(SIGPIPE, SIG_IGN);
  int In[2] = {-1, -1}, Out[2] = {-1, -1}, Err[2] = {-1, -1};
  if (Options.InputPath.empty())
    Check(::pipe2(In, O_CLOEXEC) == 0, "pipe");
  if (Options.OutputPath.empty())
    Check(::pipe2(Out, O_CLOEXEC) == 0, "pipe");
  if (Options.ErrorPath.empty() && !Options.ErrorToOutput)
    Check(::pipe2(Err, O_CLOEXEC) == 0, "pipe");

  std::vector<char *> Argv;
  Argv.push_back(const_cast<char *>(SEQCHK_BINARY));
  for (const std::string &A : Args)
    Argv.push_back(const_cast<char *>(A.c_str()));
  Argv.push_back(nullptr);

  const pid_t Child = ::fork();
  Check(Child >= 0, "fork");
  if (Child == 0) {
    // Only async-signal-safe calls from here to exec.
    const auto Redirect = [](int Target, const std::string &Path, int Flags,
                             int PipeEnd) {
      const int Fd = Path.empty() ? PipeEnd : ::open(Path.c_str(), Flags, 0600);
      if (Fd < 0 || ::dup2(Fd, Target) < 0)
        ::_exit(127);
    };
    Redirect(0, Options.InputPath, O_RDONLY, In[0]);
    Redirect(1, Options.OutputPath, O_WRONLY | O_CREAT | O_TRUNC, Out[1]);
    if (Options.ErrorToOutput) {
      if (::dup2(1, 2) < 0)
        ::_exit(127);
    } else {
      Redirect(2, Options.ErrorPath, O_WRONLY | O_CREAT | O_TRUNC, Err[1]);
    }
    if (Options.AddressSpace) {
      const rlimit Limit{static_cast<rlim_t>(Options.AddressSpace),
                         static_cast<rlim_t>(Options.AddressSpace)};
      ::setrlimit(RLIMIT_AS, &Limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }

  for (int Fd : {In[0], Out[1], Err[1]})
    if (Fd >= 0)
      ::close(Fd);
  std::thread Feeder;
  if (In[1] >= 0)
    Feeder = std::thread([&Options, Fd = In[1]] {
      TPosixPipe Pipe(Fd);
      if (Options.Feed)
        Options.Feed(Pipe);
      ::close(Fd);
    });

  TRunResult Result;
  Collect(Out[0], Err[0], Result);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0)
    Check(errno == EINTR, "waitpid");
  if (Feeder.joinable())
    Feeder.join();
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}
