#!/usr/bin/python3
"""Word mode of the translator window as a user meets it: build/bin/lomvar on a private X server
with a window manager, typed into with real key presses (xdotool), read back and scrolled through
the accessibility bus (AT-SPI) as a screen reader would, and looked at on the screen.

Usage: word_mode_desktop_test.py LOMVAR_BINARY

Starts its own Xvfb, openbox, session bus and accessibility bus; every wait is bounded.
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

WAIT_S = 15


def wait_for(what, condition, timeout=WAIT_S, poll=0.05):
    """condition()'s first true value within `timeout` seconds, else an AssertionError."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        try:
            last = condition()
        except Exception as e:  # the bus may not have the object yet
            last = e
        else:
            if last:
                return last
        time.sleep(poll)
    raise AssertionError("gave up waiting for %s (last: %r)" % (what, last))


def retry(fn, timeout=WAIT_S):
    """fn()'s result, calling it again while it raises (a busy bus answers late or not at all,
    a tree being rebuilt lacks a node for a moment), for at most `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        try:
            return fn()
        except Exception:
            if time.monotonic() >= end:
                raise
            time.sleep(0.05)


class Desktop:
    """Xvfb, openbox, a session bus with the accessibility bus, and the program."""

    def __init__(self, program):
        self.dir = tempfile.mkdtemp(prefix="lomvar-a11y-")
        self.procs = []
        try:
            self.open(program)
        except BaseException:
            self.close()
            raise

    def open(self, program):
        self.x_log = open(os.path.join(self.dir, "xvfb.log"), "wb")
        display = ""
        for _ in range(5):  # another server starting at the same moment can make one fail
            display = self.start_x_server()
            if display:
                break
        if not display:
            raise AssertionError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + display,
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_STATE_HOME=os.path.join(self.dir, "state"),
                        XDG_RUNTIME_DIR=self.dir)
        self.env.pop("SESSION_MANAGER", None)
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                          "--address=unix:path=" + os.path.join(self.dir, "bus")],
                         stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        self.start(["openbox", "--sm-disable"])
        self.wait_for_window_manager()
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        import pyatspi  # after the buses: it connects on import
        self.atspi = pyatspi
        self.app_log = os.path.join(self.dir, "lomvar.log")
        with open(self.app_log, "wb") as log:
            self.app_proc = self.start([program], env=dict(
                self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                stdout=log, stderr=log)
        self.app = wait_for("the program on the accessibility bus", self.find_app, timeout=30)
        self.frame = wait_for("the main window", lambda: self.window("Lomvar"))
        wait_for("the main window to be active",
                 lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE))

    def start_x_server(self):
        """Starts Xvfb on a display it finds free; the display number, "" when it failed."""
        read_end, write_end = os.pipe()
        # -noreset: without it the server resets, dropping what is set on it and refusing
        # connections for a moment, whenever its last client leaves.
        self.xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                "1024x768x24", "-nolisten", "tcp", "-noreset"],
                               pass_fds=[write_end], env=os.environ, stderr=self.x_log)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 64)  # at its end (Xvfb gone) when empty
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.xvfb.wait(10)
            self.procs.remove(self.xvfb)
            return ""
        return number.decode().strip()

    def root_property(self, name):
        return subprocess.run(["xprop", "-root", name], env=self.env, capture_output=True,
                              text=True, timeout=10).stdout

    def wait_for_window_manager(self, timeout=30):
        """Until openbox manages windows: it names itself on the root window early in its start,
        and a window mapped before it has finished starting may never be managed. A probe window
        is mapped, again each second, until openbox lists it among its clients."""
        wait_for("openbox on the display",
                 lambda: "window id" in self.root_property("_NET_SUPPORTING_WM_CHECK"), timeout)
        end = time.monotonic() + timeout
        while True:
            probe = subprocess.Popen(["xmessage", "-geometry", "+0+0", "probe"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                wait_for("the probe managed",
                         lambda: "0x" in self.root_property("_NET_CLIENT_LIST"), timeout=1)
                return
            except AssertionError:
                if time.monotonic() >= end:
                    raise
            finally:
                probe.terminate()
                probe.wait(5)

    def start(self, argv, env=None, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def close(self):
        app = getattr(self, "app_proc", None)
        if app is not None and app.poll() is not None:
            with open(self.app_log, errors="replace") as log:
                sys.stderr.write("lomvar ended with status %d:\n%s\n" % (app.returncode,
                                                                        log.read()[-3000:]))
        for p in reversed(self.procs):
            if p.poll() is not None and p is not app and p.args[0] != "xmessage":
                sys.stderr.write("%s ended early with status %d\n" % (p.args[0], p.returncode))
                if p is self.xvfb:
                    with open(self.x_log.name, errors="replace") as log:
                        sys.stderr.write(log.read()[-2000:])
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(5)
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the accessibility tree ---

    def find_app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.get_process_id() == self.app_proc.pid:
                return a
        return None

    def nodes(self, root=None, depth=12):
        """Every node under root (the program when None), depth first, fresh from the bus."""
        root = root or self.app
        root.clearCache()
        out, todo = [], [(root, 0)]
        while todo:
            n, d = todo.pop()
            out.append(n)
            if d < depth:
                todo.extend((n.getChildAtIndex(i), d + 1)
                            for i in reversed(range(n.childCount)))
        return [n for n in out if n is not None]

    def window(self, title):
        for n in self.nodes(depth=1):
            if n.getRoleName() == "frame" and n.name == title:
                return n
        return None

    def by_role(self, role, name=None, root=None):
        return [n for n in self.nodes(root) if n.getRoleName() == role and
                (name is None or n.name == name)]

    def box(self, name):
        return retry(lambda: self.by_role("text", name, self.frame)[0])

    def text(self, name):
        def read():
            t = self.box(name).queryText()
            return t.getText(0, t.characterCount)
        return retry(read)

    def scroll_bar(self, box_name, horizontal):
        return retry(lambda: self.find_scroll_bar(box_name, horizontal))

    def find_scroll_bar(self, box_name, horizontal):
        for n in self.nodes(self.box(box_name)):
            if n.getRoleName() != "scroll bar":
                continue
            _, _, w, h = n.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
            if (w > h) == horizontal:
                return n
        raise AssertionError("no scroll bar")

    def strip(self):
        """The names of the candidate strip's enabled entries, in order."""
        return retry(self.read_strip)

    def read_strip(self):
        names = []
        for b in self.by_role("push button", root=self.frame):
            if b.name in ("Translate", "Delete"):
                continue
            if b.getState().contains(self.atspi.STATE_ENABLED):
                names.append(b.name)
        return names

    def menu_item(self, name):
        return retry(lambda: self.by_role("menu item", name)[0])

    def checked(self, name):
        return retry(lambda: self.menu_item(name).getState().contains(self.atspi.STATE_CHECKED))

    # --- keys and the screen ---

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), env=self.env,
                       check=True, timeout=30)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "4", text], env=self.env, check=True,
                       timeout=120)

    def shot(self, node):
        """What the screen shows of the node: (pixels unlike white, a digest of the picture)."""
        x, y, w, h = node.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                              "rgb:-"], env=self.env, capture_output=True, check=True,
                             timeout=30).stdout
        ink = sum(1 for i in range(0, len(raw) - 2, 3) if raw[i:i + 3] != b"\xff\xff\xff")
        return ink, hashlib.sha1(raw).hexdigest()


