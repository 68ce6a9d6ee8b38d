/* The plain pipe reader seqchk's pipe check is measured against: grows
 * the pipe to 1 MiB as seqchk does, reads standard input into one 1 MiB
 * buffer until it ends, and does nothing with the bytes.
 *
 *   ... | pipe-read
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(void) {
  enum { Size = 1 << 20 };
  char *buf = malloc(Size);
  if (!buf)
    return 2;
#ifdef F_SETPIPE_SZ
  fcntl(0, F_SETPIPE_SZ, Size);
#endif
  ssize_t got;
  while ((got = read(0, buf, Size)) > 0)
    ;
  return got < 0 ? 1 : 0;
}
