#!/usr/bin/env python3
"""The desktop program as a user starts it, under Xvfb, on a fresh data directory each time.

Figures, each the median of several runs:
  - exec to the first painted frame of the Connect screen (the program logs "[APP] connect screen
    painted" on that frame);
  - resident memory after the idle time, visible and disconnected;
  - CPU share over the idle time, visible on the Connect screen and disconnected;
  - CPU share over the idle time with the window closed to the tray (a window-manager close);
  - connected to the demo service, with a bounded local transfer flowing through the mixed port:
    CPU share of the program and of its core, visible on the Connect screen and again closed to the
    tray, with the transfer's rate and the resident memory;
  - a connected soak (10 minutes by default) with light periodic traffic: resident memory of the
    program and of its core at its start and end.

With --baseline PROGRAM the previous build is measured in the same run: start-ups alternate between
the two programs, and both idle side by side (each on a display of its own, so that neither covers
the other) over the same seconds, so a busy machine weighs on both alike. The connected runs take
turns (two transfers at once would share the machine's loopback and cores), the soaks run side by
side. The load average is printed with the figures.

For the connected figures each program gets a stand-in platform of its own (the build's
tools/orbelle-platform beside runner/, on free ports, with a copy of the build's demo keys: the demo
folder build/demo beside build/run unless --demo-dir says otherwise), is signed in to the demo account
through its window by synthetic input (XTest), and connects with the play button.

    benchmarks/program_benchmark.py build/run/runner/orbelle [--baseline OLD] [--runs 10]
        [--idle 60] [--idle-runs 3] [--connected 60] [--connected-runs 3] [--rate 5] [--soak 600]
"""
import argparse
import ctypes
import json
import multiprocessing
import os
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MARK = b"connect screen painted"
SIGNED_IN = b"[APP] setup ===> "  # the account's profile applied after a sign-in
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SETTLE = 5.0  # seconds past the start-up's own work, and past a close, before measuring
SCREEN = (1280, 900)
DEMO_EMAIL = "demo@orbelle.test"
DEMO_PASSWORD = "orbelle-demo"
CORE_NAME = "OrbelleCore"


def start_xvfb():
    # Xvfb picks a free display itself and writes its number to the pipe: two benchmarks started
    # at once cannot both take the same one, as they could when the number was chosen here.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            pass_fds=(write_end,))
    os.close(write_end)
    try:
        with os.fdopen(read_end, "r") as pipe:
            ready, _, _ = select.select([pipe], [], [], 10)
            number = pipe.readline().strip() if ready else ""
    except OSError:
        number = ""
    if not number.isdigit():
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"


