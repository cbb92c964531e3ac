#!/usr/bin/env python3
"""Multi-process tests of the TCP line protocol: zbsh listeners and clients talking over
127.0.0.1, and peers written here in plain Python sockets (programs we did not write in the
framework) speaking the same wire protocol.

Usage: tcp_e2e.py ZBSH SCENARIO. Every wait is bounded; every process is killed at the end.
The framework's console trace of each zbsh process (its standard error) is what is checked
for the lines that arrived.
"""
import errno
import os
import resource
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ZBSH = None
GATEWAY = os.environ.get("ZB_GATEWAY")
WORK = None


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Zbsh:
    """A zbsh process running one of the scripts beside this file."""

    count = 0

    def __init__(self, script, *args, env=None, fd_limit=None):
        Zbsh.count += 1
        self.name = f"{script}-{Zbsh.count}"
        self.err_path = os.path.join(WORK, self.name + ".err")
        self.lines = []
        self.proc = subprocess.Popen(
            [ZBSH, os.path.join(HERE, script + ".zb"), *args],
            cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(self.err_path, "wb"), env={**os.environ, **(env or {})},
            preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (fd_limit, fd_limit)))
            if fd_limit else None)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.append(raw.decode("latin-1").rstrip("\n"))

    def port(self, limit=20):
        """The port a listener printed as "PORT n"."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            for line in self.lines:
                if line.startswith("PORT "):
                    return int(line.split()[1])
            if self.proc.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.02)
        raise Failure(f"{self.name} printed no port; stderr:\n{self.trace()[-2000:]}")

    def trace(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("latin-1")

    def trace_lines(self):
        return self.trace().split("\n")

    def wait_trace(self, text, limit=20):
        """Waits until the console trace holds `text`."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if text in self.trace():
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        check(text in self.trace(), f"{self.name}: no {text!r} in the trace; tail: {self.trace()[-600:]!r}")

    def finish(self, limit=60):
        """Waits for the end; returns {word: value} of what it printed."""
        try:
            rc = self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure(f"{self.name} did not end within {limit} s")
        self.reader.join(5)
        check(rc == 0, f"{self.name} ended with {rc}; stderr tail:\n{self.trace()[-2000:]}")
        result = {}
        for line in self.lines:
            parts = line.split(" ", 1)
            result[parts[0]] = parts[1] if len(parts) > 1 else ""
        return result

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(10)


def data_lines(proc):
    """The data lines the framework delivered, in order ("Data : " trace lines)."""
    return [l[len("Data : "):] for l in proc.trace_lines() if l.startswith("Data : ")]


def veto_lines(proc):
    return [l[len("Veto : "):] for l in proc.trace_lines() if l.startswith("Veto : ")]


