"""The pseudo-terminals and programs the serial-line cases drive: how a
program is started (natively, or under Wine with its COM port mapped to a
pseudo-terminal), the stream seqgen writes, and a terminal whose far end
this script plays.

The mode and the build folder come from the command line of the case file
that imports this: MODE BUILD_DIR [WINE_RUN]."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

MODE, BUILD = sys.argv[1], sys.argv[2]
WINE_RUN = sys.argv[3] if MODE == "wine" else None
TCGETS2 = 0x802C542A  # _IOR('T', 0x2A, struct termios2) on x86 Linux
CMSPAR = 0o10000000000
CRTSCTS = 0o20000000000


def line(text):
    return text + "\r\n"


def command(program, args):
    if MODE == "wine":
        return [WINE_RUN, os.path.join(BUILD, program + ".exe")] + args
    return [os.path.join(BUILD, program)] + args


def stream(count, size, *extra):
    """The stream seqgen writes, from the program under test."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "s")
        subprocess.run(command("seqgen", ["-count=%d" % count, "-size=%d" % size,
                                          "-file=" + path] + list(extra)),
                       check=True)
        with open(path, "rb") as f:
            return f.read()


class Terminal:
    """A pseudo-terminal whose slave side the program opens by name."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.name = self.path
        if MODE == "wine":
            self.name = "COM9"
            prefix = os.environ.get("WINEPREFIX",
                                    os.path.expanduser("~/.wine"))
            link = os.path.join(prefix, "dosdevices", "com9")
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(self.path, link)
        self.before = self.modes()

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def modes(self):
        return termios.tcgetattr(self.slave)

    def restored(self):
        """The line is as it was before the program ran. Wine puts back the
        DCB it read, which its driver turns into termios again: only what a
        DCB holds comes back (the speed and the frame), not the rest."""
        if MODE == "native":
            return self.modes() == self.before
        held = termios.CBAUD | termios.CSIZE | termios.CSTOPB | \
            termios.PARENB | termios.PARODD | CMSPAR | CRTSCTS
        return (self.modes()[2] & held, self.modes()[4:6]) == \
            (self.before[2] & held, self.before[4:6])

    def speed(self):
        raw = fcntl.ioctl(self.slave, TCGETS2, bytes(44))
        return struct.unpack_from("I", raw, 40)[0]

    def wait_until_raw(self, process, seconds=20):
        """The modes once the program has set the line (None if never)."""
        end = time.time() + seconds
        while time.time() < end and process.poll() is None:
            modes = self.modes()
            if not modes[3] & termios.ICANON:
                return modes
            time.sleep(0.01)
        return None

    def write(self, data):
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                time.sleep(0.001)

    def loopback(self, process, damage=None, piece=None, echo=True):
        """Echoes what the program writes back to it until it ends;
        damage(offset, bytes) may change each piece. The count echoed."""
        echoed = 0
        while process.poll() is None:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, piece or 65536)
            except (BlockingIOError, OSError):
                continue
            if damage:
                data = damage(echoed, data)
            echoed += len(data)
            if echo:
                if piece:
                    time.sleep(0.002)
                self.write(data)
        return echoed


def start(program, args):
    return subprocess.Popen(command(program, args), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(process, timeout=60):
    out, err = process.communicate(timeout=timeout)
    return out.decode("latin-1"), err.decode("latin-1"), process.returncode
