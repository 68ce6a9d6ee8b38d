#!/usr/bin/env python3
"""seqgen -rate through a pipe whose reader stalls.

A paced stream is there to keep a slow link from being flooded, so a
reader that stalls and comes back must get no more than the rate allows:
what the pipe held, the pacer's 100 ms of credit, and the rate itself for
the time it reads. A writer that had grown its pipe would have piled up
the whole stall in it and hand that over in one burst.

This runs in real time but measures no speed: it checks an upper bound on
the bytes, with room for a loaded machine.

Usage: rate_stall_test.py SEQGEN
"""
import fcntl
import os
import select
import subprocess
import sys
import time

RATE = 200_000  # bytes a second
STALL = 1.5     # seconds the reader does not read
WINDOW = 0.5    # seconds counted after the stall
CREDIT = 0.1    # seconds of lost time the pacer may make up
SLACK = 0.25    # seconds of rate on top, for a machine under load

F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)


def pipe_size(fd):
    return fcntl.fcntl(fd, F_GETPIPE_SZ)


def read_for(fd, seconds):
    """Reads whatever comes for about `seconds`; (bytes, seconds taken)."""
    start = time.monotonic()
    got = 0
    while True:
        left = seconds - (time.monotonic() - start)
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            got += len(chunk)
    return got, time.monotonic() - start


def main():
    seqgen = sys.argv[1]
    read_end, write_end = os.pipe()
    made = pipe_size(read_end)
    child = subprocess.Popen([seqgen, "-count=4096", f"-rate={RATE}"],
                             stdout=write_end)
    os.close(write_end)
    failures = []
    try:
        first, _ = read_for(read_end, 0.3)
        if first == 0:
            failures.append("seqgen wrote nothing")
        kept = pipe_size(read_end)
        if kept != made:
            failures.append(f"the pipe was {made} bytes and is now {kept}")
        time.sleep(STALL)
        got, taken = read_for(read_end, WINDOW)
        bound = made + RATE * (taken + CREDIT + SLACK)
        print(f"pipe {made} bytes; {got} bytes in {taken:.3f} s after a "
              f"{STALL} s stall; bound {bound:.0f}")
        if got > bound:
            failures.append(f"{got} bytes came after the stall, over {bound:.0f}")
    finally:
        child.kill()
        child.wait()
        os.close(read_end)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
