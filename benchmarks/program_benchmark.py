#!/usr/bin/env python3
"""The desktop program as a user starts it, under Xvfb, on a fresh data directory each time.

Reports the time from exec to the first painted frame of the Connect screen (median of 10 starts;
the program logs "[APP] connect screen painted" on that frame), the resident memory after 60 s idle,
and the CPU share over 60 s idle while disconnected. Nobody can sign in yet, so the program cannot
connect by itself: the connected figure is left to the account screens' arrival.

    benchmarks/program_benchmark.py build/rel/runner/orbelle [--runs 10] [--idle 60]
"""
import argparse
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


def launch(program, env):
    command = [program]
    if shutil.which("dbus-run-session"):
        command = ["dbus-run-session", "--"] + command
    return subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)


def wait_for_mark(process, timeout=30.0):
    start = time.monotonic()
    buffer = b""
    while time.monotonic() - start < timeout:
        ready, _, _ = select.select([process.stdout], [], [], 0.05)
        if ready:
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            buffer += chunk
            if MARK in buffer:
                return time.monotonic() - start
    raise RuntimeError("no painted Connect frame; output:\n" + buffer.decode(errors="replace")[-2000:])


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def program_pid(process, name):
    """The program itself (under dbus-run-session it is a grandchild)."""
    for _ in range(100):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().split()
                if os.getpgid(int(pid)) == process.pid and fields[1] == f"({name[:15]})":
                    return int(pid)
            except (OSError, IndexError):
                continue
        time.sleep(0.05)
    raise RuntimeError(f"no {name} process")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle", type=float, default=60.0)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    xvfb, display = start_xvfb()
    try:
        times = []
        for _ in range(args.runs):
            with tempfile.TemporaryDirectory(prefix="orbelle-bench-") as home:
                process = launch(program, environment(display, home))
                try:
                    times.append(wait_for_mark(process) * 1000)
                finally:
                    stop(process)
        print(f"exec to first painted Connect frame: median {statistics.median(times):.0f} ms "
              f"(min {min(times):.0f}, max {max(times):.0f}, {len(times)} starts)")

        with tempfile.TemporaryDirectory(prefix="orbelle-bench-") as home:
            process = launch(program, environment(display, home))
            try:
                wait_for_mark(process)
                pid = program_pid(process, os.path.basename(program))
                # Drain the output so the program never blocks on a full pipe.
                time.sleep(5)  # past the start-up's own work
                before = cpu_ticks(pid)
                t0 = time.monotonic()
                while time.monotonic() - t0 < args.idle:
                    if select.select([process.stdout], [], [], 0.5)[0]:
                        os.read(process.stdout.fileno(), 65536)
                ticks = cpu_ticks(pid) - before
                elapsed = time.monotonic() - t0
                print(f"resident memory after {args.idle + 5:.0f} s idle: {rss_mb(pid):.1f} MB")
                print(f"CPU over {elapsed:.0f} s idle, disconnected: {100.0 * ticks / CLOCK_TICKS / elapsed:.2f} % "
                      f"({ticks} ticks)")
            finally:
                stop(process)
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