class Wire:
    """A plain Python socket speaking the line protocol."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(10)
        self.buffer = b""

    @classmethod
    def connect(cls, port):
        return cls(socket.create_connection(("127.0.0.1", port), timeout=10))

    def send(self, data):
        self.sock.sendall(data)

    def line(self, limit=10):
        """The next CR LF line as bytes, or None on time-out or close."""
        end = time.monotonic() + limit
        while b"\r\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except (socket.timeout, ConnectionResetError):  # a reset is a close too
                return None
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def close(self):
        self.sock.close()


# --- scenarios ----------------------------------------------------------------------------


def conversation():
    """Two zbsh processes: handshake, data both ways, a veto each way."""
    lsn = Zbsh("listener", "reply")
    port = lsn.port()
    cli = Zbsh("client", f"port={port}", "name=CLA", "connect", "data:hello listener",
               "veto:PING", "wait:3", "veto:QUIT")
    c = cli.finish()
    l = lsn.finish()
    check(c["STATUS"] == "2", f"client state {c['STATUS']}")
    check(c["GOT"] == "3", f"client got {c['GOT']}")
    check("Connection Status : Connection Accepted" in cli.trace_lines(), "no accepting answer")
    check(data_lines(cli) == ["ack1", "pong data"], f"client data {data_lines(cli)}")
    check(veto_lines(cli) == ["PONG"], f"client vetos {veto_lines(cli)}")
    t = lsn.trace_lines()
    for want in ["Sender Server Name : CLA", "Sender Server Type : Slave",
                 "Sender Server Eigen Value : 007"]:
        check(want in t, f"listener trace lacks {want!r}")
    check(data_lines(lsn) == ["hello listener"], f"listener data {data_lines(lsn)}")
    check(veto_lines(lsn) == ["PING", "QUIT"], f"listener vetos {veto_lines(lsn)}")
    check(l["REQUESTS"] == "1" and l["DATA"] == "1" and l["FILED"] == "1", str(l))


def feedback():
    """Feedback echo with two clients: each line reaches both, its sender included."""
    lsn = Zbsh("listener", "feedback", "data=2")
    port = lsn.port()
    b = Zbsh("client", f"port={port}", "name=CLB", "connect", "wait:1", "data:from B", "wait:2")
    b.wait_trace("Connection Status : Connection Accepted")
    a = Zbsh("client", f"port={port}", "name=CLA", "connect", "data:from A", "wait:2")
    ra, rb = a.finish(), b.finish()
    lsn.finish()
    for proc, r in ((a, ra), (b, rb)):
        check(r["GOT"] == "2", f"{proc.name} got {r['GOT']}")
        check(data_lines(proc) == ["from A", "from B"], f"{proc.name}: {data_lines(proc)}")
    check(data_lines(lsn) == ["from A", "from B"], f"listener: {data_lines(lsn)}")
    check(sum(1 for l in lsn.trace_lines() if l == " Send Data :from A") == 2, "echo count")


def multisend():
    """Multi-send off: a reply goes to the sender only; on: to every client."""
    lsn = Zbsh("listener")
    port = lsn.port()
    b = Zbsh("client", f"port={port}", "name=CLB", "connect", "wait:2")
    b.wait_trace("Connection Status : Connection Accepted")
    a = Zbsh("client", f"port={port}", "name=CLA", "connect",
             "veto:BCAST", "wait:1", "veto:MULTION", "veto:BCAST", "wait:2",
             "veto:MULTIOFF", "veto:BCAST", "wait:3", "veto:MULTION", "veto:BCAST", "wait:4",
             "veto:QUIT")
    ra, rb = a.finish(), b.finish()
    lsn.finish()
    check(data_lines(a) == ["broadcast1", "broadcast2", "broadcast3", "broadcast4"],
          f"A: {data_lines(a)}")
    check(data_lines(b) == ["broadcast2", "broadcast4"], f"B: {data_lines(b)}")
    check(ra["GOT"] == "4" and rb["GOT"] == "2", f"{ra} {rb}")


def refused():
    """A refused second client leaves the first connected; a later one is accepted."""
    lsn = Zbsh("listener", "refuse=2", "multisend", "data=1")
    port = lsn.port()
    a = Zbsh("client", f"port={port}", "name=CLA", "connect", "wait:1", "data:after refusal")
    a.wait_trace("Connection Status : Connection Accepted")
    b = Zbsh("client", f"port={port}", "name=CLB", "connect", "data:refused data")
    rb = b.finish()
    check(rb["STATUS"] == "0", f"B state {rb['STATUS']}")
    tb = b.trace_lines()
    check("Connection Status : Connection Refused" in tb, "B was not refused")
    check(" No Connection To Send Data " in tb, "B sent without a connection")
    c = Zbsh("client", f"port={port}", "name=CLC", "connect", "veto:BCAST", "wait:1")
    rc = c.finish()
    ra = a.finish()
    l = lsn.finish()
    check(ra["GOT"] == "1" and rc["GOT"] == "1", f"{ra} {rc}")
    check(data_lines(a) == ["broadcast1"] and data_lines(c) == ["broadcast1"], "broadcast")
    t = lsn.trace()
    check(t.index("Connection Refused") < t.index("Data : after refusal"), "order")
    check("refused data" not in t, "data of the refused client arrived")
    # The refused client is not in the list; A and C are, unless one of them has ended and
    # was closed and dropped before the listener stopped.
    check(l["REQUESTS"] == "3" and l["CLIENTS"] in ("1", "2") and l["STATE"] == "2", str(l))


def foreign_client():
    """A Python client speaks the protocol to a zbsh listener with feedback and replies."""
    lsn = Zbsh("listener", "feedback", "reply")
    port = lsn.port()
    w = Wire.connect(port)
    w.send(b"PY\r\nForeign\r\n042\r\n")
    check(w.line() == b"Connection Accepted", "handshake answer")
    w.send(b"hello from python\r\n")
    check(w.line() == b"ack1", "reply")
    check(w.line() == b"hello from python", "echo")
    w.send(b"[(*vetosys*)]PING\r\n")
    check(w.line() == b"[(*VETOSYS*)]PONG", "veto answer")
    check(w.line() == b"pong data", "data answer")
    check(w.line() == b"[(*vetosys*)]PING", "veto echo")
    w.send(b"   \r\n")
    check(w.line(1.0) is None, "a blank line was answered or echoed")
    w.send(b"[(*VETOSYS*)]QUIT\r\n")
    check(w.line() == b"[(*VETOSYS*)]QUIT", "quit echo")
    l = lsn.finish()
    check(w.line(2) is None, "more after the end")
    w.close()
    t = lsn.trace_lines()
    for want in ["Sender Server Name : PY", "Sender Server Type : Foreign",
                 "Sender Server Eigen Value : 042", "Veto : PING", "Veto : QUIT"]:
        check(want in t, f"listener trace lacks {want!r}")
    check(data_lines(lsn) == ["hello from python"], f"data {data_lines(lsn)}")
    check(not any(x.endswith(":   ") for x in t), "blank line traced")
    check(l["DATA"] == "1" and l["VETOS"] == "2", str(l))


def foreign_listener():
    """A Python listener answers in lower case with trailing blanks: the zbsh client accepts."""
    server = socket.create_server(("127.0.0.1", 0))
    server.settimeout(20)
    port = server.getsockname()[1]
    cli = Zbsh("client", f"port={port}", "name=CLA", "connect", "data:after lower case",
               "wait:1")
    conn, _ = server.accept()
    w = Wire(conn)
    greeting = [w.line(), w.line(), w.line()]
    check(greeting == [b"CLA", b"Slave", b"007"], f"greeting {greeting}")
    w.send(b"connection accepted   \r\n")
    check(w.line() == b"after lower case", "data after the answer")
    w.send(b"[(*VETOSYS*)]BYE\r\n")
    r = cli.finish()
    check(r["STATUS"] == "2" and r["GOT"] == "1", str(r))
    check(veto_lines(cli) == ["BYE"], f"vetos {veto_lines(cli)}")
    w.close()
    # A refusal, and a listener that never answers, leave the client unconnected.
    for answer in (b"Connection Refused\r\n", None):
        cli = Zbsh("client", f"port={port}", "connect", "data:x")
        conn, _ = server.accept()
        w = Wire(conn)
        greeting = [w.line(), w.line(), w.line()]
        if answer:
            w.send(answer)
        else:
            w.close()
        r = cli.finish()
        check(r["STATUS"] == "0", f"answer {answer}: state {r['STATUS']}")
        check(" No Connection To Send Data " in cli.trace_lines(), "sent unconnected")
        if answer:
            check(w.line(1) is None, "data sent after a refusal")
            w.close()
    server.close()


def ten_clients():
    """Ten clients send 10,000 lines each: every line arrives once, unchanged, in order."""
    clients, lines = 10, 10000
    lsn = Zbsh("listener", f"data={clients * lines}", "time=240")
    port = lsn.port()
    procs = [Zbsh("client", f"port={port}", f"name=C{k}", "time=240", "connect",
                  f"many:{lines}:C{k}-") for k in range(clients)]
    for p in procs:
        r = p.finish(240)
        check(r["STATUS"] == "2" and r["SENT"] == str(lines), f"{p.name}: {r}")
    l = lsn.finish(240)
    check(l["DATA"] == str(clients * lines), f"listener counted {l['DATA']}")
    got = {k: [] for k in range(clients)}
    for line in data_lines(lsn):
        m = re.fullmatch(r"C(\d+)-(\d+)", line)
        check(m is not None, f"unexpected line {line[:80]!r}")
        got[int(m.group(1))].append(int(m.group(2)))
    for k in range(clients):
        check(got[k] == list(range(1, lines + 1)), f"client {k}: {len(got[k])} lines, "
              f"first differences at {next((i for i, n in enumerate(got[k]) if n != i + 1), None)}")


def failures():
    """An abrupt disconnect, a 10 MB line and a port already in use: no crash, no lost line, the
    departed clients closed."""
    big = 10 * 1024 * 1024
    lsn = Zbsh("listener", "time=120", "multisend")
    port = lsn.port()
    # A second listener on the same port cannot bind; it says why and keeps running.
    busy = Zbsh("listener", f"port={port}", "time=2")
    rb = busy.finish()
    check(rb["STATE"] == "1" and rb["CLIENTS"] == "0", str(rb))
    tb = busy.trace_lines()
    check(" Bind Failed, Error Code : 98" in tb, "no bind failure in the trace")
    check(sum(1 for l in tb if l == "before accept") == 1, "accept requested again")
    check(any(l.startswith("Accept Failed, Error Code : ") for l in tb), "no accept failure")

    a = Zbsh("client", f"port={port}", "name=CLA", "time=120", "connect", "many:1000000:A-")
    # B ends the listener, but only once the listener has broadcast (below): a QUIT read
    # before the other clients' departures would leave them unseen.
    b = Zbsh("client", f"port={port}", "name=CLB", "time=120", "connect", "many:1000:B-",
             f"big:{big}", "many:1000:B-", "wait:1", "veto:QUIT")
    lsn.wait_trace("Data : A-100", 60)
    a.kill()
    # A foreign client that drops its connection with a reset in the middle of a line.
    w = Wire.connect(port)
    w.send(b"PY\r\nForeign\r\n042\r\n")
    check(w.line() == b"Connection Accepted", "handshake answer")
    w.send(b"half a li")
    w.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    w.close()
    end = time.monotonic() + 60
    while time.monotonic() < end and len(closed_traced(lsn)) < 2:
        time.sleep(0.2)  # the trace holds the 10 MB line twice: not read too often
    # A broadcast to every client still there lets B send its QUIT.
    q = accepted_wire(port, "CLQ")
    q.send(b"[(*VETOSYS*)]BCAST\r\n")
    rb = b.finish(120)
    l = lsn.finish(120)
    check(q.line() == b"broadcast1", "no broadcast")
    q.close()
    check(rb["STATUS"] == "2" and rb["SENT"] == "2000", str(rb))
    lines = data_lines(lsn)
    b_lines = [x for x in lines if x.startswith("B-") or x.startswith("h")]
    want = [f"B-{n}" for n in range(1, 1001)] + ["h" * big] + [f"B-{n}" for n in range(1001, 2001)]
    check(b_lines == want, f"B: {len(b_lines)} lines")
    a_numbers = [int(x[2:]) for x in lines if x.startswith("A-")]
    check(a_numbers == list(range(1, len(a_numbers) + 1)) and len(a_numbers) >= 100,
          f"A: {len(a_numbers)} lines, not 1..n")
    check(not any("half a li" in x for x in lines), "a partial line was delivered")
    # The two clients that went away were closed and dropped; B and Q are still connected.
    closed = closed_traced(lsn)
    check(len(closed) == 2, f"closed clients traced: {closed}")
    check(l["CLIENTS"] == "2", str(l))


def closed_traced(proc):
    """The trace lines of the clients a listener closed because they left or failed."""
    return [x for x in proc.trace_lines() if x.startswith(" Connection Closed, Error Code : ")]


def accepted_wire(port, name, source=None):
    """A plain client that connected (from `source` when given), greeted and was accepted."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                    source_address=(source, 0) if source else None)
    w = Wire(sock)
    w.send(f"{name}\r\nSlave\r\n007\r\n".encode())
    check(w.line() == b"Connection Accepted", f"{name} was not accepted")
    return w