def environment(display, home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND", "QT_QPA"))}
    env.update({"DISPLAY": display, "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "XDG_STATE_HOME": os.path.join(home, "state"),
                "XDG_RUNTIME_DIR": os.path.join(home, "run"), "QT_QPA_PLATFORM": "xcb"})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env


def seed_mixed_port(home, port):
    """A fresh data directory whose settings name `port` as the mixed port (the rest stays default),
    so that a connected program leaves the user's 7890 alone and two can run side by side."""
    folder = os.path.join(home, "data", "Orbelle", "OrbelleVPN")
    os.makedirs(folder)
    with open(os.path.join(folder, "shared_preferences.json"), "w") as f:
        json.dump({"config": json.dumps({"patchClashConfig": {"mixed-port": port}})}, f)


def proc_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def proc_rss_mb(pid, field="VmRSS"):
    """Resident memory in MB; field "RssAnon" is its anonymous part: the heap and stacks, without the
    mapped files a loaded machine's page reclaim can take back at any moment."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


class Run:
    """One start of a program on a fresh data directory; its output is drained as it comes."""

    def __init__(self, program, display, arguments=(), mixed_port=None):
        self.program = program
        self.home = tempfile.TemporaryDirectory(prefix="orbelle-bench-", ignore_cleanup_errors=True)
        if mixed_port:
            seed_mixed_port(self.home.name, mixed_port)
        command = [program, *arguments]
        if shutil.which("dbus-run-session"):
            command = ["dbus-run-session", "--"] + command
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=environment(display, self.home.name),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.output = b""
        self.pid = None
        self.core_pid = None

    def drain(self, timeout=0.0):
        if select.select([self.process.stdout], [], [], timeout)[0]:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            self.output += chunk
            return bool(chunk)
        return True

    def tail(self):
        return self.output.decode(errors="replace")[-2000:]

    def wait_for_mark(self, timeout=30.0):
        while time.monotonic() - self.started < timeout:
            if not self.drain(0.02):
                break
            if MARK in self.output:
                return (time.monotonic() - self.started) * 1000
        raise RuntimeError("no painted Connect frame; output:\n" + self.tail())

    def wait_for_line(self, prefix, since, timeout, reject=()):
        """The first output line starting with `prefix` past offset `since` (and none of `reject`)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.output[since:].splitlines():
                if line.startswith(prefix) and not any(r in line for r in reject):
                    return line.decode(errors="replace")
            if not self.drain(0.05):
                break
        return None

    def _find(self, name):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().split()
                if os.getpgid(int(pid)) == self.process.pid and fields[1] == f"({name})":
                    return int(pid)
            except (OSError, IndexError):
                continue
        return None

    def find_pid(self):
        """The program itself (under dbus-run-session it is a grandchild)."""
        name = os.path.basename(self.program)[:15]
        for _ in range(100):
            self.pid = self._find(name)
            if self.pid:
                return self.pid
            time.sleep(0.05)
        raise RuntimeError(f"no {name} process")

    def find_core(self):
        self.core_pid = self._find(CORE_NAME)
        if not self.core_pid:
            raise RuntimeError(f"no {CORE_NAME} process beside the program")
        return self.core_pid

    def cpu_ticks(self):
        return proc_ticks(self.pid)

    def rss_mb(self):
        return proc_rss_mb(self.pid)

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        self.home.cleanup()


def port_is_free(port):
    """Nothing listens on `port` (connections that closed a moment ago, in TIME_WAIT, do not count)."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def free_port_range(count, start=42000, end=60000, avoid=()):
    """The first `count` consecutive free loopback ports from a per-process spot in [start, end)."""
    base = start + (os.getpid() * 37) % (end - start - count)
    for offset in range(0, end - start, count):
        first = start + (base - start + offset) % (end - start - count)
        ports = range(first, first + count)
        if not any(p in avoid for p in ports) and all(port_is_free(p) for p in ports):
            return first
    raise RuntimeError("no free loopback ports")


class Platform:
    """The stand-in platform of one build on free ports, on a copy of the build's demo keys (the
    platform writes its configuration, with those ports, beside the copy)."""

    def __init__(self, binary, demo_dir, avoid=()):
        if not os.access(binary, os.X_OK):
            raise RuntimeError(f"no stand-in platform at {binary}")
        keys = os.path.join(demo_dir, "demo-keys.json")
        if not os.path.exists(keys):
            raise RuntimeError(f"no demo keys in {demo_dir} (scripts/run makes them); give --demo-dir")
        self.folder = tempfile.TemporaryDirectory(prefix="orbelle-bench-platform-", ignore_cleanup_errors=True)
        os.chmod(self.folder.name, 0o700)
        shutil.copy(keys, self.folder.name)
        os.chmod(os.path.join(self.folder.name, "demo-keys.json"), 0o600)
        self.port = free_port_range(5, avoid=avoid)
        self.process = subprocess.Popen([binary, "--demo", self.folder.name, "--port", str(self.port)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        output = b""
        deadline = time.monotonic() + 20
        while b"demo line:" not in output:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError("the stand-in platform did not start:\n" + output.decode(errors="replace"))
            if select.select([self.process.stdout], [], [], 0.1)[0]:
                output += os.read(self.process.stdout.fileno(), 65536)
        self.config = os.path.join(self.folder.name, "platform.json")

    def ports(self):
        return range(self.port, self.port + 5)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.folder.cleanup()


# ---- Xlib through ctypes: windows, pixels and synthetic input ----

class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def xlib():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                     ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(XEvent)]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XKeycodeToKeysym.restype = ctypes.c_ulong
    x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class Display:
    def __init__(self, name):
        self.x = xlib()
        self.xt = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                 ctypes.c_ulong]
        self.xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(name.encode())
        if not self.d:
            raise RuntimeError("cannot open " + name)
        self.root = self.x.XDefaultRootWindow(self.d)

    def close(self):
        self.x.XCloseDisplay(self.d)

    def windows_of(self, pid):
        """The mapped top-level windows of `pid`: (window, x, y, width, height)."""
        x, d = self.x, self.d
        net_wm_pid = x.XInternAtom(d, b"_NET_WM_PID", 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(d, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                     ctypes.byref(count))
        found = []
        for i in range(count.value):
            w = children[i]
            kind, fmt, items, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.POINTER(ctypes.c_ubyte)()
            if x.XGetWindowProperty(d, w, net_wm_pid, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(fmt),
                                    ctypes.byref(items), ctypes.byref(after), ctypes.byref(data)) != 0:
                continue
            owner = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if items.value else None
            if data:
                x.XFree(data)
            attributes = XWindowAttributes()
            x.XGetWindowAttributes(d, w, ctypes.byref(attributes))
            if owner == pid and attributes.map_state == 2:  # IsViewable
                found.append((w, attributes.x, attributes.y, attributes.width, attributes.height))
        if children:
            x.XFree(children)
        return found

    def close_window(self, w):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = w
        event.xclient.message_type = self.x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.d, w, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.d)

    def _sync(self):
        self.x.XSync(self.d, 0)
        time.sleep(0.03)  # lets the program take the event before the next one

    def click(self, px, py):
        self.xt.XTestFakeMotionEvent(self.d, -1, int(px), int(py), 0)
        self._sync()
        self.xt.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self._sync()
        self.xt.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self._sync()

    def type(self, text):
        shift = self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(b"Shift_L"))
        names = {"@": "at", ".": "period", "-": "minus", "_": "underscore"}
        for ch in text:
            keysym = self.x.XStringToKeysym(names.get(ch, ch).encode())
            code = self.x.XKeysymToKeycode(self.d, keysym)
            if not code:
                raise RuntimeError(f"no key for {ch!r}")
            shifted = self.x.XKeycodeToKeysym(self.d, code, 0) != keysym
            if shifted:
                self.xt.XTestFakeKeyEvent(self.d, shift, 1, 0)
            self.xt.XTestFakeKeyEvent(self.d, code, 1, 0)
            self.xt.XTestFakeKeyEvent(self.d, code, 0, 0)
            if shifted:
                self.xt.XTestFakeKeyEvent(self.d, shift, 0, 0)
            self._sync()

    def grab(self, left, top, width, height):
        """Rows of (r, g, b) of a part of the screen."""
        image = self.x.XGetImage(self.d, self.root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise RuntimeError("cannot read the screen")
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected {info.bits_per_pixel} bits a pixel")
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
            return [[(raw[y * info.bytes_per_line + 4 * i + 2], raw[y * info.bytes_per_line + 4 * i + 1],
                      raw[y * info.bytes_per_line + 4 * i]) for i in range(width)] for y in range(height)]
        finally:
            self.x.XDestroyImage(image)

    def save_png(self, path):
        rows = self.grab(0, 0, *SCREEN)
        raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", *SCREEN, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def close_windows_of(pid, display):
    """Sends WM_DELETE_WINDOW to every mapped top-level window of `pid`; returns how many."""
    screen = Display(display)
    try:
        windows = screen.windows_of(pid)
        for window in windows:
            screen.close_window(window[0])
        return len(windows)
    finally:
        screen.close()


# ---- signing in and connecting through the window ----

# Where the controls are in the main window at its first size (1152 x 810), from its top-left corner:
# the membership card's "Sign in" (right-aligned in the card), the sign-in page's fields and button,
# and the Connect screen's play button; each check point is on a button's accent fill, off its label.
CARD_SIGN_IN = (-92, 165)  # from the top-right corner
EMAIL_FIELD = (920, 401)
PASSWORD_FIELD = (920, 463)
SIGN_IN_BUTTON = (920, 580)
SIGN_IN_BUTTON_FILL = (760, 580)
PLAY_BUTTON = (-84, 420)  # from the top-right corner
PLAY_BUTTON_FILL = (-106, 420)


def is_accent(pixel):
    r, g, b = pixel
    return r > 180 and 70 < g < 160 and b < 100 and r - g > 60


class StepFailed(RuntimeError):
    pass


def drain_until(run, predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        run.drain(step)
    return predicate()


def sign_in_and_connect(run, display, mixed_port, server_port, shots):
    """Signs the program in to the demo account and connects; raises StepFailed (a screenshot saved)
    naming the step that did not happen."""
    screen = Display(display)
    try:
        def fail(step):
            path = os.path.join(shots, f"orbelle-bench-{run.pid}.png")
            try:
                screen.save_png(path)
            except RuntimeError:
                path = "(no screenshot)"
            raise StepFailed(f"{step}; screen in {path}; output:\n{run.tail()}")

        windows = screen.windows_of(run.pid)
        if not windows:
            fail("no window of the program")
        _, left, top, width, _ = max(windows, key=lambda w: w[3] * w[4])

        def at(point):
            return (left + point[0] + (width if point[0] < 0 else 0), top + point[1])

        def accent_at(point):
            return is_accent(screen.grab(*at(point), 1, 1)[0][0])

        def sign_in_page_shown():
            return accent_at(SIGN_IN_BUTTON_FILL)

        # The card's link answers once the account state has loaded: click until the page opens.
        deadline = time.monotonic() + 20
        while not sign_in_page_shown():
            if time.monotonic() > deadline:
                fail("the membership card's \"Sign in\" did not open the sign-in page")
            screen.click(*at(CARD_SIGN_IN))
            drain_until(run, sign_in_page_shown, 2.0)
        since = len(run.output)
        screen.click(*at(EMAIL_FIELD))
        screen.type(DEMO_EMAIL)
        screen.click(*at(PASSWORD_FIELD))
        screen.type(DEMO_PASSWORD)
        screen.click(*at(SIGN_IN_BUTTON))
        if not run.wait_for_line(SIGNED_IN, since, 30, reject=(b"null",)):
            fail("no profile applied after signing in")
        if not port_is_free(mixed_port):
            fail(f"the mixed port {mixed_port} is taken before connecting")
        if not drain_until(run, lambda: accent_at(PLAY_BUTTON_FILL), 10):
            fail("no play button on the Connect screen")
        drain_until(run, lambda: False, 1.0)  # the screen's own transition after the sign-in
        screen.click(*at(PLAY_BUTTON))
        if not drain_until(run, lambda: fetch_through(mixed_port, server_port, 1024) == 1024, 30, 0.3):
            fail(f"the mixed port {mixed_port} does not proxy after the play button")
        run.find_core()
    finally:
        screen.close()


# ---- traffic through the mixed port: a local HTTP server and a paced client ----

class Bytes(BaseHTTPRequestHandler):
    """GET /N answers N zero bytes."""
    protocol_version = "HTTP/1.1"
    block = bytes(65536)

    def do_GET(self):
        try:
            size = int(self.path.strip("/"))
        except ValueError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            while size > 0:
                n = min(size, len(self.block))
                self.wfile.write(self.block[:n])
                size -= n
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def serve_bytes(port, ready):
    server = ThreadingHTTPServer(("127.0.0.1", 0), Bytes)
    server.daemon_threads = True
    port.value = server.server_address[1]
    ready.set()
    server.serve_forever()


class ByteServer:
    """The server in a process of its own, so that it never competes with the measuring loop."""

    def __init__(self):
        port, ready = multiprocessing.Value("i", 0), multiprocessing.Event()
        self.process = multiprocessing.Process(target=serve_bytes, args=(port, ready), daemon=True)
        self.process.start()
        if not ready.wait(10):
            raise RuntimeError("the local HTTP server did not start")
        self.port = port.value

    def stop(self):
        self.process.terminate()
        self.process.join()


def request_through(proxy_port, server_port, size, timeout=10.0):
    connection = socket.create_connection(("127.0.0.1", proxy_port), timeout=timeout)
    connection.sendall(f"GET http://127.0.0.1:{server_port}/{size} HTTP/1.1\r\nHost: 127.0.0.1:{server_port}\r\n"
                       "Connection: close\r\n\r\n".encode())
    return connection


def read_body(connection, pace=None):
    """Bytes of the body read until the peer closes; `pace(n)` is called with each chunk's size."""
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = connection.recv(65536)
        if not chunk:
            return -1
        head += chunk
    status = head.split(b"\r\n", 1)[0]
    if b" 200 " not in status + b" ":
        return -1
    body = len(head) - head.index(b"\r\n\r\n") - 4
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            return body
        body += len(chunk)
        if pace:
            pace(len(chunk))


