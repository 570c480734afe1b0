#!/usr/bin/env python3
"""The desktop program as a user starts it, under Xvfb, on a fresh data directory each time.

Figures, each the median of several runs:
  - exec to the first painted frame of the Connect screen (the program logs "[APP] connect screen
    painted" on that frame);
  - resident memory after the idle time, visible and disconnected;
  - CPU share over the idle time, visible on the Connect screen and disconnected;
  - CPU share over the idle time with the window closed to the tray (a window-manager close).

With --baseline PROGRAM the previous build is measured in the same run: start-ups alternate between
the two programs, and both idle side by side (each on a display of its own, so that neither covers
the other) over the same seconds, so a busy machine weighs on both alike. The load average is printed with the figures.

Nobody can sign in yet, so the program cannot connect by itself: the connected figures (traffic
through the mixed port, visible and hidden) and the 10-minute connected soak wait for the account
screens, and the report says so.

    benchmarks/program_benchmark.py build/run/runner/orbelle [--baseline OLD] [--runs 10]
        [--idle 60] [--idle-runs 3]
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MARK = b"connect screen painted"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SETTLE = 5.0  # seconds past the start-up's own work, and past a close, before measuring


def free_display():
    for n in range(91, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display")


def start_xvfb():
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
        if time.monotonic() > deadline or xvfb.poll() is not None:
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.05)
    return xvfb, f":{n}"


def environment(display, home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND", "QT_QPA"))}
    env.update({"DISPLAY": display, "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "XDG_RUNTIME_DIR": os.path.join(home, "run"), "QT_QPA_PLATFORM": "xcb"})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env


class Run:
    """One start of a program on a fresh data directory; its output is drained as it comes."""

    def __init__(self, program, display):
        self.program = program
        self.home = tempfile.TemporaryDirectory(prefix="orbelle-bench-", ignore_cleanup_errors=True)
        command = [program]
        if shutil.which("dbus-run-session"):
            command = ["dbus-run-session", "--"] + command
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=environment(display, self.home.name),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.output = b""
        self.pid = None

    def drain(self, timeout=0.0):
        if select.select([self.process.stdout], [], [], timeout)[0]:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            self.output += chunk
            return bool(chunk)
        return True

    def wait_for_mark(self, timeout=30.0):
        while time.monotonic() - self.started < timeout:
            if not self.drain(0.02):
                break
            if MARK in self.output:
                return (time.monotonic() - self.started) * 1000
        raise RuntimeError("no painted Connect frame; output:\n" + self.output.decode(errors="replace")[-2000:])

    def find_pid(self):
        """The program itself (under dbus-run-session it is a grandchild)."""
        name = os.path.basename(self.program)[:15]
        for _ in range(100):
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open(f"/proc/{pid}/stat") as f:
                        fields = f.read().split()
                    if os.getpgid(int(pid)) == self.process.pid and fields[1] == f"({name})":
                        self.pid = int(pid)
                        return self.pid
                except (OSError, IndexError):
                    continue
            time.sleep(0.05)
        raise RuntimeError(f"no {name} process")

    def cpu_ticks(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    def rss_mb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.home.cleanup()


# ---- closing a window as a window manager would (WM_DELETE_WINDOW), through Xlib ----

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


def close_windows_of(pid, display):
    """Sends WM_DELETE_WINDOW to every mapped top-level window of `pid`; returns how many."""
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
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        raise RuntimeError("cannot open " + display)
    try:
        net_wm_pid = x.XInternAtom(d, b"_NET_WM_PID", 0)
        protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        closed = 0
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
            if owner != pid or attributes.map_state != 2:  # IsViewable
                continue
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = w
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            event.xclient.data[1] = 0  # CurrentTime
            x.XSendEvent(d, w, 0, 0, ctypes.byref(event))
            closed += 1
        if children:
            x.XFree(children)
        x.XFlush(d)
        return closed
    finally:
        x.XCloseDisplay(d)


def idle_cpu(runs, seconds):
    """CPU share of each run over the same `seconds`, in % of one core."""
    before = [run.cpu_ticks() for run in runs]
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        for run in runs:
            run.drain(0.1 / len(runs))
    elapsed = time.monotonic() - t0
    return [100.0 * (run.cpu_ticks() - b) / CLOCK_TICKS / elapsed for run, b in zip(runs, before)]


def settle(runs, seconds):
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        for run in runs:
            run.drain(0.1 / len(runs))


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--baseline", help="the previous build, measured beside PROGRAM")
    parser.add_argument("--runs", type=int, default=10, help="starts of each program")
    parser.add_argument("--idle", type=float, default=60.0, help="seconds of each idle measurement")
    parser.add_argument("--idle-runs", type=int, default=3, help="idle measurements of each program")
    args = parser.parse_args()
    programs = {"new": os.path.abspath(args.program)}
    if args.baseline:
        programs["old"] = os.path.abspath(args.baseline)
    names = list(programs)
    figures = {name: {"start": [], "rss": [], "visible": [], "tray": []} for name in names}
    load_before = os.getloadavg()
    # A display per program: one window covering the other would stop the covered one's frames.
    servers = {name: start_xvfb() for name in names}
    display = servers[names[0]][1]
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
    finally:
        for xvfb, _ in servers.values():
            xvfb.terminate()
            xvfb.wait()
    load_after = os.getloadavg()

    rows = [("exec to first painted Connect frame", "start", "ms", "{:.0f}"),
            (f"resident memory after {SETTLE + args.idle:.0f} s idle", "rss", "MB", "{:.1f}"),
            (f"CPU over {args.idle:.0f} s visible and idle, disconnected", "visible", "% of a core", "{:.2f}"),
            (f"CPU over {args.idle:.0f} s closed to the tray", "tray", "% of a core", "{:.2f}")]
    print(f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after "
          f"({os.cpu_count()} cores); {args.runs} starts and {args.idle_runs} idle runs of each program")
    for title, key, unit, form in rows:
        line = f"{title}: "
        parts = []
        for name in names:
            values = figures[name][key]
            parts.append(f"{name} {form.format(median(values))} {unit} "
                         f"(min {form.format(min(values))}, max {form.format(max(values))})")
        line += "; ".join(parts)
        if len(names) == 2 and median(figures["old"][key]) > 0:
            line += f"; new/old {median(figures['new'][key]) / median(figures['old'][key]):.2f}"
        print(line)
    print("connected, traffic through the mixed port, visible and hidden: waits for sign-in to the demo service")
    print("10-minute connected soak: waits for sign-in to the demo service")
    return 0


if __name__ == "__main__":
    sys.exit(main())