def listening_address(port):
    """The local address of the socket listening on `port`, from /proc/net/tcp."""
    with open("/proc/net/tcp") as f:
        for row in f.read().splitlines()[1:]:
            local, state = row.split()[1], row.split()[3]
            address, p = local.split(":")
            if state == "0A" and int(p, 16) == port:
                return socket.inet_ntoa(bytes.fromhex(address)[::-1])
    return None


def bind_address():
    """The listener binds 127.0.0.1 unless ZB_VSL4_ADDRESS names another address."""
    for env, want in (({}, "127.0.0.1"), ({"ZB_VSL4_ADDRESS": "0.0.0.0"}, "0.0.0.0")):
        lsn = Zbsh("listener", "time=10", env=env)
        port = lsn.port()
        got = listening_address(port)
        lsn.kill()
        check(got == want, f"{env}: listening on {got}")


def idle_clients():
    """100 idle clients and one sender: every line arrives, in order."""
    idle, lines = 100, 2000
    lsn = Zbsh("listener", f"data={lines}", "time=120")
    port = lsn.port()
    quiet = [accepted_wire(port, f"IDLE{k}") for k in range(idle)]
    s = Zbsh("client", f"port={port}", "name=SND", "time=120", "connect", f"many:{lines}:S-")
    r = s.finish(120)
    check(r["STATUS"] == "2" and r["SENT"] == str(lines), str(r))
    l = lsn.finish(120)
    check(l["DATA"] == str(lines), f"listener counted {l['DATA']}")
    check(data_lines(lsn) == [f"S-{n}" for n in range(1, lines + 1)], "lines lost or out of order")
    for w in quiet:
        w.close()


