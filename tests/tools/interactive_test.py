#!/usr/bin/env python3
"""The interactive zbsh through a real pseudo-terminal: banner and prompt, continued lines,
values shown, an error reported and the session going on, help, Tab completion, and the
history kept for the next session.

Usage: interactive_test.py ZBSH. Every read waits at most a few seconds; the shell is killed
at the end whatever happens.
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

ZBSH = None
WAIT = 10.0  # seconds for one expected piece of output


class Failure(Exception):
    pass


class Shell:
    def __init__(self, state_home):
        master, slave = pty.openpty()
        env = dict(os.environ, TERM="xterm", XDG_STATE_HOME=state_home, HOME=state_home)
        self.proc = subprocess.Popen([ZBSH], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=state_home, env=env, start_new_session=True)
        os.close(slave)
        self.fd = master
        self.seen = b""  # everything read so far
        self.mark = 0  # where the next expect starts looking

    def send(self, text):
        """Types `text` once the shell reads the terminal key by key (line editing on): what is
        typed while it still works on the line before meets the terminal's own line mode."""
        deadline = time.monotonic() + WAIT
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > deadline:
                raise Failure("the shell never took the terminal for line editing")
            time.sleep(0.005)
        os.write(self.fd, text.encode())

    def expect(self, pattern):
        """Waits for `pattern` (a regular expression) after the last match; returns the text
        between the last match and the end of this one."""
        deadline = time.monotonic() + WAIT
        regex = re.compile(pattern.encode())
        while True:
            m = regex.search(self.seen, self.mark)
            if m:
                between = self.seen[self.mark:m.end()]
                self.mark = m.end()
                return between.decode(errors="replace")
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"no {pattern!r} in {self.seen[self.mark:]!r} "
                          f"(shell {'running' if self.proc.poll() is None else 'ended'})")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise Failure(f"shell ended before {pattern!r}: {self.seen[self.mark:]!r}")
                self.seen += chunk

    def leave(self):
        """Ctrl+D; returns the exit status."""
        self.send("\x04")
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"the shell did not end on Ctrl+D: {self.seen[-300:]!r}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.fd)


def check(condition, message):
    if not condition:
        raise Failure(message)


PROMPT = r"zb> "


def first_session(state):
    sh = Shell(state)
    try:
        banner = sh.expect(PROMPT)
        check(re.search(r"zbsh \d+\.\d+\.\d+", banner) and "help" in banner and
              "Ctrl+D" in banner, f"banner: {banner!r}")
        # An unfinished line continues; the finished statement shows its value.
        sh.send("1 +\r")
        sh.expect(r"\.\.\. ")
        sh.send("2\r")
        check(re.search(r"\r\n3\r\n", sh.expect(PROMPT)), "1 + 2 did not show 3")
        sh.send("s := 'open\r")
        sh.expect(r"\.\.\. ")
        sh.send("string'\r")
        sh.expect(PROMPT)
        sh.send("? LEN(s)\r")
        check("\r\n11\r\n" in sh.expect(PROMPT), "the continued string is not 11 long")
        # An error is reported with its place, and the next line still runs.
        sh.send("FOO()\r")
        report = sh.expect(PROMPT)
        check("Runtime Error" in report and "Error BASE/1001  Undefined function: FOO" in report,
              f"report: {report!r}")
        check("<stdin>:6:1: Undefined function: FOO\r\nFOO()\r\n^\r\n" in report,
              f"pointer: {report!r}")
        sh.send("? 40 + 2\r")
        check("\r\n42\r\n" in sh.expect(PROMPT), "no line ran after the error")
        # Neither an assignment nor NIL is shown (what is typed differs from what a value
        # would show: "2 + 3" and "nil" against "5" and "NIL").
        sh.send("x := 2 + 3\r")
        assigned = sh.expect(PROMPT).split("\r\n")
        sh.send("nil\r")
        nil = sh.expect(PROMPT).split("\r\n")
        check("5" not in assigned and "NIL" not in nil, f"value shown: {assigned} {nil}")
        sh.send("x * 2\r")
        check("\r\n10\r\n" in sh.expect(PROMPT), "x * 2")
        sh.send("help\r")
        check("help NAME" in sh.expect(PROMPT), "help lists no commands")
        sh.send("help substr\r")
        check("SUBSTR(string, start[, count]) -> string" in sh.expect(PROMPT), "help SUBSTR")
        # Tab completes a function name (SUBST is only SUBSTR).
        sh.send("SUBST\t")
        sh.expect(r"R ")  # the line is redrawn with the rest of the name
        sh.send("('abcd', 3)\r")
        check("\r\ncd\r\n" in sh.expect(PROMPT), "the completed call did not run")
        check(sh.leave() == 0, "Ctrl+D did not end with status 0")
    finally:
        sh.close()


def second_session(state):
    check(os.path.exists(os.path.join(state, "zbsh", "history")), "no history file")
    sh = Shell(state)
    try:
        sh.expect(PROMPT)
        sh.send("\x1b[A")  # Up: the last line of the first session comes back
        sh.expect(r"SUBSTR \('abcd', 3\)")
        sh.send("\r")
        check("\r\ncd\r\n" in sh.expect(PROMPT), "the line from the history did not run")
        check(sh.leave() == 0, "second session status")
    finally:
        sh.close()


def main():
    global ZBSH
    ZBSH = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as state:
        try:
            first_session(state)
            second_session(state)
        except Failure as f:
            print("FAILED:", f)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
