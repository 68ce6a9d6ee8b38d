/*
 * Supplies the bytes of a master, and reads from the switches where they are to come from.
 * FindMasterSwitches fills a TMasterSource in which a seed and a file exclude each other.
 * FillSeeded makes N bytes from a seed and ReadMasterFile takes them from a file, both into a
 * buffer the caller has sized. Bad switches come back as a text, a file that fails as an
 * exception.
 */
#include "masters/Masters.h"

#include "platform/Stream.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "switches/Clutils.h"

#include <algorithm>

namespace Masters {

namespace {
// Advances State in place, so calls in a row give successive outputs; the constructor below fills
// its four words that way from its own copy of the seed.
std::uint64_t SplitMix64(std::uint64_t &State) noexcept {
  std::uint64_t Z = (State += 0x9E3779B97F4A7C15u);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9u;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBu;
  return Z ^ (Z >> 31);
}

// K must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t RotateLeft(std::uint64_t X, int K) noexcept {
  return (X << K) | (X >> (64 - K));
}
} // namespace

TXoshiro256StarStar::TXoshiro256StarStar(std::uint64_t Seed) {
  for (std::uint64_t &Word : FState)
    Word = SplitMix64(Seed);
}

std::uint64_t TXoshiro256StarStar::Next() noexcept {
  const std::uint64_t Result = RotateLeft(FState[1] * 5, 7) * 9;
  const std::uint64_t T = FState[1] << 17;
  FState[2] ^= FState[0];
  FState[3] ^= FState[1];
  FState[1] ^= FState[2];
  FState[0] ^= FState[3];
  FState[2] ^= T;
  FState[3] = RotateLeft(FState[3], 45);
  return Result;
}

void FillSeeded(unsigned char *Out, std::size_t N, std::uint64_t Seed) {
  TXoshiro256StarStar Generator(Seed);
  for (std::size_t I = 0; I < N; I += 8) {
    std::uint64_t Word = Generator.Next();
    // With N = 13 the second word starts at I = 8 and gives only 5 bytes.
    for (std::size_t J = I; J < std::min(N, I + 8); ++J, Word >>= 8)
      Out[J] = static_cast<unsigned char>(Word & 0xFF);
  }
}

std::string CannotOpenText(const std::string &Name, std::int32_t ErrorCode) {
  return "Cannot open " + Name + " - " + Rtl::SysErrorMessage(ErrorCode);
}

void ReadMasterFile(const std::string &Name, unsigned char *Out,
                    std::size_t N) {
  Rtl::TSystem &Sys = Rtl::System();
  const Rtl::TOpenResult Opened = Sys.OpenFile(Name, false);
  if (Opened.Handle == Rtl::InvalidHandle)
    throw EMasterFile(CannotOpenText(Name, Opened.Error));
  Rtl::THandleStream Stream(Opened.Handle);
  std::size_t Have = 0;
  std::int32_t Error = 0;
  // A read may bring fewer bytes than asked for; a count of 0 is the end of the file.
  while (Have < N) {
    const Rtl::TReadResult Got = Stream.Read(Out + Have, N - Have);
    if (Got.Error) {
      Error = Got.Error;
      break;
    }
    if (Got.Count == 0)
      break;
    Have += Got.Count;
  }
  // Closed before the checks below, since both of them throw.
  Sys.CloseHandle(Opened.Handle);
  if (Error)
    throw EMasterFile(CannotOpenText(Name, Error));
  if (Have < N)
    throw EMasterFile(Rtl::Format("Master file %s is shorter than %llu "
                                  "characters",
                                  Name.c_str(),
                                  static_cast<unsigned long long>(N)));
}

const char *FindMasterSwitches(TMasterSource &Source) {
  std::string Text;
  if (Clutils::FindSwitch("seed", Text)) {
    // A signed 32-bit value: seeds run from 0 to 2147483647.
    std::int32_t Seed = -1;
    if (Text.empty() || !Rtl::TryStrToInt(Text, Seed) || Seed < 0)
      return "Invalid seed specified";
    Source.HasSeed = true;
    Source.Seed = static_cast<std::uint64_t>(Seed);
  }
  if (Clutils::FindSwitch("master", Source.File)) {
    if (Source.File.empty())
      return "Master file name is not specified";
    Source.HasFile = true;
  }
  if (Source.HasSeed && Source.HasFile)
    return "Give either a seed or a master file, not both";
  return nullptr;
}

} // namespace Masters