def descriptors():
    """5,000 connect/leave cycles under a limit of 256 descriptors: the listener's descriptor
    count stays flat and a new client is still accepted at the end."""
    lsn = Zbsh("listener", "time=240", fd_limit=256)
    port = lsn.port()

    def open_descriptors():
        return len(os.listdir(f"/proc/{lsn.proc.pid}/fd"))

    def settled(most, limit=20):
        end = time.monotonic() + limit
        while open_descriptors() > most and time.monotonic() < end:
            time.sleep(0.05)
        return open_descriptors()

    for k in range(20):
        accepted_wire(port, f"W{k}").close()
    start = settled(1000, 1)
    for k in range(5000):
        accepted_wire(port, f"C{k}").close()
    end = settled(start + 2)
    check(end <= start + 2, f"descriptors grew from {start} to {end}")
    accepted_wire(port, "LAST").close()
    lsn.kill()


def out_of_descriptors():
    """Clients held open until the listener runs out of descriptors: its accept fails and is
    retried; once the clients leave, a new client is accepted again."""
    lsn = Zbsh("listener", "time=120", fd_limit=64)
    port = lsn.port()
    held = []
    stuck = None
    out = "Accept Failed, Error Code : 24, Retrying"
    for k in range(100):  # far more than 64 descriptors allow
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        w = Wire(sock)
        w.send(f"H{k}\r\nSlave\r\n007\r\n".encode())
        # No answer comes once the listener is out of descriptors, and it says so: a client is
        # taken as stuck on that, not on an answer that is merely slow.
        answer = None
        end = time.monotonic() + 60
        while answer is None and time.monotonic() < end and out not in lsn.trace():
            answer = w.line(0.2)
        if answer is None:
            stuck = w
            break
        check(answer == b"Connection Accepted", f"H{k} got {answer!r}")
        held.append(w)
    check(stuck is not None, f"all {len(held)} clients were accepted under a limit of 64")
    lsn.wait_trace(out)
    time.sleep(0.5)  # a few more retries while the descriptors are still short
    for w in held + [stuck]:
        w.close()
    after = accepted_wire(port, "AFTER")
    after.send(b"still accepting\r\n")
    lsn.wait_trace("Data : still accepting")
    after.close()
    t = lsn.trace_lines()
    failed = [(n, l) for n, l in enumerate(t) if l.startswith("Accept Failed")]
    check(all(l == out for _, l in failed), f"an accept failure that gave up: {failed}")
    # Traced once while the descriptors stay short, not at every retry. The clients leave one
    # by one: an accept may take the first descriptor that comes back and the next one find
    # none again, a new shortage that is traced anew, after that accept.
    events = [l for l in t if l in (out, "after accept")]
    check(not any(a == b == out for a, b in zip(events, events[1:])),
          f"the failure was traced again without an accept between: {failed}")
    lsn.kill()