def fetch_through(proxy_port, server_port, size):
    """The body's length of one GET of `size` bytes through the proxy, or -1."""
    try:
        with request_through(proxy_port, server_port, size, timeout=5) as connection:
            return read_body(connection)
    except OSError:
        return -1


def pump(proxy_port, server_port, rate, request_bytes, interval, stop, done, failures):
    """GETs of `request_bytes` through the proxy until `stop`: read at `rate` bytes/s (0: as fast as
    it goes), a new request at most every `interval` seconds; bytes received add up in `done`."""
    started = time.monotonic()
    received = 0

    class Stopped(Exception):
        pass

    def pace(n):
        nonlocal received
        received += n
        done.value = received
        if stop.is_set():
            raise Stopped
        if rate:
            ahead = received / rate - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)

    while not stop.is_set():
        begun = time.monotonic()
        try:
            with request_through(proxy_port, server_port, request_bytes) as connection:
                if read_body(connection, pace) != request_bytes:
                    failures.value += 1
        except Stopped:
            break
        except OSError:
            failures.value += 1
            stop.wait(0.5)
        if interval:
            stop.wait(max(0.0, interval - (time.monotonic() - begun)))


class Traffic:
    def __init__(self, proxy_port, server_port, rate, request_bytes, interval=0.0):
        self.stop_event = multiprocessing.Event()
        self.done = multiprocessing.Value("q", 0)
        self.failures = multiprocessing.Value("i", 0)
        self.started = time.monotonic()
        self.process = multiprocessing.Process(
            target=pump, daemon=True,
            args=(proxy_port, server_port, rate, request_bytes, interval, self.stop_event, self.done, self.failures))
        self.process.start()

    def stop(self):
        """(MB moved, MB/s, failed requests)."""
        elapsed = time.monotonic() - self.started
        moved = self.done.value
        self.stop_event.set()
        self.process.join(15)
        if self.process.is_alive():
            self.process.terminate()
            self.process.join()
        return moved / 1e6, moved / 1e6 / elapsed, self.failures.value


