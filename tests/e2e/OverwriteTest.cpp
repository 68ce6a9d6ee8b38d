// A switch that writes a file, named for a file the run reads (or seqgen
// writes as its stream): by the same name, by a hard link, or as a
// standard handle redirected from it. The run is refused, and the file is
// neither emptied nor written.
#include "EndToEnd.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string GeneratorUsage =
    "Usage: SEQGEN -count=count [-size=size] [-seed=seed] [-master=file] "
    "[-rate=rate] [-file=filename]\r\n";

// The names a case uses: FILE and LINK are one file (the input, the
// master), OTHER is another.
struct TNames {
  std::string File, Link, Other;
  std::string Resolve(const std::string &Arg) const {
    std::string Out = Arg;
    for (const auto &[Word, Name] :
         {std::pair<std::string, std::string>{"FILE", File},
          {"LINK", Link},
          {"OTHER", Other}})
      if (const std::size_t At = Out.find(Word); At != std::string::npos)
        Out.replace(At, Word.size(), Name);
    return Out;
  }
};

TEST(Overwrite, AFileTheRunReadsIsNotWritten) {
  const struct {
    const char *Name;
    bool Generator;
    std::vector<std::string> Args;
    bool StdinFromFile;  // standard input is redirected from FILE
    bool StdoutToFile;   // standard output is redirected to FILE
    std::string Written; // the name the complaint gives
    std::string What;    // what it says the file is
  } Cases[] = {
      {"-json=FILE, -file=FILE",
       false,
       {"-count=4", "-file=FILE", "-json=FILE"},
       false,
       false,
       "FILE",
       "the input"},
      {"-json, a hard link to -file",
       false,
       {"-count=4", "-file=FILE", "-json=LINK"},
       false,
       false,
       "LINK",
       "the input"},
      {"-json=FILE, standard input from FILE",
       false,
       {"-count=4", "-json=FILE"},
       true,
       false,
       "FILE",
       "the input"},
      {"-json=FILE, -master=FILE",
       false,
       {"-count=4", "-file=OTHER", "-master=FILE", "-json=FILE"},
       false,
       false,
       "FILE",
       "the master file"},
      {"-send to a hard link to -master",
       false,
       {"-count=4", "-file=OTHER", "-master=FILE", "-send=LINK", "-status"},
       false,
       false,
       "LINK",
       "the master file"},
      {"seqgen -json=FILE, -file=FILE",
       true,
       {"-count=4", "-size=8", "-file=FILE", "-json=FILE"},
       false,
       false,
       "FILE",
       "the output"},
      {"seqgen -json=FILE, standard output to FILE",
       true,
       {"-count=4", "-size=8", "-json=FILE"},
       false,
       true,
       "FILE",
       "the output"},
      {"seqgen -json, a hard link to -master",
       true,
       {"-count=4", "-size=8", "-master=FILE", "-json=LINK"},
       false,
       false,
       "LINK",
       "the master file"},
      {"seqgen -file, a hard link to -master",
       true,
       {"-count=4", "-size=8", "-master=FILE", "-file=LINK"},
       false,
       false,
       "LINK",
       "the master file"},
  };
  const std::string Pattern = Repeated("abcd", 100);
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    TempFile File(Pattern), Other(Pattern);
    const TNames Names{File.Path(), ScratchPath(), Other.Path()};
    ASSERT_TRUE(MakeHardLink(Names.File, Names.Link));
    TRunOptions Options;
    if (C.Generator)
      Options.Program = GeneratorPath();
    if (C.StdinFromFile)
      Options.InputPath = Names.File;
    if (C.StdoutToFile)
      Options.OutputPath = Names.File;
    std::vector<std::string> Args;
    for (const std::string &Arg : C.Args)
      Args.push_back(Names.Resolve(Arg));
    const TRunResult R = RunProgram(Args, Options);
    std::remove(Names.Link.c_str());
    ExpectRun(R, "",
              Line("Cannot write " + Names.Resolve(C.Written) + " - it is " +
                   C.What) +
                  (C.Generator ? GeneratorUsage : Usage),
              2);
    // Redirected to, it was emptied before the program ran; either way
    // not a byte went into it.
    EXPECT_EQ(File.Contents(), C.StdoutToFile ? "" : Pattern);
    EXPECT_EQ(Other.Contents(), Pattern);
  }
}

// A file that is not there yet cannot be the input, whatever the system
// tells of files that are missing.
TEST(Overwrite, AFileMadeByTheRunIsNoneOfItsInputs) {
  TempFile Input(Repeated("abcd", 100));
  const std::string Events = ScratchPath();
  const TRunResult R =
      RunProgram({"-count=4", "-file=" + Input.Path(), "-json=" + Events});
  ExpectRun(R, Success(100), "", 0);
  std::ifstream Written(Events, std::ios::binary);
  std::string First;
  std::getline(Written, First);
  Written.close();
  EXPECT_EQ(First.rfind("{\"event\":\"start\"", 0), 0u) << First;
  std::remove(Events.c_str());
}

} // namespace
