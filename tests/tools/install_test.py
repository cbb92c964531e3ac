#!/usr/bin/env python3
"""What `cmake --install` puts under a prefix: the programs, their manual pages, the desktop
entry and the translator's icon, as SVG and as a PNG of every icon-theme size.

Usage: install_test.py BUILD_FOLDER. Installs into a fresh temporary prefix.
"""
import os
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = [16, 32, 48, 64, 128, 256]


def png_size(path):
    """(width, height, colour type) from the PNG's header, or None when it is not a PNG."""
    with open(path, "rb") as f:
        head = f.read(26)
    if len(head) < 26 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    width, height = struct.unpack(">II", head[16:24])
    return width, height, head[25]


def main():
    build = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="lomvar-install-") as prefix:
        run = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                             capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            print(run.stdout + run.stderr)
            return 1
        for program in ["lomvar", "lomvar-convert", "zbsh", "zb-gateway"]:
            path = os.path.join(prefix, "bin", program)
            if not os.access(path, os.X_OK):
                failures.append("no program " + path)
            if not os.path.isfile(os.path.join(prefix, "share/man/man1", program + ".1")):
                failures.append("no manual page for " + program)
        icons = os.path.join(prefix, "share/icons/hicolor")
        for path in [os.path.join(prefix, "share/applications/lomvar.desktop"),
                     os.path.join(icons, "scalable/apps/lomvar.svg")]:
            if not os.path.isfile(path):
                failures.append("missing " + path)
        for size in ICON_SIZES:
            path = os.path.join(icons, "%dx%d/apps/lomvar.png" % (size, size))
            got = png_size(path) if os.path.isfile(path) else "missing"
            if got != (size, size, 6):  # 6: RGBA, so the rounded corners stay transparent
                failures.append("%s: %s" % (path, got))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
