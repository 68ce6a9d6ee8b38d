#!/usr/bin/env python3
"""-line and -send from the outside: the programs run on pseudo-terminals
(a loopback plug is this script echoing the bytes back) and on FIFOs, and
every case compares both channels byte for byte and the exit status.

    line_test.py native BUILD_DIR
    line_test.py wine BUILD_DIR WINE_RUN

Under Wine the Windows programs open a COM port that the prefix maps to the
pseudo-terminal (a link in dosdevices), and Wine's serial driver turns the
DCB into the terminal's termios, which is what the cases look at."""

import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from ports import (CMSPAR, CRTSCTS, MODE, Terminal, command, finish, line,
                   start, stream)

# What a line's modes must show for each SPEC: the flags that must be on
# and off (a pseudo-terminal keeps CS8 and no PARENB whatever it is told,
# so the data bits and parity enable are the unit tests' to check).
SPECS = [
    ("9600", 9600, termios.CLOCAL, termios.CSTOPB | termios.PARODD | CRTSCTS, 0),
    ("115200,8N2", 115200, termios.CSTOPB | termios.CLOCAL, CRTSCTS, 0),
    ("250000,8O1,rtscts", 250000, termios.PARODD | CRTSCTS,
     termios.CLOCAL | termios.CSTOPB, 0),
    ("19200,7e1,XONXOFF", 19200, termios.CLOCAL, termios.PARODD | CRTSCTS,
     termios.IXON | termios.IXOFF),
    ("38400,8M1", 38400, CMSPAR | termios.PARODD, CRTSCTS, 0),
    ("57600,8S1,none", 57600, CMSPAR, termios.PARODD | CRTSCTS, 0),
]


class LineSettings(unittest.TestCase):
    def check_raw(self, modes, speed, on, off, iflags, t):
        iflag, oflag, cflag, lflag, _, _, cc = modes
        self.assertEqual(lflag & (termios.ICANON | termios.ECHO | termios.ISIG
                                  | termios.IEXTEN), 0)
        self.assertEqual(oflag & termios.OPOST, 0)
        self.assertEqual(iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR
                                  | termios.ISTRIP | termios.IXON
                                  | termios.IXOFF), iflags)
        self.assertEqual(cflag & on, on)
        if MODE == "wine":
            off &= ~termios.CLOCAL  # Wine's driver always sets it
        self.assertEqual(cflag & off, 0)
        self.assertTrue(cflag & termios.CREAD)
        # A read returns once a byte is there; Wine's driver polls instead
        # and reads whatever is there.
        self.assertEqual((cc[termios.VMIN], cc[termios.VTIME]),
                         (0, 0) if MODE == "wine" else (1, 0))
        if MODE == "native" or speed in (9600, 19200, 38400, 57600, 115200):
            self.assertEqual(t.speed(), speed)  # Wine knows only these

    def test_seqchk_sets_the_line_and_puts_it_back(self):
        # A master without XON and XOFF, which xonxoff takes out of the data.
        scratch = tempfile.TemporaryDirectory()
        master = os.path.join(scratch.name, "master")
        with open(master, "wb") as f:
            f.write(bytes(range(0x20, 0x20 + 100)))
        data = bytes(range(0x20, 0x20 + 100)) * 10
        for spec, speed, on, off, iflags in SPECS:
            with self.subTest(spec=spec):
                t = Terminal()
                p = start("seqchk", ["-count=100", "-master=" + master,
                                     "-size=1000",
                                     "-timeout=20", "-file=" + t.name,
                                     "-line=" + spec])
                modes = t.wait_until_raw(p)
                self.assertIsNotNone(modes)
                self.check_raw(modes, speed, on, off, iflags, t)
                t.write(data)
                self.assertEqual(finish(p),
                                 (line("Successfully verified 1000 characters"),
                                  "", 0))
                self.assertTrue(t.restored())
                t.close()
        scratch.cleanup()

    def test_seqgen_sets_its_output_line_and_drains_it_before_putting_it_back(self):
        t = Terminal()
        p = start("seqgen", ["-count=100", "-seed=1", "-size=3000",
                             "-rate=3000", "-file=" + t.name,
                             "-line=9600,8N2"])
        modes = t.wait_until_raw(p)
        self.assertIsNotNone(modes)
        self.check_raw(modes, 9600, termios.CSTOPB | termios.CLOCAL, CRTSCTS, 0,
                       t)
        got = b""
        while p.poll() is None or select.select([t.master], [], [], 0.3)[0]:
            try:
                got += os.read(t.master, 65536)
            except (BlockingIOError, OSError):
                time.sleep(0.01)
        self.assertEqual(finish(p), ("", "", 0))
        self.assertEqual(got, stream(100, 3000, "-seed=1"))
        self.assertTrue(t.restored())
        t.close()

    def test_an_interruption_puts_the_line_back(self):
        for program, args, out, err, status in [
                ("seqchk", ["-count=100", "-seed=1"], "",
                 line("Interrupted after 0 characters"), 130),
                ("seqgen", ["-count=100", "-rate=100"], "", "", 130)]:
            with self.subTest(program=program):
                t = Terminal()
                p = start(program, args + ["-file=" + t.name, "-line=4800"])
                self.assertIsNotNone(t.wait_until_raw(p))
                p.send_signal(signal.SIGINT)
                self.assertEqual(finish(p), (out, err, status))
                self.assertTrue(t.restored())
                t.close()


