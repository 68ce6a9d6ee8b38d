/*
 * Fills a buffer with exactly the first N bytes of a file, or returns an error with its name, code
 * and N.
 */
#include "masters/MasterFile.h"

#include "platform/Handle.h"
#include "platform/Stream.h"
#include "platform/System.h"

namespace Masters {

std::optional<TMasterFileError>
ReadMasterFile(const std::string &Name, unsigned char *Out, std::size_t N) {
  const Rtl::TOpenResult Opened = Rtl::System().OpenFile(Name, false);
  if (Opened.Handle == Rtl::InvalidHandle)
    return TMasterFileError{Name, Opened.Error, N};
  const Rtl::TOwnedHandle File(Opened.Handle);
  Rtl::THandleStream Stream(File.Get());
  for (std::size_t Have = 0; Have < N;) {
    const Rtl::TReadResult Got = Stream.Read(Out + Have, N - Have);
    if (Got.Error)
      return TMasterFileError{Name, Got.Error, N};
    // The file ended before N bytes came; code 0 sets this apart from a failed read.
    if (Got.Count == 0)
      return TMasterFileError{Name, 0, N};
    Have += Got.Count;
  }
  return std::nullopt;
}

} // namespace Masters
