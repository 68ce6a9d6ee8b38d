#!/usr/bin/env python3
"""-latency from the outside, in real time: seqchk sends down a
pseudo-terminal whose far end (this script) echoes the bytes back late by a
known delay, or in lumps at a steady tick as a USB adapter's latency timer
does, and a paced seqgen feeds seqchk through a filter that stalls once.

    latency_test.py BUILD_DIR

These are tests of what is measured, not of speed. The far end keeps a
schedule of its own; on a machine so loaded that it misses it, the run is
made again, and a case that never gets a fair run is skipped, not failed."""

import json
import os
import pty
import select
import subprocess
import sys
import tempfile
import time
import tty
import unittest

BUILD = sys.argv[1]
ATTEMPTS = 5
RATE = 1999  # bytes a second: one byte a write, far more writes than lumps


def program(name):
    return os.path.join(BUILD, name)


class FarEnd:
    """The far end of a loopback: what seqchk writes to the terminal comes
    back as echo(now, data) says, in pieces (due, bytes). It notes how late
    it wrote each piece against its own schedule."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.lateness = []

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def run(self, process, hold, whole=False):
        """hold(now, data) gives the (due, data) pieces to echo; whole: all
        that is due goes back in one write."""
        queue = []
        while process.poll() is None:
            now = time.monotonic()
            while queue and queue[0][0] <= now:
                due, data = queue.pop(0)
                while whole and queue and queue[0][0] <= now:
                    data += queue.pop(0)[1]
                self.lateness.append(now - due)
                try:
                    os.write(self.master, data)
                except (BlockingIOError, OSError):
                    pass
                now = time.monotonic()
            wait = max(0.0, min(0.05, queue[0][0] - now)) if queue else 0.05
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                continue
            queue.extend(hold(time.monotonic(), data))
            queue.sort(key=lambda piece: piece[0])

    def kept_schedule(self, most=0.001):
        """Nearly every piece went out within most seconds of its time."""
        if not self.lateness:
            return False
        late = sorted(self.lateness)
        return late[int(len(late) * 0.95)] <= most


def delayed(delay):
    """Every piece back as it came, delay seconds later."""
    return lambda now, data: [(now + delay, data)]


def byte_by_byte(delay):
    """Every byte back on its own, delay seconds later."""
    return lambda now, data: [(now + delay, data[i:i + 1])
                              for i in range(len(data))]


class Lumps:
    """What came in, held until the next tick of every seconds, and all
    of it written at once."""
    whole = True

    def __init__(self, every):
        self.every = every
        self.start = time.monotonic()

    def __call__(self, now, data):
        tick = int((now - self.start) / self.every) + 1
        return [(self.start + tick * self.every, data)]


def loopback(hold, seconds, *extra, stream=("-count=64", "-seed=3")):
    """seqchk -send -latency on a terminal whose far end echoes as hold
    says: its lines, its end event, and whether the far end kept its
    schedule."""
    far = FarEnd()
    with tempfile.TemporaryDirectory() as scratch:
        events = os.path.join(scratch, "events")
        size = int(RATE * seconds)
        args = [program("seqchk"), *stream, "-file=" + far.path,
                "-line=115200", "-send", "-rate=%d" % RATE, "-size=%d" % size,
                "-keep", "-latency", "-timeout=10", "-json=" + events]
        p = subprocess.Popen(args + list(extra), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        far.run(p, hold, getattr(hold, "whole", False))
        out, err = p.communicate(timeout=60)
        with open(events) as f:
            end = [json.loads(line) for line in f][-1]
    kept = far.kept_schedule()
    far.close()
    return out.decode().replace("\r", ""), err.decode().replace("\r", ""), \
        end, kept


class RoundTrips(unittest.TestCase):
    def test_a_far_end_that_holds_every_byte_shows_its_delay(self):
        for delay_ms in (5, 20, 50):
            with self.subTest(delay_ms=delay_ms):
                for _ in range(ATTEMPTS):
                    out, err, end, kept = loopback(delayed(delay_ms / 1000),
                                                   1.5)
                    if kept:
                        break
                else:
                    self.skipTest("the far end never kept its schedule")
                self.assertEqual(out, "Successfully verified %d characters\n"
                                 % int(RATE * 1.5), err)
                rt = end["round_trip_s"]
                self.assertGreater(rt["samples"], 100, err)
                self.assertGreaterEqual(rt["min"], delay_ms / 1000, err)
                self.assertLessEqual(abs(rt["p50"] - delay_ms / 1000), 0.002,
                                     err)
                self.assertRegex(err, r"(?m)^Round trip: \d+ samples, min ")

    def test_a_prbs_sent_and_held_shows_the_delay_from_its_lock_on(self):
        for _ in range(ATTEMPTS):
            out, err, end, kept = loopback(delayed(0.020), 1.5,
                                           stream=("-prbs=15",))
            if kept:
                break
        else:
            self.skipTest("the far end never kept its schedule")
        self.assertEqual(end["prbs"]["bit_errors"], 0, err)
        self.assertEqual(end["prbs"]["sync_losses"], 0, err)
        rt = end["round_trip_s"]
        # The reads before the lock tell nothing; those after it all do.
        self.assertGreater(rt["samples"], 100, err)
        self.assertGreaterEqual(rt["min"], 0.020, err)
        self.assertLessEqual(abs(rt["p50"] - 0.020), 0.002, err)
        self.assertRegex(err, r"(?m)^Round trip: \d+ samples, min ")


class LatencyTimer(unittest.TestCase):
    HINT = ("Hint: the bytes come back in steps of %d ms: a USB serial "
            "adapter's latency timer (lower it: "
            "/sys/bus/usb-serial/devices/*/latency_timer on Linux, the "
            "port's Advanced settings on Windows)\n")

    def steps(self, hold, seconds):
        for _ in range(ATTEMPTS):
            out, err, end, kept = loopback(hold(), seconds, "-diagnose")
            if kept:
                return out, err, end
        self.skipTest("the far end never kept its schedule")

    def test_lumps_at_a_steady_tick_are_the_timers_steps(self):
        for every_ms in (16, 4):
            with self.subTest(every_ms=every_ms):
                # The checker's own reads must keep the tick too: on a
                # busy machine one run in a few may not, so a run is made
                # again before the case fails.
                for _ in range(ATTEMPTS):
                    out, err, end = self.steps(
                        lambda: Lumps(every_ms / 1000), 2.5)
                    if self.HINT % every_ms in err:
                        break
                self.assertIn(self.HINT % every_ms, err)
                self.assertEqual(end["hints"], [(self.HINT % every_ms)
                                                [len("Hint: "):-1]])

    def test_a_steady_echo_byte_by_byte_is_no_timer(self):
        out, err, end = self.steps(lambda: byte_by_byte(0.020), 2.5)
        self.assertNotIn("Hint", err)
        self.assertEqual(end["hints"], [])
        self.assertGreaterEqual(end["round_trip_s"]["min"], 0.020)


class DelayVariation(unittest.TestCase):
    def test_a_stall_between_a_paced_sender_and_the_check_shows(self):
        rate, size = 20000, 40000
        # Halfway, the filter passes nothing on for 200 ms, then catches
        # up a little faster than the sender, as a link does after a stall.
        stall = """
