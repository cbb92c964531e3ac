#!/usr/bin/env python3
"""The command lines of zbsh and zb-gateway, and where zbsh says a script's errors happened.

Usage: cli_test.py BIN_FOLDER. Runs the real programs in a fresh temporary folder, each
bounded in time, and compares their output and status with the tables below.
"""
import os
import subprocess
import sys
import tempfile

BIN = None
WORK = None
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def matches(actual, want):
    """`want` exactly, or only its start when it ends in "*"."""
    return actual.startswith(want[:-1]) if want.endswith("*") else actual == want


def run(program, args, stdin=b"", cwd=None):
    return subprocess.run([os.path.join(BIN, program)] + args, input=stdin, cwd=cwd or WORK,
                          capture_output=True, timeout=60)


REPORT_END = "\n\nError Details:\n\n"

# Wrong scripts: (script, report line, pointer text). The report is the framework's own
# ("Runtime Error", the message, the details); the pointer follows it on standard error.
WRONG_SCRIPTS = [
    ("? 1\n? \"a\" + 1\n",
     "Error BASE/1081  Argument error: +",
     "script.zb:2:7: Argument error: + expects two numbers, two strings or a date and a "
     "number; got string and number\n? \"a\" + 1\n      ^\n"),
    ("x := 1\n  y := FOO(x)\n",
     "Error BASE/1001  Undefined function: FOO",
     "script.zb:2:8: Undefined function: FOO\n  y := FOO(x)\n       ^\n"),
    ("? LEN(1, 2) + 1\n",
     "Error BASE/1111  Argument error: LEN",
     "script.zb:1:3: Argument error: LEN expects (string or array); got number and number\n"
     "? LEN(1, 2) + 1\n  ^\n"),
    ("? 1, nothing_here\n",
     "Error BASE/1003  Variable does not exist: NOTHING_HERE",
     "script.zb:1:6: Variable does not exist: NOTHING_HERE\n? 1, nothing_here\n     ^\n"),
    ("\t? {1, 2}[3]\n",
     "Error BASE/1132  Bound error: array access [3]",
     "script.zb:1:10: Bound error: array access [3]\n\t? {1, 2}[3]\n\t        ^\n"),
    ("? 1 +\n",
     "Error BASE/1449  Syntax error: line 1: expected an expression at column 6 "
     "(found end of text)",
     "script.zb:1:6: Syntax error: expected an expression (found end of text)\n? 1 +\n     ^\n"),
    ("?? 1\n",
     "Error BASE/1449  Syntax error: line 1: expected an expression at column 2 (found \"? 1\")",
     "script.zb:1:2: Syntax error: expected an expression (found \"? 1\")\n?? 1\n ^\n"),
    ("// a block that fails when it is called later\n"
     "DEFINE(\"HALF\", {|x| x / \"2\"})\n"
     "? 1\n"
     "? HALF(8)\n",
     "Error BASE/1084  Argument error: /",
     "script.zb:2:23: Argument error: / expects two numbers; got number and string\n"
     "DEFINE(\"HALF\", {|x| x / \"2\"})\n                      ^\n"
     "  called from script.zb:4:3\n"),
]


def test_wrong_scripts():
    for script, report, pointer in WRONG_SCRIPTS:
        with open(os.path.join(WORK, "script.zb"), "w") as f:
            f.write(script)
        r = run("zbsh", ["script.zb"])
        err = r.stderr.decode()
        check(r.returncode == 1, f"{script!r}: status {r.returncode}")
        ran_first = script.startswith("? 1\n") or "\n? 1\n" in script
        check(r.stdout.decode() == ("1\n" if ran_first else ""),
              f"{script!r}: stdout {r.stdout!r}")
        want = "Runtime Error\n" + report + REPORT_END + pointer
        check(err == want, f"{script!r}: stderr\n{err!r}\nwanted\n{want!r}")


