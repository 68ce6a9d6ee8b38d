// The fixtures of the diagnosis tests: a master that holds the bytes
// serial lines mistreat at known places, its blocks, edits at offsets of
// them, and the hint lines.
#ifndef SEQCHK_TESTS_UNIT_DIAGNOSISCASES_H
#define SEQCHK_TESTS_UNIT_DIAGNOSISCASES_H

#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace DiagnosisCases {

constexpr std::size_t Count = 1000;
// Where the master holds the bytes that serial lines mistreat.
constexpr std::size_t Lf1 = 100, Lf2 = 120, Cr = 300, Xon = 500, Xoff = 700;

inline std::string Master() {
  std::mt19937 Random(21);
  std::string M(Count, '\0');
  for (char &C : M) {
    // No byte that a rule looks for, but where it is put on purpose.
    do
      C = static_cast<char>(Random());
    while (C == '\r' || C == '\n' || C == 0x11 || C == 0x13 || C == 0);
  }
  M[Lf1] = M[Lf2] = '\n';
  M[Cr] = '\r';
  M[Xon] = 0x11;
  M[Xoff] = 0x13;
  return M;
}

// Blocks blocks of the master.
inline std::string Clean(int Blocks = 10) {
  std::string S;
  for (int B = 0; B < Blocks; ++B)
    S += Master();
  return S;
}

// The master of Seed, Period bytes long, repeated to Size bytes.
inline std::string Seeded(std::uint64_t Seed, std::size_t Size,
                          std::size_t Period = Count) {
  std::string M(Period, '\0');
  Masters::FillSeeded(reinterpret_cast<unsigned char *>(M.data()), Period,
                      Seed);
  std::string S;
  while (S.size() < Size)
    S += M;
  S.resize(Size);
  return S;
}

// Changes applied to the clean input, from the last offset to the first so
// that each offset is the clean input's.
struct TEdit {
  std::size_t At;
  std::size_t Erase;
  std::string Insert;
};

inline std::string Edited(std::string S, std::vector<TEdit> Edits) {
  std::sort(Edits.begin(), Edits.end(),
            [](const TEdit &A, const TEdit &B) { return A.At > B.At; });
  for (const TEdit &E : Edits)
    S.replace(E.At, E.Erase, E.Insert);
  return S;
}

inline std::size_t Block(std::size_t B, std::size_t Phase) {
  return B * Count + Phase;
}

inline TEdit Put(std::size_t At, char Byte) {
  return {At, 1, std::string(1, Byte)};
}
inline TEdit Add(std::size_t At, const std::string &Bytes) {
  return {At, 0, Bytes};
}
inline TEdit Drop(std::size_t At) { return {At, 1, ""}; }

inline std::string Hint(const std::string &Text) { return "Hint: " + Text; }

const std::string CrAdded = Hint(
    "every damaged place is a CR added before an LF: the line turns LF into "
    "CR LF (onlcr); use raw mode");
const std::string CrAsLf = Hint(
    "every damaged place is a CR received as an LF: the line turns CR into "
    "LF (icrnl); use raw mode");
const std::string LfAsCr = Hint(
    "every damaged place is an LF received as a CR: the line turns LF into "
    "CR (inlcr); use raw mode");
const std::string CrLost =
    Hint("every damaged place is a lost CR: the line drops CR (igncr); use raw "
         "mode");
const std::string XonXoff =
    Hint("only XON and XOFF characters (0x11, 0x13) are missing: software flow "
         "control is on; turn it off, or use hardware flow control");
const std::string SevenBits = Hint(
    "every changed byte lost its top bit: the line carries 7 data bits (cs7, "
    "istrip or a parity setting); use 8 data bits");
const std::string NeverInStep = Hint(
    "the input never came in step with the master: a different seed, master "
    "or count, or a line at another speed");
const std::string FirstBlock = Hint(
    "every block differs from the first at the same place: the first block "
    "itself may be damaged; check with -seed or -master");
const std::string Zeros =
    Hint("the damaged bytes read as zero: unwritten, trimmed or lost sectors");

inline std::string SevenBitsOf(std::string S) {
  for (char &C : S)
    C = static_cast<char>(C & 0x7F);
  return S;
}

const std::string Ones = Hint(
    "the damaged bytes read as 0xFF: erased flash, or pages never written");

inline std::string Repeats(std::size_t Every, std::size_t Checked) {
  return Hint("the input repeats every " + std::to_string(Every) +
              " characters, not every " + std::to_string(Checked) +
              ": check -count");
}

// The line of a hint whose mark only N of M places bear.
inline std::string Of(int N, int M, const std::string &Line) {
  return "Hint (" + std::to_string(N) + " of " + std::to_string(M) +
         " places): " + Line.substr(std::string("Hint: ").size());
}

// A whole run of -count=1000 with Keep and -diagnose over Input, the
// input arriving at once, with Args added.
inline TRun Diagnose(const std::string &Input,
                     const std::vector<std::string> &Args,
                     const std::string &Keep = "-keep") {
  TScriptedSystem Sys;
  Sys.Arrive(0, Input);
  std::vector<std::string> All = {"-count=1000", Keep, "-diagnose"};
  All.insert(All.end(), Args.begin(), Args.end());
  return RunSeqchk(Sys, All);
}

} // namespace DiagnosisCases

#endif