def non_reader():
    """A client that never reads while echo is on is closed once its unsent data passes the
    queue limit; the sender keeps being served."""
    limit = 1 << 20
    lsn = Zbsh("listener", "feedback", "time=120", env={"ZB_VSL4_QUEUE_LIMIT": str(limit)})
    port = lsn.port()
    mute = socket.socket()
    mute.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    mute.settimeout(10)
    mute.connect(("127.0.0.1", port))
    mute.sendall(b"MUTE\r\nSlave\r\n007\r\n")
    sender = accepted_wire(port, "SENDER")
    line = b"x" * 8192
    count = 0
    got = []

    def read_echoes():
        while True:
            echo = sender.line(20)
            if echo is None or echo == b"last":
                got.append(echo)
                return
            got.append(echo)

    reader = threading.Thread(target=read_echoes, daemon=True)
    reader.start()
    for count in range(1, 3000):
        sender.send(line + b"\r\n")
        if count % 50 == 0 and " Output Queue Full, Connection Closed " in lsn.trace():
            break
    lsn.wait_trace(" Output Queue Full, Connection Closed ")
    sender.send(b"last\r\n")
    reader.join(60)
    check(got and got[-1] == b"last", f"the sender got {len(got)} echoes and no last one")
    check(len(got) == count + 1, f"{count} lines sent, {len(got) - 1} echoed to the sender")
    lsn.kill()


