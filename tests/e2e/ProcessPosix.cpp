// Runs the program with fork and exec; pipes are polled.
#include "Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Throws with What and the text of errno, which is read only on failure, so Ok has to come from
// the last call that set errno.
void Check(bool Ok, const char *What) {
  if (!Ok)
    throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

// Borrows both the descriptor and the process id: the feeder thread in RunProgram closes the
// descriptor once Feed has returned, which is how the child gets its end of input.
class TPosixPipe : public TInputPipe {
public:
  TPosixPipe(int Fd, pid_t Reader) : FFd(Fd), FReader(Reader) {}
  bool Write(std::string_view Bytes) override {
    const char *P = Bytes.data();
    std::size_t Size = Bytes.size();
    // A pipe may take only part of a large block, so the rest is offered again until nothing is
    // left; an empty Bytes succeeds without a write.
    while (Size > 0) {
      const ssize_t Put = ::write(FFd, P, Size);
      if (Put < 0 && errno == EINTR)
        continue;
      // RunProgram ignores SIGPIPE, so a write without a reader returns -1 here instead of ending
      // the test process.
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
    // POLLERR is reported without being asked for, hence the empty event mask; a timeout makes
    // poll return 0, which reads as false.
    return ::poll(&Wait, 1, Ms) == 1 && (Wait.revents & POLLERR);
  }

  bool SignalReader(int Number) override {
    return ::kill(FReader, Number) == 0;
  }

  // Blocks the calling feeder thread for the whole pause; false when either signal cannot be sent.
  bool PauseReader(int Ms) override {
    if (::kill(FReader, SIGSTOP) != 0)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
    return ::kill(FReader, SIGCONT) == 0;
  }

private:
  int FFd;
  pid_t FReader;
};

// Appends what the pipes deliver until both are at their end.
void Collect(int OutFd, int ErrFd, TRunResult &Result) {
  // Both pipes are polled together because a child blocked on a full error pipe would never finish
  // its output. poll skips a negative descriptor, so a channel without a pipe needs no special
  // case.
  pollfd Fds[2] = {{OutFd, POLLIN, 0}, {ErrFd, POLLIN, 0}};
  std::string *Sinks[2] = {&Result.Out, &Result.Err};
  int Open = (OutFd >= 0) + (ErrFd >= 0);
  while (Open > 0) {
    if (::poll(Fds, 2, -1) < 0) {
      Check(errno == EINTR, "poll");
      continue;
    }
    for (int I = 0; I < 2; ++I) {
      // Any event leads to a read, not just POLLIN: a hang-up without data must reach the read
      // that returns 0 and ends the channel.
      if (Fds[I].fd < 0 || Fds[I].revents == 0)
        continue;
      char Buffer[4096];
      const ssize_t Got = ::read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[I]->append(Buffer, static_cast<std::size_t>(Got));
      } else if (Got == 0 || errno != EINTR) {
        ::close(Fds[I].fd);
        // The read end is closed here, not by the caller, and -1 takes the entry out of later
        // polls.
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
}
} // namespace

std::string ProgramPath() { return SEQCHK_BINARY; }

std::string GeneratorPath() { return SEQGEN_BINARY; }

std::string ProgramFileName() {
  const std::string Path = ProgramPath();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
  return Path.substr(Path.rfind('/') + 1);
}

std::string SystemErrorText(int Code) { return std::strerror(Code); }

int ReaderGoneCode() { return EPIPE; }

std::string ScratchPath() {
  static int Serial = 0;
  // Only makes up a name and creates nothing; the process id separates concurrent test runs, the
  // serial number the calls within one.
  return testing::TempDir() + "seqchk-e2e-" + std::to_string(::getpid()) + "-" +
         std::to_string(++Serial);
}

bool MakeFifo(const std::string &Path) {
  return ::mkfifo(Path.c_str(), 0600) == 0;
}

bool MakeHardLink(const std::string &Existing, const std::string &Link) {
  return ::link(Existing.c_str(), Link.c_str()) == 0;
}

std::optional<std::vector<std::string>> UnprivilegedWrapper() {
  if (::geteuid() != 0)
    return std::vector<std::string>{};
  if (::access("/usr/bin/setpriv", X_OK) != 0)
    return std::nullopt;
  // Supplementary groups are cleared too, since they could still grant access to files. The
  // closing "--" keeps setpriv from taking the program's own arguments as its options.
  return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", "--"};
}

TRunResult RunProgram(const std::vector<std::string> &Args,
                      const TRunOptions &Options) {
  // Applies to the whole test process. An ignored signal stays ignored across exec, so the child
  // restores the default before it starts the program.
  std::signal(SIGPIPE, SIG_IGN);
  int In[2] = {-1, -1}, Out[2] = {-1, -1}, Err[2] = {-1, -1};
  // A pipe for every channel that is not a file or closed; a pipe whose
  // reader has gone loses its read end before the child even exists.
  const auto MakePipe = [](int(&Ends)[2], TSink Sink) {
    // Close-on-exec removes the original ends from the child, while the copies dup2 makes stay
    // open. Otherwise the child would hold the write end of its own input and never see it end.
    Check(::pipe2(Ends, O_CLOEXEC) == 0, "pipe");
    if (Sink == TSink::ReaderGone) {
      ::close(Ends[0]);
      Ends[0] = -1;
    }
  };
  if (Options.InputPath.empty() && !Options.InputClosed)
    Check(::pipe2(In, O_CLOEXEC) == 0, "pipe");
  if (Options.OutputPath.empty() && Options.OutputSink != TSink::Closed)
    MakePipe(Out, Options.OutputSink);
  // With ErrorToOutput no error pipe exists, so Result.Err stays empty and the text arrives in
  // Result.Out.
  if (Options.ErrorPath.empty() && !Options.ErrorToOutput &&
      Options.ErrorSink != TSink::Closed)
    MakePipe(Err, Options.ErrorSink);

  std::vector<char *> Argv;
  // The wrapper's words come first, so exec starts the wrapper and the program's path becomes one
  // of its arguments.
  for (const std::string &W : Options.Wrapper)
    Argv.push_back(const_cast<char *>(W.c_str()));
  const std::string Program =
      Options.Program.empty() ? ProgramPath() : Options.Program;
  Argv.push_back(const_cast<char *>(Program.c_str()));
  for (const std::string &A : Args)
    Argv.push_back(const_cast<char *>(A.c_str()));
  Argv.push_back(nullptr);
  // The environment is made before the fork: the child may only exec.
  std::vector<char *> Envp;
  for (char **E = environ; *E; ++E) {
    const std::string_view Entry(*E);
    const bool Replaced =
        std::any_of(Options.Environment.begin(), Options.Environment.end(),
                    [&](const std::string &New) {
                      // Compares the names up to and including "=": an inherited LANG=C and a new
                      // LANG=de both give "LANG=", so the inherited entry is dropped.
                      return Entry.substr(0, Entry.find('=') + 1) ==
                             std::string_view(New).substr(0, New.find('=') + 1);
                    });
    if (!Replaced)
      Envp.push_back(*E);
  }
  for (const std::string &New : Options.Environment)
    Envp.push_back(const_cast<char *>(New.c_str()));
  Envp.push_back(nullptr);

  const pid_t Child = ::fork();
  Check(Child >= 0, "fork");
  if (Child == 0) {
    // Only async-signal-safe calls from here to exec.
    const auto Redirect = [](int Target, const std::string &Path, int Flags,
                             int PipeEnd) {
      if (Path.empty() && PipeEnd < 0) {
        ::close(Target); // a channel that is not open at all
        return;
      }
      const int Fd = Path.empty() ? PipeEnd : ::open(Path.c_str(), Flags, 0600);
      // _exit skips the exit handlers and buffered output that the child copied from the test
      // process.
      if (Fd < 0 || ::dup2(Fd, Target) < 0)
        ::_exit(127);
    };
    Redirect(0, Options.InputPath, O_RDONLY, In[0]);
    Redirect(1, Options.OutputPath, O_WRONLY | O_CREAT | O_TRUNC, Out[1]);
    if (Options.ErrorToOutput) {
      // Descriptor 1 must already be redirected here. The copy shares its open file and offset, so
      // the two channels do not overwrite each other.
      if (::dup2(1, 2) < 0)
        ::_exit(127);
    } else {
      Redirect(2, Options.ErrorPath, O_WRONLY | O_CREAT | O_TRUNC, Err[1]);
    }
    if (Options.AddressSpace) {
      // Set before exec, which keeps limits; with the hard limit equal to the soft one, an
      // unprivileged program cannot raise it again.
      const rlimit Limit{static_cast<rlim_t>(Options.AddressSpace),
                         static_cast<rlim_t>(Options.AddressSpace)};
      ::setrlimit(RLIMIT_AS, &Limit);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(Argv[0], Argv.data(), Envp.data());
    ::_exit(127);
  }

  // The parent must drop its copies of the child's ends: an open Out[1] or Err[1] would keep
  // Collect from seeing the end, and an open In[0] would hide from the feeder that the reader has
  // gone.
  for (int Fd : {In[0], Out[1], Err[1]})
    if (Fd >= 0)
      ::close(Fd);
  std::thread Feeder;
  // Feeding needs its own thread: with large input the child can block on a full output pipe,
  // which only Collect empties. Without Feed the pipe is closed at once and the child reads an
  // empty input.
  if (In[1] >= 0)
    Feeder = std::thread([&Options, Fd = In[1], Child] {
      TPosixPipe Pipe(Fd, Child);
      if (Options.Feed)
        Options.Feed(Pipe);
      ::close(Fd);
    });

  TRunResult Result;
  // Has to come before waitpid, since a child with more output than a pipe holds cannot exit until
  // it is read.
  Collect(Out[0], Err[0], Result);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0)
    Check(errno == EINTR, "waitpid");
  if (Feeder.joinable())
    Feeder.join();
  // A child ended by a signal gives -1; 127 can also mean that a redirection or the exec failed.
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}
