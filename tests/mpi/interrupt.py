#!/usr/bin/env python3
"""Runs a command on a terminal of its own, answers nothing and types Ctrl-C
at the first continue question, as a person at the terminal would.

    interrupt.py COMMAND...

Prints one line: the exit status (a shell's: 128 + N for signal N), the
solutions printed after the Ctrl-C, and the milliseconds the run took to
end after it.
"""
import os
import pty
import select
import sys
import time

pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
out = b""
sent = None
sent_at = 0.0
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.2)
    if not ready:
        continue
    try:
        data = os.read(fd, 65536)
    except OSError:  # the terminal's last process has gone
        break
    if not data:
        break
    out += data
    if sent is None and b"continue [y/n/number]? " in out:
        sent = len(out)
        sent_at = time.monotonic()
        os.write(fd, b"\x03")
_, status = os.waitpid(pid, 0)
took = int((time.monotonic() - sent_at) * 1000) if sent is not None else -1
code = os.waitstatus_to_exitcode(status)
after = out[sent:].count(b"solution:") if sent is not None else -1
print(128 - code if code < 0 else code, after, took)
