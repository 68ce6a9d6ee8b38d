// A raw serial line in termios flags, for either form of the structure
// (Linux's termios2 and POSIX termios have the same flag fields).
#ifndef SEQCHK_PLATFORM_UNIX_RAWLINE_H
#define SEQCHK_PLATFORM_UNIX_RAWLINE_H

#include "platform/System.h"

#if defined(__linux__)
// termios2 and BOTHER; <termios.h> would define struct termios again.
#include <asm/termbits.h>
#else
#include <termios.h>
#endif

namespace Rtl::Unix {

// The flags of a raw line as Settings says, kept where the settings say
// nothing (the speed, HUPCL). False when the system has no flag for the
// parity asked for.
template <class TTermios>
bool MakeRawLine(TTermios &T, const TLineSettings &Settings) {
  // Every byte as it comes: no translation, no stripping, no flow control
  // unless asked; the parity is not checked here, so a byte with an error
  // still arrives (and the UART counts the error).
  T.c_iflag &= ~static_cast<decltype(T.c_iflag)>(
      IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
      ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
#if defined(IUCLC)
  T.c_iflag &= ~static_cast<decltype(T.c_iflag)>(IUCLC);
#endif
  if (Settings.Flow == TFlow::XonXoff)
    T.c_iflag |= IXON | IXOFF;
  T.c_oflag &= ~static_cast<decltype(T.c_oflag)>(OPOST);
  T.c_lflag &= ~static_cast<decltype(T.c_lflag)>(ECHO | ECHOE | ECHOK | ECHONL |
                                                 ICANON | ISIG | IEXTEN);

  decltype(T.c_cflag) Flags = CREAD;
  switch (Settings.DataBits) {
  case 5:
    Flags |= CS5;
    break;
  case 6:
    Flags |= CS6;
    break;
  case 7:
    Flags |= CS7;
    break;
  default:
    Flags |= CS8;
    break;
  }
  if (Settings.StopBits == 2)
    Flags |= CSTOPB;
  decltype(T.c_cflag) Clear = CSIZE | CSTOPB | PARENB | PARODD | CLOCAL;
#if defined(CMSPAR)
  Clear |= CMSPAR;
#endif
#if defined(CRTSCTS)
  Clear |= CRTSCTS;
#endif
  switch (Settings.Parity) {
  case TParity::None:
    break;
  case TParity::Even:
    Flags |= PARENB;
    break;
  case TParity::Odd:
    Flags |= PARENB | PARODD;
    break;
  case TParity::Mark:
  case TParity::Space:
#if defined(CMSPAR)
    Flags |= PARENB | CMSPAR;
    if (Settings.Parity == TParity::Mark)
      Flags |= PARODD;
    break;
#else
    return false;
#endif
  }
  if (Settings.Flow == TFlow::RtsCts) {
#if defined(CRTSCTS)
    Flags |= CRTSCTS;
#else
    return false;
#endif
  } else {
    Flags |= CLOCAL; // the modem lines are not looked at
  }
  T.c_cflag = (T.c_cflag & ~Clear) | Flags;
  // A read returns as soon as a byte is there.
  T.c_cc[VMIN] = 1;
  T.c_cc[VTIME] = 0;
  return true;
}

} // namespace Rtl::Unix

#endif