# ---- measuring ----

def idle_cpu(runs, seconds):
    """CPU share of each run over the same `seconds`, in % of one core."""
    before = [run.cpu_ticks() for run in runs]
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        for run in runs:
            run.drain(0.1 / len(runs))
    elapsed = time.monotonic() - t0
    return [100.0 * (run.cpu_ticks() - b) / CLOCK_TICKS / elapsed for run, b in zip(runs, before)]


def connected_cpu(run, seconds, traffic_args):
    """(program %, core %, MB/s) over `seconds` while a transfer runs through the mixed port."""
    traffic = Traffic(*traffic_args)
    before = (proc_ticks(run.pid), proc_ticks(run.core_pid))
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        run.drain(0.1)
    elapsed = time.monotonic() - t0
    after = (proc_ticks(run.pid), proc_ticks(run.core_pid))
    moved, rate, failures = traffic.stop()
    if moved == 0:
        raise RuntimeError("no byte went through the mixed port")
    if failures:
        print(f"  {failures} requests through the mixed port failed", file=sys.stderr)
    program, core = (100.0 * (a - b) / CLOCK_TICKS / elapsed for a, b in zip(after, before))
    return program, core, rate


def settle(runs, seconds):
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        for run in runs:
            run.drain(0.1 / len(runs))


