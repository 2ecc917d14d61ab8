#!/usr/bin/env python3
"""Bytes the terminal display sends for the start-up (first picture and
fade), opening an item, a PgDn in it, and the exit (fade and final page),
in truecolour, at 256 colours and with the palette (a terminal that answers
the colour query, as xterm does).

velmar1 runs on a pseudo-terminal played by this script, which answers the
start-up probe as the chosen terminal would and counts what arrives until
the output has been quiet for a second (the exit: until the program ends).

    bench/terminal_bytes.py [build/velmar1]
"""

import os
import pty
import select
import sys
import time

QUIET = 1.0  # seconds without output that end a step


def run(binary, mode):
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("COLORTERM", None)
    env.pop("LC_ALL", None)
    if mode == "truecolour":
        env["COLORTERM"] = "truecolor"
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(binary, [binary, "--display=terminal", "--audio=none", "/NOSND"], env)
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = bytearray()
    answered = False

    def read_step(until_eof=False):
        nonlocal answered
        count = 0
        last = time.monotonic()
        while True:
            wait = None if until_eof else max(0.0, QUIET - (time.monotonic() - last))
            ready, _, _ = select.select([fd], [], [], wait if wait is not None else 30)
            if not ready:
                if until_eof:
                    continue
                return count
            try:
                data = os.read(fd, 65536)
            except OSError:
                return count
            if not data:
                return count
            count += len(data)
            last = time.monotonic()
            if not answered:
                seen.extend(data)
                if b"\x1b[6n" in seen:
                    answered = True
                    reply = b""
                    if mode == "palette" and b"\x1b]4;0;?" in seen:
                        reply += b"\x1b]4;0;rgb:0000/0000/0000\x07"
                    reply += b"\x1b[2;2R"
                    os.write(fd, reply)

    steps = {}
    steps["start-up"] = read_step()
    os.write(fd, b"a")
    steps["open item"] = read_step()
    os.write(fd, b"\x1b[6~")
    steps["PgDn"] = read_step()
    os.write(fd, b"\x1b")
    read_step()  # back to the menu
    os.write(fd, b"\x1b")
    steps["exit"] = read_step(until_eof=True)
    os.close(fd)
    os.waitpid(pid, 0)
    return steps


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/velmar1"
    modes = ["truecolour", "256", "palette"]
    results = {m: run(binary, m) for m in modes}
    names = list(results["truecolour"].keys())
    print(f"{'step':<12}" + "".join(f"{m:>12}" for m in modes))
    for n in names:
        print(f"{n:<12}" + "".join(f"{results[m][n]:>12,}" for m in modes))


if __name__ == "__main__":
    main()