class Loopback(unittest.TestCase):
    """-send through a pseudo-terminal that plays the loopback plug."""

    def run_loop(self, args, stream=("-count=100", "-seed=1"), **how):
        t = Terminal()
        p = start("seqchk", list(stream) + ["-send", "-file=" + t.name,
                                            "-line=1000000"] + args)
        echoed = t.loopback(p, **how)
        result = finish(p)
        self.assertTrue(t.restored())
        t.close()
        return result, echoed

    # The UART's counts: a pseudo-terminal has none on Linux; Wine's serial
    # driver reports its (zero) counts for one.
    counts = (line("Line errors: 0 framing, 0 parity, 0 overrun, 0 break")
              if MODE == "wine" else "")

    def test_clean_damaged_slow_and_dead(self):
        def flip(at, data):
            if at <= 5000 < at + len(data):
                i = 5000 - at
                data = data[:i] + bytes([data[i] ^ 0x10]) + data[i + 1:]
            return data
        def drop(at, data):
            if at <= 5000 < at + len(data):
                data = data[:5000 - at] + data[5001 - at:]
            return data
        cases = [
            ("clean", ["-size=20000", "-keep"], {},
             (line("Successfully verified 20000 characters"),
              line("Sent 20000 characters") + self.counts, 0), 20000),
            ("damaged", ["-size=20000", "-keep", "-status"], {"damage": flip},
             ("", line("Mismatch at 5000 character: 1 changed (1 bit)")
              + line("Sent 20000 characters") + self.counts
              + line("Checked 20000 characters: 1 damaged place, 1 changed "
                     "(1 bit), 0 missing, 0 extra, bit error rate 6.3e-06"), 1),
             20000),
            # The check ends at the stream's last byte, one byte early:
            # waiting for the byte that was lost would end in the timeout.
            ("a byte lost", ["-size=20000", "-keep", "-status"],
             {"damage": drop},
             ("", line("Mismatch at 5000 character: 1 missing")
              + line("Sent 20000 characters") + self.counts
              + line("Checked 19999 characters: 1 damaged place, 0 changed "
                     "(0 bits), 1 missing, 0 extra, bit error rate 0.0e+00"), 1),
             19999),
            ("slow", ["-size=3000"], {"piece": 7},
             (line("Successfully verified 3000 characters"), "", 0), 3000),
            # All of it is sent well before the timeout; nothing comes back.
            ("dead", ["-size=2000", "-keep", "-status", "-timeout=1"],
             {"echo": False},
             ("", line("Failed to read input after 0 characters - no data for "
                       "1 second") + line("Sent 2000 characters") + self.counts
              + line("Checked 0 characters: 0 damaged places, 0 changed (0 "
                     "bits), 0 missing, 0 extra, bit error rate 0.0e+00"), 2),
             2000),
        ]
        for name, args, how, expected, echoed in cases:
            with self.subTest(case=name):
                result, got = self.run_loop(args, **how)
                self.assertEqual(result, expected)
                self.assertEqual(got, echoed)

    @unittest.skipIf(MODE == "wine", "staged for the native programs only")
    def test_a_far_end_that_hangs_up(self):
        # The plug is pulled once 10000 bytes came back: the input ends and
        # the writes fail, with bytes sent that never came back.
        t = Terminal()
        p = start("seqchk", ["-count=100", "-seed=1", "-send", "-keep",
                             "-status", "-file=" + t.name, "-line=1000000"])
        echoed = 0
        while echoed < 10000 and p.poll() is None:
            if select.select([t.master], [], [], 0.05)[0]:
                data = os.read(t.master, 10000 - echoed)
                t.write(data)
                echoed += len(data)
        os.close(t.master)
        out, err, status = finish(p)
        os.close(t.slave)
        self.assertEqual((out, status), ("", 1))
        got = re.match(r"Input ended after (\d+) characters - (\d+) expected"
                       r"\r\nSent \2 characters\r\nChecked \1 characters: 0 "
                       r"damaged places, 0 changed \(0 bits\), 0 missing, 0 "
                       r"extra, bit error rate 0\.0e\+00\r\n$", err)
        self.assertIsNotNone(got, err)
        self.assertLess(int(got.group(1)), int(got.group(2)))

    def test_a_prbs_sent_and_checked_back(self):
        def flip(at, data):
            if at <= 5000 < at + len(data):
                i = 5000 - at
                data = data[:i] + bytes([data[i] ^ 0x10]) + data[i + 1:]
            return data
        checked = ("Checked 20000 characters of PRBS-31 (inverted, least "
                   "significant bit first): ")
        cases = [
            ("clean", ["-size=20000", "-keep"], {},
             (line(checked + "0 bit errors in 0 bytes, 0 sync losses, 0 "
                   "unlocked bits, bit error rate 0.0e+00"),
              line("Sent 20000 characters") + self.counts, 0)),
            ("a flipped bit", ["-size=20000", "-keep", "-status"],
             {"damage": flip},
             ("", line("Bit errors at 5000: 10 (1 bit)")
              + line("Sent 20000 characters") + self.counts
              + line(checked + "1 bit error in 1 byte, 0 sync losses, 0 "
                     "unlocked bits, bit error rate 6.3e-06"), 1)),
            ("strict and slow", ["-size=3000"], {"piece": 7},
             (line("Successfully verified 3000 characters"), "", 0)),
        ]
        for name, args, how, expected in cases:
            with self.subTest(case=name):
                result, _ = self.run_loop(args, stream=("-prbs=31",), **how)
                self.assertEqual(result, expected)

    def test_numbered_blocks_and_the_json_end_event(self):
        result, _ = self.run_loop(["-numbered", "-size=50000", "-json"])
        out, err, status = result
        self.assertEqual((err, status), ("", 0))
        end = out.splitlines()[-1]
        self.assertIn('"outcome":"verified"', end)
        self.assertIn('"sent_bytes":50000', end)
        self.assertEqual('"line_errors":{' in end, MODE == "wine")


