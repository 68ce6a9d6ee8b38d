#!/usr/bin/env python3
"""A datagram link through loopback UDP: seqgen's numbered blocks go out one
datagram a block, a relay in the middle drops, repeats and reorders
datagrams at known places, and seqchk -numbered -keep reads what the far
socket receives. The relay hands on one datagram at a time and waits for it
to arrive, so that the kernel never drops one of its own accord.

    udp_relay_test.py native BUILD_DIR
    udp_relay_test.py wine BUILD_DIR WINE_RUN"""

import os
import socket
import subprocess
import sys
import threading
import unittest

MODE, BUILD = sys.argv[1], sys.argv[2]
WINE_RUN = sys.argv[3] if MODE == "wine" else None
COUNT = 1400
BLOCKS = 300


def command(program, args):
    if MODE == "wine":
        return [WINE_RUN, os.path.join(BUILD, program + ".exe")] + args
    return [os.path.join(BUILD, program)] + args


def line(text):
    return text + "\r\n"


def relay(order, checker):
    """Sends seqgen's blocks as datagrams in the given order (block numbers)
    and writes every datagram that arrives into the checker's input."""
    gen = subprocess.run(command("seqgen", ["-numbered", "-count=%d" % COUNT,
                                            "-seed=7",
                                            "-size=%d" % (COUNT * BLOCKS)]),
                         stdout=subprocess.PIPE, check=True)
    blocks = [gen.stdout[i:i + COUNT] for i in range(0, len(gen.stdout), COUNT)]
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    receiver.settimeout(10)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    arrived = []
    for k in order:
        sender.sendto(blocks[k], receiver.getsockname())
        datagram = receiver.recv(65536)
        arrived.append(len(datagram))
        checker.stdin.write(datagram)
    checker.stdin.close()
    sender.close()
    receiver.close()
    return arrived


class DatagramLink(unittest.TestCase):
    maxDiff = None

    def run_link(self, order, *extra):
        checker = subprocess.Popen(
            command("seqchk", ["-numbered", "-count=%d" % COUNT, "-seed=7",
                               "-keep", "-status"] + list(extra)),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        result = {}
        readers = [threading.Thread(target=lambda n=n, f=f: result.__setitem__(
            n, f.read())) for n, f in (("out", checker.stdout),
                                       ("err", checker.stderr))]
        for r in readers:
            r.start()
        arrived = relay(order, checker)
        status = checker.wait(timeout=120)
        for r in readers:
            r.join()
        checker.stdout.close()
        checker.stderr.close()
        self.assertEqual(arrived, [COUNT] * len(order))
        return status, result["out"].decode(), result["err"].decode()

    def test_losses_repeats_and_reordering_are_told_apart(self):
        order = list(range(BLOCKS))
        order[10], order[11] = order[11], order[10]     # a swap
        order.remove(40)
        order.insert(42, 40)                            # delayed by two
        order.insert(order.index(60) + 1, 60)           # sent twice
        for k in range(100, 110):
            order.remove(k)                             # ten lost
        order.insert(order.index(200), 5)               # a stray from far back
        status, out, err = self.run_link(order)
        self.assertEqual(out, "")
        self.assertEqual(err, "".join([
            line("Mismatch at 14000 character: 1400 missing"),
            line("Mismatch at 15400 character: 1400 extra"),
            line("Mismatch at 56000 character: 1400 missing"),
            line("Mismatch at 58800 character: 1400 extra"),
            line("Mismatch at 85400 character: 1400 extra"),
            line("Mismatch at 141400 character: 14000 missing"),
            line("Mismatch at 267400 character: 1400 extra"),
            line("Stream: 420000 positions, 406000 received, 14000 lost, "
                 "2800 out of order, 2800 duplicated"),
            line("Checked 408800 characters: 7 damaged places, 0 changed "
                 "(0 bits), 16800 missing, 5600 extra, bit error rate "
                 "0.0e+00"),
        ]))
        self.assertEqual(status, 1)

    def test_a_clean_link_is_a_success(self):
        status, out, err = self.run_link(list(range(BLOCKS)))
        self.assertEqual((status, out, err),
                         (0, line("Successfully verified 420000 characters"),
                          ""))

    def test_the_end_event_holds_the_stream(self):
        order = list(range(BLOCKS))
        order[10], order[11] = order[11], order[10]
        del order[50]
        status, out, _ = self.run_link(order, "-json")
        end = out.splitlines()[-1]
        self.assertIn('"stream":{"positions":420000,"received":418600,'
                      '"lost_bytes":1400,"out_of_order_bytes":1400,'
                      '"duplicated_bytes":0}', end)
        self.assertEqual(status, 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
