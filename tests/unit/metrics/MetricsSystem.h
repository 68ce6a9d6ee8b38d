// A scripted system that keeps every write of a metrics file, for the
// whole runs of both programs.
#ifndef SEQCHK_TESTS_UNIT_METRICS_METRICSSYSTEM_H
#define SEQCHK_TESTS_UNIT_METRICS_METRICSSYSTEM_H

#include "ScriptedSystem.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A scripted run whose metrics writes are kept, each as the file had it
// when it replaced the last; from the write numbered FailFrom on (0: the
// first) the temporary file cannot be created.
class TMetricsSystem : public TScriptedSystem {
public:
  std::vector<std::string> Files;
  int FailFrom = -1;
  std::int32_t FailCode = 28;
  int InputReads = 0;

  Rtl::TOpenResult CreateOutputFile(const std::string &Name) override {
    if (Name.ends_with(".tmp") && FailFrom >= 0 && FCreated++ >= FailFrom)
      return {Rtl::InvalidHandle, FailCode};
    return TScriptedSystem::CreateOutputFile(Name);
  }
  std::int32_t RenameFile(const std::string &From,
                          const std::string &To) override {
    {
      // Closed before the rename: Windows renames no file that is open.
      std::ifstream In(From, std::ios::binary);
      std::stringstream Text;
      Text << In.rdbuf();
      Files.push_back(Text.str());
    }
    return TScriptedSystem::RenameFile(From, To);
  }
  Rtl::TIoResult ReadFile(Rtl::THandle Handle, void *Buffer,
                          std::size_t Count) override {
    if (Handle == StdHandle(Rtl::TStdHandleId::Input))
      ++InputReads;
    return TScriptedSystem::ReadFile(Handle, Buffer, Count);
  }

private:
  int FCreated = 0;
};

#endif