@unittest.skipIf(MODE == "wine", "Windows has no FIFOs")
class TwoPorts(unittest.TestCase):
    """-send=NAME: out through one FIFO, a filter, back through another."""

    def run_pair(self, filter_command, args):
        with tempfile.TemporaryDirectory() as scratch:
            out, back = os.path.join(scratch, "out"), os.path.join(scratch, "back")
            os.mkfifo(out)
            os.mkfifo(back)
            if "$0" not in filter_command:
                filter_command += ' <"$0" >"$1"'
            f = subprocess.Popen(["sh", "-c", filter_command, out, back])
            result = finish(start("seqchk", ["-count=100", "-seed=1",
                                             "-file=" + back, "-send=" + out]
                                  + args))
            f.wait(timeout=30)
            return result

    # Copies its input, with bit 0 of byte 500 flipped.
    FLIP = ("%s -c 'import sys\n"
            "i, o, n = sys.stdin.buffer, sys.stdout.buffer, 0\n"
            "while True:\n"
            " d = bytearray(i.read1(4096))\n"
            " if not d: break\n"
            " if n <= 500 < n + len(d): d[500 - n] ^= 1\n"
            " n += len(d); o.write(d); o.flush()'" % sys.executable)

    def test_through_a_filter(self):
        cases = [
            ("cat", ["-size=1M", "-keep"],
             (line("Successfully verified 1048576 characters"),
              line("Sent 1048576 characters"), 0)),
            (self.FLIP, ["-size=100000", "-keep", "-status"],
             ("", line("Mismatch at 500 character: 1 changed (1 bit)")
              + line("Sent 100000 characters")
              + line("Checked 100000 characters: 1 damaged place, 1 changed "
                     "(1 bit), 0 missing, 0 extra, bit error rate 1.3e-06"),
              1)),
        ]
        for filt, args, expected in cases:
            with self.subTest(filter=filt.split()[0]):
                self.assertEqual(self.run_pair(filt, args), expected)

    def test_a_failed_write_ends_the_run_as_a_failed_read_does(self):
        # The filter stops reading after 3000 bytes but keeps the way back
        # open, so the check waits on while the writes fail.
        out, err, status = self.run_pair(
            'exec 3>"$1"; head -c 3000 <"$0" >&3; sleep 2',
            ["-keep", "-status"])
        self.assertEqual((out, status), ("", 2))
        self.assertRegex(err, r"^Failed to write output after (\d+) characters"
                         r" - Broken pipe\r\nSent \1 characters\r\nChecked "
                         r"3000 characters: 0 damaged places, .*\r\n$")