def long_line():
    """A 100 MB line closes its sender; the listener's memory stays bounded and the other
    client is served."""
    lsn = Zbsh("listener", "time=120", "data=1")
    port = lsn.port()
    big = accepted_wire(port, "BIG")
    other = accepted_wire(port, "OTHER")
    chunk = b"h" * (1 << 20)
    try:
        for _ in range(100):
            big.send(chunk)
        big.send(b"\r\n")
    except OSError:
        pass  # closed by the listener
    lsn.wait_trace(" Line Too Long, Connection Closed ")
    with open(f"/proc/{lsn.proc.pid}/status") as f:
        peak = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
    other.send(b"still served\r\n")
    l = lsn.finish()
    check(data_lines(lsn) == ["still served"], f"data {data_lines(lsn)[:3]}")
    bound = int(64 * 1024 * float(os.environ.get("ZB_TEST_MEMORY_SCALE", "1")))
    check(peak < bound, f"peak resident memory {peak} kB, more than {bound} kB")
    check(l["CLIENTS"] == "1", str(l))


def allow_list():
    """With ZB_VSL4_ALLOW a peer from another address is closed at once; an allowed one is
    served."""
    lsn = Zbsh("listener", "time=60", "data=1", env={"ZB_VSL4_ALLOW": "127.0.0.1"})
    port = lsn.port()
    stranger = socket.create_connection(("127.0.0.1", port), timeout=10,
                                        source_address=("127.0.0.2", 0))
    stranger.sendall(b"STRANGER\r\nSlave\r\n007\r\n")
    try:
        answer = stranger.recv(100)
    except ConnectionResetError:
        answer = b""
    check(answer == b"", f"the stranger got {answer!r}")
    lsn.wait_trace("Connection Refused From : 127.0.0.2")
    w = accepted_wire(port, "FRIEND")
    w.send(b"from a friend\r\n")
    l = lsn.finish()
    check(data_lines(lsn) == ["from a friend"], f"data {data_lines(lsn)}")
    check("STRANGER" not in lsn.trace(), "the stranger's handshake was read")
    check(l["REQUESTS"] == "1", str(l))


def drip(wires, texts, pause, stop):
    """Sends texts[i] on wires[i] one byte each `pause` seconds, all wires in step."""
    for pos in range(max(len(t) for t in texts)):
        if stop.wait(pause if pos else 0):
            return
        for w, t in zip(wires, texts):
            if pos < len(t):
                try:
                    w.send(t[pos:pos + 1])
                except OSError:
                    pass


def slow_greetings():
    """64 clients that send their greetings one byte every half second hold nobody up: an
    established client's lines come back (feedback on) within 1 s each, none lost, before and
    while the slow ones are closed once their greeting time (5 s) is up, and a new client is
    accepted within 2 s meanwhile."""
    lsn = Zbsh("listener", "feedback", "time=120")
    drip_greetings(lsn, lsn.port())
    lsn.kill()


class Gateway(Zbsh):
    """zb-gateway on shared tables made in the work folder; its engine trace is its stderr."""

    def __init__(self):
        Zbsh.count += 1
        self.name = f"gateway-{Zbsh.count}"
        self.err_path = os.path.join(WORK, self.name + ".err")
        self.lines = []
        make = [ZBSH, "-e", 'DBCREATE("ZB1.DBF", {{"ZB_F1", "C", 20, 0}, {"ZB_F2", "C", 20, 0},'
                ' {"ZB_F3", "C", 20, 0}})', "-e", 'DBCREATE("ZB2.DBF", {{"OP_CODE", "C", 1, 0},'
                ' {"ZB_R1", "C", 20, 0}, {"ZB_R2", "C", 20, 0}, {"ZB_R3", "C", 254, 0},'
                ' {"ZB_R4", "C", 10, 0}, {"ZB_R5", "C", 5, 0}})']
        subprocess.run(make, cwd=WORK, check=True, stdin=subprocess.DEVNULL, timeout=60)
        with open(os.path.join(WORK, "VETOPATH.TXT"), "w") as f:
            f.write(WORK)
        self.proc = subprocess.Popen(
            [GATEWAY, WORK], cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(self.err_path, "wb"))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def wait_ready(self, limit=60):
        """Waits for the gateway's trace that it is on the mailbox. A server starts reading the
        mailbox at its end, so a request written before it came up is never seen."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if any("on the mailbox" in line for line in self.lines):
                return
            if self.proc.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.02)
        raise Failure(f"the gateway never came up: {self.lines[-20:]}\n{self.trace()[-2000:]}")

    def bound_port(self, limit=60):
        """The port of the gateway's BIND, as it traced it."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            for line in self.lines:
                m = re.search(r"listening on port (\d+)", line)
                if m:
                    return int(m.group(1))
            time.sleep(0.02)
        raise Failure(f"the gateway traced no BIND: {self.lines[-20:]}")


