/* The plain pipe reader seqchk's pipe check is measured against: reads
 * standard input into one 1 MiB buffer until it ends, and does nothing
 * with the bytes.
 *
 *   ... | pipe-read
 */
#include <stdlib.h>
#include <unistd.h>

int main(void) {
  enum { Size = 1 << 20 };
  char *buf = malloc(Size);
  if (!buf)
    return 2;
  ssize_t got;
  while ((got = read(0, buf, Size)) > 0)
    ;
  return got < 0 ? 1 : 0;
}