def fraction(bar):
    v = bar.queryValue()
    span = v.maximumValue - v.minimumValue
    return 0.0 if span <= 0 else (v.currentValue - v.minimumValue) / span


class WordModeOnADesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = Desktop(sys.argv[1])

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def word_mode(self, on):
        d = self.d
        if d.checked("Word Mode") != on:
            d.keys("ctrl+shift+w")
            wait_for("word mode %s" % on, lambda: d.checked("Word Mode") == on)

    def fresh(self, franco=""):
        """Word mode on, both boxes emptied with Delete, then `franco` typed."""
        d = self.d
        self.word_mode(True)
        d.keys("Delete")
        wait_for("empty boxes", lambda: d.text("Farnco Text") == "" and
                 d.text("Arabic Text") == "")
        if franco:
            d.type(franco)
            wait_for("the Franco text", lambda: d.text("Farnco Text") == franco)

    # (a) a one-line 60-word paragraph shows text at the horizontal scroll bar's minimum, middle
    # and maximum, three different views.
    def test_a_a_long_line_is_in_reach(self):
        d = self.d
        words = " ".join(("bokra", "salam", "kaman", "ezayak")[i % 4] for i in range(60))
        self.fresh(words)
        wait_for("the whole line converted", lambda: len(d.text("Arabic Text")) > 200 and
                 "ezayak" not in d.text("Arabic Text"))
        bar = d.scroll_bar("Arabic Text", horizontal=True)
        value = bar.queryValue()
        low, high = value.minimumValue, value.maximumValue
        self.assertGreater(high - low, 400)
        view = [n for n in d.nodes(d.box("Arabic Text")) if n.getRoleName() == "filler"][0]
        # Each view must show text (more than a caret's worth of pixels) and differ from the
        # views before it; the screen is looked at until it does (the repaint takes a moment).
        shots = []
        for v in (low, (low + high) / 2, high):
            value.currentValue = v
            wait_for("the scroll bar at %s" % v, lambda: abs(bar.queryValue().currentValue - v) < 2)
            ink, digest = wait_for("text at %s, unlike the views before" % v,
                                   lambda: (lambda s: s if s[0] > 300 and s[1] not in shots
                                            else None)(d.shot(view)))
            shots.append(digest)

    # (b) with 120 lines, typing at the end leaves the Arabic box's vertical scroll bar at >= 80%
    # of its range, typing at the top at <= 20%.
    def test_b_the_arabic_box_follows(self):
        d = self.d
        self.fresh()
        d.box("Farnco Text").queryEditableText().setTextContents(
            "\n".join("salam %d" % i for i in range(120)))
        wait_for("120 lines", lambda: d.text("Arabic Text").count("\n") == 119)
        d.keys("ctrl+End")
        d.type(" kaman")
        bar = d.scroll_bar("Arabic Text", horizontal=False)
        wait_for("the Arabic box at the end", lambda: fraction(bar) >= 0.8)
        d.keys("ctrl+Home")
        d.type("ya ")
        wait_for("the Arabic box at the top", lambda: fraction(bar) <= 0.2)

    # (c) every candidate's name starts with its number; (d) the strip of "salam" holds "salam",
    # picking it puts "salam" in the Arabic box; "meeting" in "ana fel meeting" has an Arabic
    # spelling.
    def test_c_d_the_strip(self):
        d = self.d
        self.fresh("salam")
        names = wait_for("the strip of salam", lambda: d.strip()[-1:] == [
            "%d salam" % len(d.strip())] and d.strip())
        for n, name in enumerate(names, 1):
            self.assertTrue(name.startswith("%d " % n), names)
        d.keys("alt+%d" % len(names))
        wait_for("salam kept Latin", lambda: d.text("Arabic Text") == "salam")

        self.fresh("ana fel meeting")
        names = wait_for("the strip of meeting", lambda: d.strip()[-1:] == [
            "%d meeting" % len(d.strip())] and d.strip())
        arabic = [n for n in names[:-1] if any("\u0600" <= c <= "\u06ff" for c in n)]
        self.assertTrue(arabic, names)

    # (e) Alt+2 on "bokra", then Ctrl+Z: the Arabic box and candidate 1 as before.
    def test_e_ctrl_z_takes_a_pick_back(self):
        d = self.d
        self.fresh("bokra")
        names = wait_for("the strip of bokra", lambda: len(d.strip()) >= 3 and d.strip())
        before = wait_for("bokra converted", lambda: d.text("Arabic Text") != "bokra" and
                          d.text("Arabic Text"))
        d.keys("alt+2")
        wait_for("the pick", lambda: d.strip()[0] == "1 " + names[1].split(" ", 1)[1])
        self.assertNotEqual(d.text("Arabic Text"), before)
        d.keys("ctrl+z")
        wait_for("the pick taken back", lambda: d.strip()[0] == names[0])
        self.assertEqual(d.text("Arabic Text"), before)
        self.assertEqual(d.text("Farnco Text"), "bokra")

    # (f) Ctrl+Shift+W toggles the Word Mode item; Alt+O opens Options.
    def test_f_keys(self):
        d = self.d
        for _ in range(2):
            was = d.checked("Word Mode")
            d.keys("ctrl+shift+w")
            wait_for("the Word Mode item toggled", lambda: d.checked("Word Mode") != was)
        self.fresh()
        d.keys("alt+o")
        options = d.menu_item("Options")
        popup = lambda: options.getChildAtIndex(0)
        wait_for("the Options menu open", lambda: popup().getState().contains(
            d.atspi.STATE_SHOWING))
        d.keys("Escape", "Escape")
        wait_for("the Options menu closed", lambda: not popup().getState().contains(
            d.atspi.STATE_SHOWING))
        self.assertEqual(d.text("Farnco Text"), "")

    # (g) the Help menu's "Word Mode Help" opens a window that mentions Alt+1.
    def test_g_word_mode_help(self):
        d = self.d
        d.keys("alt+h")
        wait_for("the Help menu open", lambda: d.menu_item("Word Mode Help").getState().contains(
            d.atspi.STATE_SHOWING))
        d.keys("Up", "Return")  # the menu's last item
        window = wait_for("the Word Mode Help window", lambda: d.window("Word Mode Help"))
        texts = [n for n in d.nodes(window) if n.getRoleName() == "text"]
        self.assertTrue(texts)
        t = texts[0].queryText()
        self.assertIn("Alt+1", t.getText(0, t.characterCount))
        d.keys("Escape")
        wait_for("the window closed", lambda: d.window("Word Mode Help") is None)


if __name__ == "__main__":
    warnings.simplefilter("ignore")
    unittest.main(argv=sys.argv[:1], verbosity=2)
