#!/usr/bin/env python3
"""The metrics as a lab's monitoring takes them: a real node_exporter
serves the programs' files through its textfile collector, and a real
Prometheus server scrapes it every second.

    prometheus_test.py BUILD_DIR

- A run with planted damage, seqgen paced into seqchk -keep, shows its
  figures in Prometheus's HTTP API, and seqchk_running goes from 1 to 0.
- node_exporter, scraped in a tight loop while runs rewrite a file 1000
  times, never serves a partial or an invalid one.

Every server listens on the loopback only, on a free port, and is stopped
at the end. Without Debian's prometheus and prometheus-node-exporter the
cases are skipped (exit 77), with a line that says so."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request

BUILD = sys.argv[1]
SEQCHK = os.path.join(BUILD, "seqchk")
SEQGEN = os.path.join(BUILD, "seqgen")
NODE_EXPORTER = shutil.which("prometheus-node-exporter") or shutil.which(
    "node_exporter")
PROMETHEUS = shutil.which("prometheus")
# Every wait ends by this much, however loaded the machine is.
DEADLINE = 45.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url):
    with urllib.request.urlopen(url, timeout=5) as answer:
        return answer.read().decode()


def wait_for(what, probe, deadline=DEADLINE):
    """Calls probe until it gives something true, and returns that."""
    end = time.monotonic() + deadline
    last = None
    while time.monotonic() < end:
        try:
            last = probe()
            if last:
                return last
        except (OSError, ValueError, KeyError) as error:
            last = error
        time.sleep(0.1)
    raise AssertionError(f"{what}: not within {deadline} s (last: {last!r})")


class Servers:
    """node_exporter on a folder of its own, and Prometheus scraping it."""

    def __init__(self, folder, prometheus):
        self.folder = folder
        self.textfiles = os.path.join(folder, "textfiles")
        os.mkdir(self.textfiles)
        self.processes = []
        self.node_port = free_port()
        self.node_url = f"http://127.0.0.1:{self.node_port}/metrics"
        self.start([NODE_EXPORTER,
                    f"--web.listen-address=127.0.0.1:{self.node_port}",
                    "--collector.disable-defaults",
                    "--collector.textfile",
                    f"--collector.textfile.directory={self.textfiles}"],
                   "node_exporter.log")
        wait_for("node_exporter answers", lambda: get(self.node_url))
        if not prometheus:
            return
        self.prom_port = free_port()
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w") as out:
            out.write("global:\n"
                      "  scrape_interval: 1s\n"
                      "  evaluation_interval: 1s\n"
                      "scrape_configs:\n"
                      "  - job_name: node\n"
                      "    static_configs:\n"
                      f"      - targets: ['127.0.0.1:{self.node_port}']\n")
        self.start([PROMETHEUS, f"--config.file={config}",
                    f"--storage.tsdb.path={os.path.join(folder, 'data')}",
                    f"--web.listen-address=127.0.0.1:{self.prom_port}",
                    "--log.level=warn"],
                   "prometheus.log")
        wait_for("Prometheus is ready", lambda: get(
            f"http://127.0.0.1:{self.prom_port}/-/ready"))
        wait_for("Prometheus scrapes node_exporter",
                 lambda: self.query('up{job="node"}') == [1.0])

    def start(self, command, log):
        with open(os.path.join(self.folder, log), "w") as out:
            self.processes.append(subprocess.Popen(
                command, stdout=out, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL))

    def query(self, expression):
        """The values of an instant query, in the order of their series."""
        url = (f"http://127.0.0.1:{self.prom_port}/api/v1/query?" +
               urllib.parse.urlencode({"query": expression}))
        answer = json.loads(get(url))
        if answer["status"] != "success":
            raise ValueError(answer)
        return [float(r["value"][1]) for r in answer["data"]["result"]]

    def stop(self):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


# One sample line as the programs write them: a name, labels, a value.
SAMPLE = re.compile(r'^([a-z_:]+)\{((?:[a-z_]+="(?:[^"\\]|\\.)*",?)*)\} (\S+)$')


class Metrics(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="seqchk-prometheus-")
        self.servers = None

    def tearDown(self):
        if self.servers:
            self.servers.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_damaged_run_shows_in_prometheus(self):
        if not PROMETHEUS:
            self.skipTest("prometheus is not installed")
        self.servers = Servers(self.folder, prometheus=True)
        prom = os.path.join(self.servers.textfiles, "link.prom")
        size = 2 * 1024 * 1024
        # Two bytes with 4 bits flipped each, far apart.
        damage = ("import sys\n"
                  "data = sys.stdin.buffer\n"
                  "out = sys.stdout.buffer\n"
                  "at = 0\n"
                  "flip = {300000, 1500000}\n"
                  "while True:\n"
                  "    chunk = bytearray(data.read1(65536))\n"
                  "    if not chunk:\n"
                  "        break\n"
                  "    for f in flip:\n"
                  "        if at <= f < at + len(chunk):\n"
                  "            chunk[f - at] ^= 0x0F\n"
                  "    at += len(chunk)\n"
                  "    out.write(chunk)\n"
                  "    out.flush()\n")
        gen = subprocess.Popen(
            [SEQGEN, "-count=4096", "-seed=3", f"-size={size}", "-rate=400K"],
            stdout=subprocess.PIPE)
        filt = subprocess.Popen([sys.executable, "-c", damage],
                                stdin=gen.stdout, stdout=subprocess.PIPE)
        gen.stdout.close()
        check = subprocess.Popen(
            [SEQCHK, "-count=4096", "-seed=3", "-keep", "-progress=1",
             f"-metrics={prom}", "-name=lab1"],
            stdin=filt.stdout, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        filt.stdout.close()
        try:
            out, err = check.communicate(timeout=DEADLINE)
        finally:
            for process in (check, gen, filt):
                if process.poll() is None:
                    process.kill()
                process.wait()
        self.assertIn(b"2 damaged places, 2 changed (8 bits)", err)
        # The run took over 5 s, so some scrape saw it running; the last
        # write says it ended.
        wait_for("the run's figures, and seqchk_running from 1 to 0", lambda: (
            self.servers.query(
                'max_over_time(seqchk_running{link="lab1"}[5m])') == [1.0] and
            self.servers.query('seqchk_running{link="lab1"}') == [0.0] and
            self.servers.query(
                'seqchk_bit_errors_total{link="lab1"}') == [8.0] and
            self.servers.query(
                'seqchk_changed_bytes_total{link="lab1"}') == [2.0] and
            self.servers.query(
                'seqchk_checked_bytes_total{link="lab1"}') == [float(size)]
            and self.servers.query(
                'seqchk_outcome{link="lab1",outcome="damaged"}') == [1.0]))
        # What a dashboard asks: the links whose last write is old.
        self.assertEqual(self.servers.query(
            'time() - node_textfile_mtime_seconds{file=~".*link.prom"} > 60'),
            [])

    def test_a_scrape_never_sees_half_a_file(self):
        self.servers = Servers(self.folder, prometheus=False)
        prom = os.path.join(self.servers.textfiles, "churn.prom")
        done = threading.Event()
        problems = []
        scrapes = [0]
        always = {"seqchk_info", "seqchk_running",
                  "seqchk_start_timestamp_seconds",
                  "seqchk_checked_bytes_total"}

        def scrape():
            while not done.is_set():
                text = get(self.servers.node_url)
                scrapes[0] += 1
                if "node_textfile_scrape_error 0" not in text.splitlines():
                    problems.append("a scrape error (node_exporter could "
                                    "not read a file)")
                    return
                names = {}
                for line in text.splitlines():
                    if 'link="churn"' not in line:
                        continue
                    match = SAMPLE.match(line)
                    if not match:
                        problems.append("a bad line: " + line)
                        return
                    names[match.group(1)] = float(match.group(3))
                if not names:
                    continue  # not written yet
                wanted = set(always)
                if names.get("seqchk_running") == 0:
                    wanted.add("seqchk_outcome")
                if not wanted <= names.keys():
                    problems.append(f"a partial file: {sorted(names)}")
                    return

        scraper = threading.Thread(target=scrape)
        scraper.start()
        try:
            # Each run writes twice, at its start and at its end.
            for run in range(500):
                subprocess.run(
                    [SEQCHK, "-count=4", f"-metrics={prom}", "-name=churn"],
                    input=b"abcd" * (run % 50 + 1), stdout=subprocess.DEVNULL,
                    check=True, timeout=DEADLINE)
        finally:
            done.set()
            scraper.join(timeout=DEADLINE)
        self.assertEqual(problems, [])
        self.assertGreater(scrapes[0], 20)


if __name__ == "__main__":
    if not NODE_EXPORTER:
        print("SKIP: prometheus-node-exporter is not installed "
              "(Debian: apt-get install prometheus prometheus-node-exporter)")
        sys.exit(77)
    if not PROMETHEUS:
        print("SKIP (in part): prometheus is not installed "
              "(Debian: apt-get install prometheus)")
    sys.argv[1:] = sys.argv[2:]
    unittest.main(verbosity=2)