import os, select, sys, time
os.set_blocking(0, False)
held, seen, ended, until, catching = b"", 0, False, None, False
while not ended or held:
    ready, _, _ = select.select([] if ended else [0], [], [],
                                0.0005 if held else None)
    if ready:
        data = os.read(0, 65536)
        ended = not data
        held += data
        seen += len(data)
    now = time.monotonic()
    if until is None and seen >= %d:
        until, catching = now + 0.2, True
    if until is not None and now < until or not held:
        continue
    piece = held[:20] if catching else held
    held = held[len(piece):]
    catching = catching and bool(held)
    os.write(1, piece)
""" % (size // 2)
        gen = subprocess.Popen([program("seqgen"), "-count=64", "-seed=3",
                                "-rate=%d" % rate, "-size=%d" % size],
                               stdout=subprocess.PIPE)
        filt = subprocess.Popen([sys.executable, "-c", stall],
                                stdin=gen.stdout, stdout=subprocess.PIPE)
        gen.stdout.close()
        chk = subprocess.run([program("seqchk"), "-count=64", "-seed=3",
                              "-latency", "-rate=%d" % rate, "-json"],
                             stdin=filt.stdout, capture_output=True,
                             timeout=60)
        filt.stdout.close()
        gen.wait()
        filt.wait()
        end = [json.loads(line) for line in chk.stdout.splitlines()][-1]
        dv = end["delay_variation_s"]
        self.assertEqual(end["outcome"], "verified", end)
        self.assertGreater(dv["samples"], 100, end)
        self.assertGreaterEqual(max(dv["p999"], dv["max"]), 0.190, end)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