def test_piped_and_dash_input():
    for args in ([], ["-"]):
        r = run("zbsh", args, stdin=b"? 2\n? 1 +\n? 3\n")
        check(r.returncode == 1 and r.stdout == b"2\n", f"{args}: {r}")
        check(r.stderr.decode().endswith("<stdin>:2:6: Syntax error: expected an expression "
                                         "(found end of text)\n? 1 +\n     ^\n"),
              f"{args}: {r.stderr!r}")


def test_zbsh_options():
    cases = [
        # args, stdin, status, stdout, stderr ("*": only the start)
        (["--help"], b"", 0, "usage: zbsh *", ""),
        (["-h"], b"", 0, "usage: zbsh *", ""),
        (["--version"], b"", 0, "zbsh *", ""),
        (["-e", "? 6 * 7"], b"", 0, "42\n", ""),
        (["-e", "x := 2", "-e", "? x + 1, ZBSH_ARGS", "a", "-b"], b"", 0, "3 {\"a\", \"-b\"}\n",
         ""),
        (["-e", "? ZBSH_ARGS", "--", "-e"], b"", 0, "{\"-e\"}\n", ""),
        (["-", "p", "--q"], b"? ZBSH_ARGS\n", 0, "{\"p\", \"--q\"}\n", ""),
        (["script.zb", "--", "-v"], b"", 0, "{\"-v\"}\n", ""),
        (["--", "script.zb", "w"], b"", 0, "{\"w\"}\n", ""),
        (["-e", "? FOO()"], b"", 1, "", "Runtime Error\n*"),
        (["-x"], b"", 2, "", "zbsh: unknown option -x\nusage: zbsh *"),
        (["--nope"], b"", 2, "", "zbsh: unknown option --nope\nusage: zbsh *"),
        (["-e"], b"", 2, "", "zbsh: -e needs an expression\nusage: zbsh *"),
        (["missing.zb"], b"", 1, "", "zbsh: cannot open missing.zb: No such file or directory\n"),
    ]
    with open(os.path.join(WORK, "script.zb"), "w") as f:
        f.write("? ZBSH_ARGS\n")
    for args, stdin, status, out, err in cases:
        r = run("zbsh", args, stdin=stdin)
        check(r.returncode == status, f"zbsh {args}: status {r.returncode}, wanted {status}")
        check(matches(r.stdout.decode(), out), f"zbsh {args}: stdout {r.stdout!r}")
        check(matches(r.stderr.decode(), err), f"zbsh {args}: stderr {r.stderr!r}")
    r = run("zbsh", ["--version"])
    check(r.stdout.decode().count("\n") == 1, f"version: {r.stdout!r}")


def test_gateway_options():
    empty = tempfile.mkdtemp(dir=WORK)
    no_tables = os.path.join(empty, "made shared")
    os.mkdir(no_tables)
    cases = [
        # args, folder to run in, status, stdout, stderr ("*": only the start)
        (["--help"], WORK, 0, "usage: zb-gateway *", ""),
        (["--version"], WORK, 0, "zb-gateway *", ""),
        (["-q"], WORK, 2, "", "zb-gateway: unknown option -q\nusage: zb-gateway *"),
        (["a", "b"], WORK, 2, "", "zb-gateway: more than one VSL PATH\nusage: zb-gateway *"),
        ([], empty, 1, "",
         "zb-gateway: no VSL PATH given and VETOPATH.TXT is missing in the current folder\n*"),
        (["made shared\\"], empty, 1, "",
         "zb-gateway: the shared table ZB1.DBF is missing in made shared\n"),
        (["nowhere"], empty, 1, "",
         "zb-gateway: the folder of the shared tables nowhere does not exist\n"),
    ]
    for args, cwd, status, out, err in cases:
        r = run("zb-gateway", args, cwd=cwd)
        check(r.returncode == status, f"zb-gateway {args}: status {r.returncode}")
        check(matches(r.stdout.decode(), out), f"zb-gateway {args}: stdout {r.stdout!r}")
        check(matches(r.stderr.decode(), err), f"zb-gateway {args}: stderr {r.stderr!r}")


def main():
    global BIN, WORK
    BIN = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        WORK = work
        for test in (test_wrong_scripts, test_piped_and_dash_input, test_zbsh_options,
                     test_gateway_options):
            test()
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
