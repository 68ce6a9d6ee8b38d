/* The plain reader seqchk's file check is measured against: it reads FILE
 * with pread in chunks of CHUNK bytes on THREADS threads, each thread
 * taking every THREADS-th chunk, and compares each chunk with memcmp
 * against what a master of COUNT bytes (the file's first COUNT bytes)
 * repeated holds there. Nothing is reported but a wrong chunk's offset;
 * bench/run times it.
 *
 *   pread-compare FILE COUNT CHUNK THREADS
 */
#define _FILE_OFFSET_BITS 64
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fd;
static uint64_t size, count, chunk;
static unsigned threads;
static unsigned char *expected; /* the master, then as much again as a chunk */

static void *work(void *arg) {
  const unsigned self = (unsigned)(uintptr_t)arg;
  unsigned char *buf = aligned_alloc(4096, chunk);
  if (!buf)
    abort();
  for (uint64_t k = self;; k += threads) {
    const uint64_t at = k * chunk;
    if (at >= size)
      break;
    const ssize_t got = pread(fd, buf, chunk, (off_t)at);
    if (got <= 0)
      break;
    if (memcmp(buf, expected + at % count, (size_t)got) != 0)
      printf("differs in the chunk at %llu\n", (unsigned long long)at);
  }
  free(buf);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: pread-compare FILE COUNT CHUNK THREADS\n");
    return 2;
  }
  fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 2;
  }
  size = (uint64_t)st.st_size;
  count = strtoull(argv[2], NULL, 0);
  chunk = strtoull(argv[3], NULL, 0);
  threads = (unsigned)strtoul(argv[4], NULL, 0);
  if (count == 0 || chunk == 0 || threads == 0 || size < count)
    return 2;
  expected = malloc(count + chunk);
  if (!expected || pread(fd, expected, count, 0) != (ssize_t)count)
    return 2;
  for (uint64_t i = count; i < count + chunk; ++i)
    expected[i] = expected[i - count];
  pthread_t *all = calloc(threads, sizeof *all);
  for (unsigned t = 0; t < threads; ++t)
    pthread_create(&all[t], NULL, work, (void *)(uintptr_t)t);
  for (unsigned t = 0; t < threads; ++t)
    pthread_join(all[t], NULL);
  return 0;
}
