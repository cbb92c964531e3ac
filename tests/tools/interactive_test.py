#!/usr/bin/env python3
"""The interactive zbsh through a real pseudo-terminal: banner and prompt, continued lines,
values shown, an error reported briefly and the session going on, help and the full report
under `help report`, Ctrl+C dropping a line and stopping a running statement, keys typed
ahead of the prompt kept, Tab completion, and the history kept for the next session.

Usage: interactive_test.py ZBSH (strace on the PATH). Every read waits at most a few seconds; the shell is killed
at the end whatever happens.
"""
import fcntl
import os
import pty
import re
import select
import shutil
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
    def __init__(self, state_home, argv=None, extra_env=None):
        master, slave = pty.openpty()
        env = dict(os.environ, TERM="xterm", XDG_STATE_HOME=state_home, HOME=state_home,
                   **(extra_env or {}))
        # The terminal is the shell's controlling terminal, as at a user's desk, so that
        # Ctrl+C raises SIGINT.
        self.proc = subprocess.Popen(argv or [ZBSH], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=state_home, env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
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
        # An error is reported by its place and message, and the next line still runs; the
        # whole report waits under `help report`.
        sh.send("FOO()\r")
        report = sh.expect(PROMPT)
        check("<stdin>:6:1: Undefined function: FOO\r\nFOO()\r\n^\r\n" in report,
              f"pointer: {report!r}")
        check("Runtime Error" not in report and "Error Details" not in report,
              f"the short form shows the whole report: {report!r}")
        sh.send("help report\r")
        full = sh.expect(PROMPT)
        check("Runtime Error" in full and "Error BASE/1001  Undefined function: FOO" in full,
              f"help report: {full!r}")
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
        sh.send("help zb_callr\r")
        callr = sh.expect(PROMPT)
        check("ZB_CALLR(address[argument list]) -> value" in callr and "not recorded" not in callr,
              f"help ZB_CALLR: {callr!r}")
        # Ctrl+C drops the line being typed, a continued statement with it.
        sh.send("7 +\r")
        sh.expect(r"\.\.\. ")
        sh.send("1\x03")
        sh.expect(PROMPT)
        sh.send("? 6 * 7\r")
        check("\r\n42\r\n" in sh.expect(PROMPT), "the line after Ctrl+C did not run alone")
        # Ctrl+C stops a running statement; keys typed while one runs wait for the prompt.
        sh.send("ZB_SLEEPT(120)\r")
        sh.expect(r"ZB_SLEEPT\(120\)\r\n")
        sh.send("\x03")
        sh.expect(r"Interrupted\r\n")
        sh.expect(PROMPT)
        sh.send("ZB_SLEEPT(0.3)\r? 'typed' + 'ahead'\r")
        check("typedahead" in sh.expect(r"typedahead\r\n"), "keys typed ahead were lost")
        sh.expect(PROMPT)
        # Tab completes a function name (SUBST is only SUBSTR).
        sh.send("SUBST\t")
        sh.expect(r"R ")  # the line is redrawn with the rest of the name
        sh.send("('abcd', 3)\r")
        check("\r\ncd\r\n" in sh.expect(PROMPT), "the completed call did not run")
        check(sh.leave() == 0, "Ctrl+D did not end with status 0")
    finally:
        sh.close()


def ctrl_d_typed_ahead(state):
    """A Ctrl+D typed while a statement runs ends the shell once the statement is done."""
    sh = Shell(state)
    try:
        sh.expect(PROMPT)
        sh.send("ZB_SLEEPT(0.3)\r")
        sh.expect(r"ZB_SLEEPT\(0.3\)\r\n")
        os.write(sh.fd, b"\x04")
        try:
            check(sh.proc.wait(timeout=WAIT) == 0, "status after a Ctrl+D typed ahead")
        except subprocess.TimeoutExpired:
            raise Failure(f"a Ctrl+D typed ahead was lost: {sh.seen[-200:]!r}")
    finally:
        sh.close()


def ctrl_c_just_after_enter(state):
    """A Ctrl+C that comes after Enter but before the line editor has given the line up stops
    the statement the line starts, as one a moment later does. strace holds the shell at each
    terminal call (the editor gives the terminal back with one), so the key lands there."""
    argv = ["strace", "-f", "-I", "3", "-o", os.devnull, "-e", "trace=ioctl",
            "-e", "inject=ioctl:delay_enter=100000", ZBSH]
    # The leak check of a sanitizer build cannot run under a tracer; the other sessions do it.
    asan = os.environ.get("ASAN_OPTIONS", "")
    sh = Shell(state, argv, {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"})
    try:
        sh.expect(PROMPT)
        sh.send("ZB_SLEEPT(120)\r")
        sh.expect(r"ZB_SLEEPT\(120\)\r\n")
        sh.send("\x03")
        sh.expect(r"Interrupted\r\n")
        sh.expect(PROMPT)
        check(sh.leave() == 0, "status after a Ctrl+C just after Enter")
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
            ctrl_d_typed_ahead(state)
            ctrl_c_just_after_enter(state)
        except Failure as f:
            print("FAILED:", f)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
