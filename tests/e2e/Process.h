// Runs the built program as a child process with a chosen standard input,
// output and error, and collects what it wrote and its exit status. One
// implementation per system: ProcessPosix.cpp and ProcessWindows.cpp.
#ifndef SEQCHK_TESTS_PROCESS_H
#define SEQCHK_TESTS_PROCESS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TRunResult {
  std::string Out;
  std::string Err;
  int Status = -1; // exit status, or -1 when the child did not exit normally
};

// The write end of the child's standard-input pipe, as a feeder sees it.
class TInputPipe {
public:
  virtual ~TInputPipe() = default;
  // Writes all of Bytes; false once the reader has gone.
  virtual bool Write(std::string_view Bytes) = 0;
  // Waits up to Ms milliseconds for the reader to go; true when it went.
  virtual bool WaitForReaderToLeave(int Ms) = 0;
  // Stops the reading process for Ms milliseconds and lets it go on; false
  // where the system cannot do that.
  virtual bool PauseReader(int Ms) = 0;
  // POSIX only: sends the reading process the signal Number (Ctrl-C's
  // SIGINT, a hang-up, a kill); false where the system cannot do that.
  virtual bool SignalReader(int Number) = 0;
};

// Where a standard output channel goes when no file is named for it.
enum class TSink {
  Capture,   // a pipe whose contents the result returns
  Closed,    // the descriptor or handle is not open at all
  ReaderGone // a pipe whose read end was closed before the program ran
};

struct TRunOptions {
  // Standard input: a file to open (a path), or else a pipe fed by Feed.
  // Without either the child reads an empty pipe.
  std::string InputPath;
  std::function<void(TInputPipe &)> Feed;
  // Standard input is not open at all.
  bool InputClosed = false;
  // Files to write to instead of the sinks below ("" uses the sink).
  std::string OutputPath;
  std::string ErrorPath;
  TSink OutputSink = TSink::Capture;
  TSink ErrorSink = TSink::Capture;
  // Standard error is the same pipe or file as standard output (2>&1).
  bool ErrorToOutput = false;
  // POSIX only: an address-space limit for the child, in bytes (0: none).
  std::uint64_t AddressSpace = 0;
  // POSIX only: NAME=VALUE entries added to the child's environment, over
  // any of the same name.
  std::vector<std::string> Environment;
  // POSIX only: a command that runs the program (setpriv and its options,
  // say), looked up in PATH.
  std::vector<std::string> Wrapper;
  // The program to run: seqchk unless this names another (GeneratorPath()).
  std::string Program;
  // Windows only: the whole command line, exactly as the child gets it,
  // instead of one built from the arguments.
  std::string CommandLine;
};

TRunResult RunProgram(const std::vector<std::string> &Args,
                      const TRunOptions &Options = {});

// Feeds Bytes and returns.
inline std::function<void(TInputPipe &)> FeedBytes(std::string Bytes) {
  return [Bytes = std::move(Bytes)](TInputPipe &Pipe) { Pipe.Write(Bytes); };
}

// The program's file name without its directory ("seqchk", "seqchk.exe").
std::string ProgramFileName();

// The program's full path, in the form the running system takes.
std::string ProgramPath();

// The same for seqgen, the generator.
std::string GeneratorPath();

// The system's description of an error code, trimmed of trailing blanks,
// line ends and periods, as the tool shows it.
std::string SystemErrorText(int Code);

// The error code of a write into a pipe that nobody reads any more.
int ReaderGoneCode();

// A path for a scratch file that no other test or test run uses.
std::string ScratchPath();

// Makes a named pipe at Path; false where the system has none.
bool MakeFifo(const std::string &Path);

// Makes Link a second name (a hard link) for the file Existing.
bool MakeHardLink(const std::string &Existing, const std::string &Link);

// A command prefix (for TRunOptions::Wrapper) that runs the program
// without the right to read every file: empty when the tests run
// unprivileged anyway, nullopt when it cannot be done here.
std::optional<std::vector<std::string>> UnprivilegedWrapper();

#endif