def gateway_slow_greetings():
    """The same through zb-gateway's listener: a level-3 program listens with feedback on."""
    gw = Gateway()
    gw.wait_ready()
    app = Zbsh("gateway_listener", "120")
    drip_greetings(gw, gw.bound_port())
    app.kill()
    gw.kill()


def drip_greetings(lsn, port, slow=64):
    """The slow-greeting bar against the listener `lsn` (whose trace is checked) at `port`."""
    est = accepted_wire(port, "EST")
    slowpokes = [Wire.connect(port) for _ in range(slow)]
    texts = [f"SLOW{k}\r\nSlave\r\n007\r\n".encode() for k in range(slow)]
    stop = threading.Event()
    dripping = threading.Thread(target=drip, args=(slowpokes, texts, 0.5, stop), daemon=True)
    dripping.start()
    timed_out = f" Connection Closed, Error Code : {errno.ETIMEDOUT}"
    sent = []
    trips = []

    def round_trip():
        n = len(sent)
        sent.append(f"line{n}")
        start = time.monotonic()
        est.send(f"line{n}\r\n".encode())
        got = est.line(limit=5)
        trips.append(time.monotonic() - start)
        check(got == f"line{n}".encode(), f"line{n} came back as {got!r} after {trips[-1]:.3f} s")
        check(trips[-1] < 1.0, f"line{n} took {trips[-1]:.3f} s")

    try:
        time.sleep(1)  # the greetings are under way
        for _ in range(6):
            round_trip()
            time.sleep(0.25)
        start = time.monotonic()
        fresh = accepted_wire(port, "FRESH")
        took = time.monotonic() - start
        print(f"figures: new client accepted in {took:.3f} s")
        check(took < 2.0, f"the new client waited {took:.3f} s")
        fresh.send(b"fresh line\r\n")
        check(est.line(limit=5) == b"fresh line", "the new client's line did not reach EST")
        sent.append("fresh line")
        check(fresh.line(limit=5) == b"fresh line", "no echo to the new client")
        # On until every slow one has been closed, and a little after.
        end = time.monotonic() + 20
        while time.monotonic() < end:
            round_trip()
            if sum(1 for x in lsn.trace_lines() if x == timed_out) == slow:
                break
            time.sleep(0.1)
        round_trip()
    finally:
        stop.set()
        dripping.join(10)
        if trips:
            print(f"figures: {len(trips)} round trips, median {sorted(trips)[len(trips) // 2]:.4f}"
                  f" s, worst {max(trips):.4f} s")
    check(sum(1 for x in lsn.trace_lines() if x == timed_out) == slow, "not every slow one closed")
    for w in slowpokes:
        check(w.line(limit=5) is None, "a slow client got an answer")
    lsn.wait_trace("Data : " + sent[-1])  # the echo may leave before the pass's trace
    check(data_lines(lsn) == sent, f"listener data {data_lines(lsn)}")
    check("Sender Server Name : SLOW" not in lsn.trace(), "a slow greeting was taken")


SCENARIOS = {f.__name__: f for f in (conversation, feedback, multisend, refused,
                                      foreign_client, foreign_listener, ten_clients, failures,
                                      bind_address, idle_clients, descriptors, out_of_descriptors,
                                      non_reader, long_line, allow_list, slow_greetings,
                                      gateway_slow_greetings)}


def main():
    global ZBSH, WORK
    ZBSH, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        WORK = work
        started = []
        original = Zbsh.__init__

        def tracked(self, *args, **kwargs):
            original(self, *args, **kwargs)
            started.append(self)

        Zbsh.__init__ = tracked
        try:
            SCENARIOS[name]()
        except Failure as f:
            print(f"FAIL {name}: {f}")
            return 1
        finally:
            for p in started:
                p.kill()
    print(f"ok {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