def median(values):
    return statistics.median(values) if values else float("nan")


class Connected:
    """A program with its own stand-in platform, signed in and connected on `mixed_port`."""

    def __init__(self, program, demo_dir, display, mixed_port, server_port, shots, avoid=()):
        binary = os.path.join(os.path.dirname(os.path.dirname(program)), "tools", "orbelle-platform",
                              "orbelle-platform")
        self.platform = Platform(binary, demo_dir, avoid=avoid)
        self.run = None
        try:
            self.run = Run(program, display, ["--platform-config", self.platform.config], mixed_port)
            try:
                self.run.wait_for_mark()
            except RuntimeError as error:
                raise RuntimeError(f"{program} on the platform of {demo_dir} (a demo build trusts only the "
                                   f"demo folder it was built with): {error}") from None
            self.run.find_pid()
            sign_in_and_connect(self.run, display, mixed_port, server_port, shots)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.run:
            self.run.stop()
        self.platform.stop()


def soak(sessions, seconds, mixed_ports, server_port, sample=10.0):
    """Resident memory (program, its anonymous part, core, its anonymous part) of each session at the
    soak's start and end, and the largest seen, with light periodic traffic: 256 kB through the mixed
    port every 5 s."""
    def memory(s):
        return tuple(proc_rss_mb(pid, field) for pid in (s.run.pid, s.run.core_pid)
                     for field in ("VmRSS", "RssAnon"))

    traffic = [Traffic(port, server_port, 0, 256 * 1024, 5.0) for port in mixed_ports]
    try:
        settle([s.run for s in sessions], SETTLE)
        start = [memory(s) for s in sessions]
        peak = list(start)
        t0 = time.monotonic()
        while time.monotonic() - t0 < seconds:
            settle([s.run for s in sessions], max(0.0, min(sample, seconds - (time.monotonic() - t0))))
            for i, s in enumerate(sessions):
                if s.run.process.poll() is not None:
                    raise RuntimeError("the program quit during the soak:\n" + s.run.tail())
                peak[i] = tuple(max(a, b) for a, b in zip(peak[i], memory(s)))
        end = [memory(s) for s in sessions]
    finally:
        moved = [t.stop() for t in traffic]
    for (mb, _, failures) in moved:
        if mb == 0:
            raise RuntimeError("no byte went through the mixed port during the soak")
        if failures:
            print(f"  {failures} requests through the mixed port failed during the soak", file=sys.stderr)
    return start, end, peak, [m[0] for m in moved]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--baseline", help="the previous build, measured beside PROGRAM")
    parser.add_argument("--runs", type=int, default=10, help="starts of each program")
    parser.add_argument("--idle", type=float, default=60.0, help="seconds of each idle measurement")
    parser.add_argument("--idle-runs", type=int, default=3, help="idle measurements of each program")
    parser.add_argument("--demo-dir", help="PROGRAM's demo folder (default: build/demo beside its build/run)")
    parser.add_argument("--baseline-demo-dir", help="the baseline's demo folder (default as for PROGRAM)")
    parser.add_argument("--connected", type=float, default=60.0, help="seconds of each connected measurement")
    parser.add_argument("--connected-runs", type=int, default=3, help="connected sessions of each program")
    parser.add_argument("--rate", type=float, default=5.0,
                        help="MB/s of the transfer through the mixed port (0: as fast as it goes)")
    parser.add_argument("--soak", type=float, default=600.0, help="seconds of the connected soak (0: none)")
    parser.add_argument("--mixed-port", type=int, default=47990,
                        help="the mixed port the benchmark's programs use (the baseline's is the next one)")
    parser.add_argument("--shots", default=tempfile.gettempdir(), help="where a failed step's screenshot goes")
    args = parser.parse_args()
    if args.connected <= 0:
        args.connected_runs = 0
    programs = {"new": os.path.abspath(args.program)}
    if args.baseline:
        programs["old"] = os.path.abspath(args.baseline)
    names = list(programs)

    def demo_dir(name):
        given = args.demo_dir if name == "new" else args.baseline_demo_dir
        return given or os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(programs[name]))), "demo")

    mixed_ports = {name: args.mixed_port + i for i, name in enumerate(names)}
    keys = ["start", "rss", "anon", "visible", "tray", "c_visible", "c_visible_core", "c_visible_rate", "c_tray",
            "c_tray_core", "c_tray_rate", "c_rss", "c_anon", "c_core_rss"]
    figures = {name: {key: [] for key in keys} for name in names}
    soaked = {}
    load_before = os.getloadavg()
    # A display per program: one window covering the other would stop the covered one's frames.
    servers = {name: start_xvfb() for name in names}
    failure = None
    try:
        measure(args, programs, names, servers, figures, soaked, demo_dir, mixed_ports)
    except Exception as error:  # the figures measured before it are still worth printing
        failure = error
    finally:
        for xvfb, _ in servers.values():
            xvfb.terminate()
            xvfb.wait()
    report(args, names, figures, soaked, load_before)
    if failure is not None:
        raise failure
    return 0


