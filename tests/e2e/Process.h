// Runs the built program as a child process with a chosen standard input,
// output and error, and collects what it wrote and its exit status.
#ifndef SEQCHK_TESTS_PROCESS_H
#define SEQCHK_TESTS_PROCESS_H

#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

struct TRunResult {
  std::string Out;
  std::string Err;
  int Status = -1; // exit status, or -1 when the child did not exit normally
};

struct TRunOptions {
  // Standard input: a file to open (a path), or else a pipe fed by Feed,
  // which gets the pipe's write end and must not close it. Without either
  // the child reads an empty pipe.
  std::string InputPath;
  std::function<void(int WriteEnd)> Feed;
  // Files to write to instead of capturing the channel ("" captures).
  std::string OutputPath;
  std::string ErrorPath;
  // Standard error is the same pipe or file as standard output (2>&1).
  bool ErrorToOutput = false;
  // An address-space limit for the child, in bytes (0: none).
  rlim_t AddressSpace = 0;
};

TRunResult RunProgram(const std::vector<std::string> &Args,
                      const TRunOptions &Options = {});

// Feeds Bytes and returns.
std::function<void(int)> FeedBytes(std::string Bytes);

#endif
