#!/usr/bin/env python3
"""Many readers on one machine: N runs of velmar1 --display=terminal started
at once, each on a pseudo-terminal of its own (what sshd gives each
session), each reading as a person does: the title's fade, an item opened
and paged through, another item, the exit. Reports the CPU and memory of
each reader and of them all, for N = 10, 50, 100 (or the N given).

    bench/readers.py [--binary build/velmar1] [N ...]

CPU is user plus system time of each run (from wait4); memory is each
run's peak resident set (which counts the program and its libraries
whole), and for all the runs the highest sum of their proportional sets
(PSS: shared pages divided among the runs that share them), sampled every
0.2 s.
"""

import argparse
import fcntl
import os
import pty
import select
import struct
import termios
import time

# What each reader does: (seconds after the previous step, keys).
SCRIPT = [
    (2.5, b"a"),  # the title has faded in: open the introduction
    (1.0, b"\x1b[6~"),  # PgDn
    (0.7, b"\x1b[6~"),
    (0.7, b"\x1b[5~"),  # PgUp
    (0.7, b"\x1b"),  # back to the menu
    (0.7, b"c"),  # a word from Jad Rue
    (1.0, b"\x1b[6~"),
    (0.7, b"\x1b"),
    (0.7, b"\x1b"),  # the exit: its fade and the end page
]


class Reader:
    def __init__(self, binary):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        env.pop("COLORTERM", None)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(binary, [binary, "--display=terminal", "--audio=none", "/NOSND"], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.step = 0
        self.next_at = time.monotonic() + SCRIPT[0][0]
        self.bytes = 0
        self.answered = False
        self.seen = b""
        self.open = True

    def read(self):
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.open = False
            return
        self.bytes += len(data)
        if not self.answered:
            self.seen += data
            if b"\x1b[6n" in self.seen:
                os.write(self.fd, b"\x1b[2;2R")  # a terminal like tmux: no palette
                self.answered = True

    def act(self, now):
        if self.step < len(SCRIPT) and now >= self.next_at:
            os.write(self.fd, SCRIPT[self.step][1])
            self.step += 1
            if self.step < len(SCRIPT):
                self.next_at = now + SCRIPT[self.step][0]


def proportional_kib(pid):
    """The run's share of the memory it uses (PSS): pages it shares with the
    other runs (the program, the libraries) counted once among them all."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(binary, n):
    start = time.monotonic()
    readers = [Reader(binary) for _ in range(n)]
    by_fd = {r.fd: r for r in readers}
    peak_sum = 0
    next_sample = 0.0
    results = {}
    while len(results) < n:
        now = time.monotonic()
        if now >= next_sample:
            peak_sum = max(peak_sum, sum(proportional_kib(r.pid) for r in readers if r.pid not in results))
            next_sample = now + 0.2
        fds = [r.fd for r in readers if r.open]
        ready, _, _ = select.select(fds, [], [], 0.05) if fds else ([], [], [])
        for fd in ready:
            by_fd[fd].read()
        for r in readers:
            if r.open:
                r.act(time.monotonic())
            if r.pid not in results:
                pid, status, usage = os.wait4(r.pid, os.WNOHANG)
                if pid == r.pid:
                    results[r.pid] = (status, usage)
                    os.close(r.fd)
                    r.open = False
    wall = time.monotonic() - start
    cpu = [u.ru_utime + u.ru_stime for _, u in results.values()]
    rss = [u.ru_maxrss for _, u in results.values()]
    failed = sum(1 for s, _ in results.values() if os.waitstatus_to_exitcode(s) != 0)
    return {
        "wall": wall,
        "cpu_mean": sum(cpu) / n,
        "cpu_max": max(cpu),
        "cpu_total": sum(cpu),
        "rss_mean": sum(rss) / n,
        "rss_max": max(rss),
        "rss_peak_sum": peak_sum,
        "bytes_mean": sum(r.bytes for r in readers) / n,
        "failed": failed,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/velmar1")
    parser.add_argument("counts", nargs="*", type=int, default=[10, 50, 100])
    args = parser.parse_args()
    print(f"{os.cpu_count()} cores; each reader: {sum(d for d, _ in SCRIPT):.1f} s of reading")
    print("    N   wall s  CPU s/reader (max)  all CPU s  cores  peak RSS/reader (max) MiB  "
          "all PSS MiB  KB sent/reader  failed")
    for n in args.counts:
        r = run(args.binary, n)
        print(f"{n:5} {r['wall']:8.1f} {r['cpu_mean']:9.2f} ({r['cpu_max']:.2f}) {r['cpu_total']:12.1f}"
              f" {r['cpu_total'] / r['wall']:6.2f} {r['rss_mean'] / 1024:15.1f} ({r['rss_max'] / 1024:.1f})"
              f" {r['rss_peak_sum'] / 1024:14.1f} {r['bytes_mean'] / 1024:15.1f} {r['failed']:7}")


if __name__ == "__main__":
    main()