def measure(args, programs, names, servers, figures, soaked, demo_dir, mixed_ports):
    display = servers[names[0]][1]
    byte_server = ByteServer() if args.connected_runs or args.soak else None
    rate = args.rate * 1e6
    try:
        for i in range(args.runs):
            # Alternating which goes first, so neither always meets a warm or a cold cache.
            for name in names if i % 2 == 0 else names[::-1]:
                run = Run(programs[name], display)
                try:
                    figures[name]["start"].append(run.wait_for_mark())
                finally:
                    run.stop()
        for _ in range(args.idle_runs):
            runs = [Run(programs[name], servers[name][1]) for name in names]
            try:
                for run in runs:
                    run.wait_for_mark()
                    run.find_pid()
                settle(runs, SETTLE)
                for name, share in zip(names, idle_cpu(runs, args.idle)):
                    figures[name]["visible"].append(share)
                for name, run in zip(names, runs):
                    figures[name]["rss"].append(run.rss_mb())
                    figures[name]["anon"].append(proc_rss_mb(run.pid, "RssAnon"))
                for name, run in zip(names, runs):
                    if close_windows_of(run.pid, servers[name][1]) == 0:
                        raise RuntimeError("no window of the program to close")
                settle(runs, SETTLE)
                for run in runs:
                    if run.process.poll() is not None:
                        raise RuntimeError("the program quit when its window closed")
                for name, share in zip(names, idle_cpu(runs, args.idle)):
                    figures[name]["tray"].append(share)
            finally:
                for run in runs:
                    run.stop()
        # Connected, one program at a time: a transfer each would share the loopback and the cores.
        traffic_request = int(max(rate, 1e6) * 4) if rate else 64 * 1000 * 1000
        for i in range(args.connected_runs):
            for name in names if i % 2 == 0 else names[::-1]:
                session = Connected(programs[name], demo_dir(name), servers[name][1], mixed_ports[name],
                                    byte_server.port, args.shots, mixed_ports.values())
                try:
                    traffic = (mixed_ports[name], byte_server.port, rate, traffic_request)
                    run = session.run
                    settle([run], SETTLE)
                    program, core, moved = connected_cpu(run, args.connected, traffic)
                    f = figures[name]
                    f["c_visible"].append(program)
                    f["c_visible_core"].append(core)
                    f["c_visible_rate"].append(moved)
                    f["c_rss"].append(run.rss_mb())
                    f["c_anon"].append(proc_rss_mb(run.pid, "RssAnon"))
                    f["c_core_rss"].append(proc_rss_mb(run.core_pid))
                    if close_windows_of(run.pid, servers[name][1]) == 0:
                        raise RuntimeError("no window of the program to close")
                    settle([run], SETTLE)
                    if run.process.poll() is not None:
                        raise RuntimeError("the program quit when its window closed")
                    program, core, moved = connected_cpu(run, args.connected, traffic)
                    f["c_tray"].append(program)
                    f["c_tray_core"].append(core)
                    f["c_tray_rate"].append(moved)
                finally:
                    session.stop()
        if args.soak:
            # Side by side: the soak's traffic is light, and the ten minutes are the same for both.
            sessions = []
            try:
                for name in names:
                    sessions.append(Connected(programs[name], demo_dir(name), servers[name][1],
                                              mixed_ports[name], byte_server.port, args.shots, mixed_ports.values()))
                start, end, peak, moved = soak(sessions, args.soak, [mixed_ports[n] for n in names],
                                               byte_server.port)
                soaked.update({name: (start[i], end[i], peak[i], moved[i]) for i, name in enumerate(names)})
            finally:
                for session in sessions:
                    session.stop()
    finally:
        if byte_server:
            byte_server.stop()


