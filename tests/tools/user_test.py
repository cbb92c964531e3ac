#!/usr/bin/env python3
"""The installed tools as a user who is not root and cannot write the install: zbsh keeps its
error log in $XDG_STATE_HOME/zb and says so once, `help ZB_CALLR` names its arguments, Ctrl+C
drops a line at the prompt, and lomvar-convert converts every readable file of several.

Usage: user_test.py BUILD_FOLDER. Installs into a fresh prefix; run as root it runs the tools
as the user nobody (setpriv), otherwise as the caller with the prefix made read-only.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import interactive_test  # noqa: E402  (the pseudo-terminal shell driver)

NOBODY = 65534
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def as_user(argv):
    if os.geteuid() != 0:
        return argv
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv


def run(argv, state, timeout=120):
    env = dict(os.environ, HOME=state, XDG_STATE_HOME=state, XDG_DATA_HOME=state)
    return subprocess.run(as_user(argv), capture_output=True, text=True, env=env, cwd=state,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def error_log(prefix, state):
    zbsh = os.path.join(prefix, "bin", "zbsh")
    r = run([zbsh, "-e", "FOO()"], state)
    check(r.returncode == 1, f"zbsh -e FOO(): status {r.returncode}")
    check("Can`t open errorlog file" not in r.stderr, f"errorlog refused: {r.stderr!r}")
    log = os.path.join(state, "zb", "ErrorLog.htm")
    check(os.path.isfile(log) and "Undefined function" in open(log, errors="replace").read(),
          f"no report in {log}")
    check(r.stderr.count("The error log is " + log) == 1, f"where the log is: {r.stderr!r}")
    check(not os.path.exists(os.path.join(prefix, "bin", "ErrorLog.htm")), "log in bin/")


def shell(prefix, state):
    sh = interactive_test.Shell(state, as_user([os.path.join(prefix, "bin", "zbsh")]))
    try:
        sh.expect(interactive_test.PROMPT)
        sh.send("help ZB_CALLR\r")
        text = sh.expect(interactive_test.PROMPT)
        check("ZB_CALLR(address[argument list]) -> value" in text, f"help ZB_CALLR: {text!r}")
        sh.send("3 *\r")
        sh.expect(r"\.\.\. ")
        sh.send("\x03")
        sh.expect(interactive_test.PROMPT)
        sh.send("? 2 + 2\r")
        check("\r\n4\r\n" in sh.expect(interactive_test.PROMPT), "after Ctrl+C")
        check(sh.leave() == 0, "Ctrl+D status")
    except interactive_test.Failure as f:
        failures.append(f"shell: {f}")
    finally:
        sh.close()


def converter(prefix, state):
    a, b = os.path.join(state, "a.txt"), os.path.join(state, "b.txt")
    for path, text in ((a, "salam\n"), (b, "kaman\n")):
        with open(path, "w") as f:
            f.write(text)
        os.chown(path, NOBODY, NOBODY) if os.geteuid() == 0 else None
    r = run([os.path.join(prefix, "bin", "lomvar-convert"), a,
             os.path.join(state, "missing.txt"), b], state)
    check(r.returncode == 2, f"lomvar-convert a missing b: status {r.returncode} {r.stderr!r}")
    check(r.stdout == "سلام\nكمان\n", f"lomvar-convert a missing b: {r.stdout!r}")
    check("missing.txt" in r.stderr, f"the missing file is not named: {r.stderr!r}")


def main():
    build = sys.argv[1]
    prefix = tempfile.mkdtemp(prefix="zb-user-prefix-")
    state = tempfile.mkdtemp(prefix="zb-user-state-")
    try:
        inst = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                              capture_output=True, text=True, timeout=300)
        if inst.returncode != 0:
            print(inst.stdout + inst.stderr)
            return 1
        os.chmod(prefix, 0o755)
        if os.geteuid() == 0:
            os.chown(state, NOBODY, NOBODY)
        else:
            os.chmod(os.path.join(prefix, "bin"), 0o555)
        interactive_test.ZBSH = os.path.join(prefix, "bin", "zbsh")
        error_log(prefix, state)
        shell(prefix, state)
        converter(prefix, state)
    finally:
        if os.geteuid() != 0:
            os.chmod(os.path.join(prefix, "bin"), 0o755)
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(state, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