class Complaints(unittest.TestCase):
    def run_plain(self, program, args, stdin=None):
        p = subprocess.run(command(program, args), input=stdin or b"",
                           capture_output=True, timeout=60)
        return p.stdout.decode("latin-1"), p.stderr.decode("latin-1"), p.returncode

    def test_bad_values_and_devices_that_are_no_line(self):
        usage = {
            "seqchk": line("Usage: SEQCHK -count=count [-file=filename]"),
            "seqgen": line("Usage: SEQGEN -count=count [-size=size] "
                           "[-seed=seed] [-master=file] [-rate=rate] "
                           "[-file=filename]")}
        bad = line("Invalid line settings specified")
        missing = os.path.join(tempfile.gettempdir(), "no-such-port-here")
        cases = []
        for spec in ["", "0", "4294967296", "96O0", "9600,", "9600,9N1",
                     "9600,8X1", "9600,8N3", "9600,rts", "9600,none,8N1",
                     "9600,8N1,none,none", "9600 ,8N1"]:
            for program in ["seqchk", "seqgen"]:
                # Nothing is opened: a missing port is not even looked for.
                cases.append((program, ["-count=10", "-line=" + spec,
                                        "-file=" + missing],
                              ("", bad + usage[program], 2 if program ==
                               "seqgen" else 0)))
        cases += [
            ("seqchk", ["-count=10", "-send", "-file=" + missing, "-status"],
             ("", line("Give a seed or a master file to send")
              + usage["seqchk"], 2)),
            ("seqchk", ["-count=10", "-seed=1", "-send", "-rate=0",
                        "-file=" + missing],
             ("", line("Invalid rate specified") + usage["seqchk"], 0)),
        ]
        for program, args, expected in cases:
            with self.subTest(program=program, args=args):
                self.assertEqual(self.run_plain(program, args), expected)

    def test_a_pipe_is_not_a_line(self):
        for program, args, status in [
                ("seqchk", ["-count=10", "-line=9600"], 0),
                ("seqchk", ["-count=10", "-line=9600", "-status"], 2),
                ("seqgen", ["-count=10", "-line=9600"], 1)]:
            with self.subTest(program=program, args=args):
                out, err, got = self.run_plain(program, args, b"x" * 100)
                name = "standard input" if program == "seqchk" else \
                    "standard output"
                self.assertEqual((out, got), ("", status))
                self.assertRegex(err, "^Cannot set line %s - [^\r\n]+\r\n$" %
                                 name)
                if MODE == "native":
                    self.assertEqual(err, line(
                        "Cannot set line %s - Inappropriate ioctl for device"
                        % name))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