def report(args, names, figures, soaked, load_before):
    load_after = os.getloadavg()

    speed = f"at {args.rate:g} MB/s" if args.rate else "as fast as it goes"
    rows = [("exec to first painted Connect frame", "start", "ms", "{:.0f}"),
            (f"resident memory after {SETTLE + args.idle:.0f} s idle", "rss", "MB", "{:.1f}"),
            ("its anonymous part (heap and stacks)", "anon", "MB", "{:.1f}"),
            (f"CPU over {args.idle:.0f} s visible and idle, disconnected", "visible", "% of a core", "{:.2f}"),
            (f"CPU over {args.idle:.0f} s closed to the tray", "tray", "% of a core", "{:.2f}"),
            (f"connected, transfer {speed}, visible: program CPU over {args.connected:.0f} s", "c_visible",
             "% of a core", "{:.2f}"),
            ("connected, visible: core CPU", "c_visible_core", "% of a core", "{:.2f}"),
            ("connected, visible: transfer rate", "c_visible_rate", "MB/s", "{:.3g}"),
            (f"connected, transfer {speed}, closed to the tray: program CPU over {args.connected:.0f} s",
             "c_tray", "% of a core", "{:.2f}"),
            ("connected, closed to the tray: core CPU", "c_tray_core", "% of a core", "{:.2f}"),
            ("connected, closed to the tray: transfer rate", "c_tray_rate", "MB/s", "{:.3g}"),
            ("connected, resident memory of the program after the visible transfer", "c_rss", "MB", "{:.1f}"),
            ("connected, its anonymous part (heap and stacks)", "c_anon", "MB", "{:.1f}"),
            ("connected, resident memory of the core after the visible transfer", "c_core_rss", "MB", "{:.1f}")]
    print(f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after "
          f"({os.cpu_count()} cores); {args.runs} starts, {args.idle_runs} idle runs and "
          f"{args.connected_runs} connected runs of each program")
    for title, key, unit, form in rows:
        measured = [name for name in names if figures[name][key]]
        if not measured:
            continue
        parts = []
        for name in measured:
            values = figures[name][key]
            parts.append(f"{name} {form.format(median(values))} {unit} "
                         f"(min {form.format(min(values))}, max {form.format(max(values))})")
        line = f"{title}: " + "; ".join(parts)
        if len(measured) == 2 and median(figures["old"][key]) > 0:
            line += f"; new/old {median(figures['new'][key]) / median(figures['old'][key]):.2f}"
        print(line)
    if soaked:
        print(f"connected soak of {args.soak:.0f} s, 256 kB through the mixed port every 5 s, resident memory:")
        for name in names:
            start, end, peak, mb = soaked[name]
            parts = []
            for i, what in enumerate(("program", "program anonymous", "core", "core anonymous")):
                parts.append(f"{what} {start[i]:.1f} -> {end[i]:.1f} MB ({end[i] - start[i]:+.1f}, "
                             f"largest {peak[i]:.1f})")
            print(f"  {name}: " + "; ".join(parts) + f"; {mb:.1f} MB moved")


if __name__ == "__main__":
    sys.exit(main())
