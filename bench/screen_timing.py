"""What the frame benchmarks share: the screen watcher (bench/screen_watch,
which reports every key the X server takes and every change drawn on the
screen, each with the server's time), fresh folders for a program, real
keys through xdotool, the reading of the changes as frames, and a local
server of one page.

A frame is a burst of changes: GTK and WebKit put a frame on the screen as a
few rectangles drawn within a millisecond or two, so changes closer than
FRAME_GAP_MS belong to one frame.
"""
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

FRAME_GAP_MS = 5


def frames_of(times, gap=FRAME_GAP_MS):
    """The start times of the frames in a sorted list of change times."""
    starts = []
    last = None
    for moment in times:
        if last is None or moment - last > gap:
            starts.append(moment)
        last = moment
    return starts


class ScreenWatch:
    """The watcher's reports, kept as they come (server milliseconds), with
    the local time each arrived to tell when the screen has been still."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.keys = []  # (press or release, keycode, server ms)
        self.changes = []  # (server ms, x, y, width, height)
        self.last_change_arrival = time.monotonic()
        self.condition = threading.Condition()
        self.ready = False
        threading.Thread(target=self._read, daemon=True).start()
        with self.condition:
            self.condition.wait_for(lambda: self.ready, timeout=10)
        if not self.ready:
            raise RuntimeError("the screen watcher did not start")

    def _read(self):
        for line in self.process.stdout:
            parts = line.split()
            with self.condition:
                if parts[0] == "ready":
                    self.ready = True
                elif parts[0] == "key":
                    self.keys.append((parts[1], int(parts[2]), int(parts[3])))
                elif parts[0] == "damage":
                    self.changes.append(tuple(int(part) for part in parts[1:6]))
                    self.last_change_arrival = time.monotonic()
                self.condition.notify_all()

    def mark(self):
        with self.condition:
            return len(self.keys), len(self.changes)

    def wait_still(self, still_seconds, timeout):
        """Waits until nothing changed on the screen for `still_seconds`;
        answers whether it came before `timeout`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.condition:
                quiet = time.monotonic() - self.last_change_arrival
            if quiet >= still_seconds:
                return True
            time.sleep(min(still_seconds - quiet, 0.05) + 0.001)
        return False

    def wait_changes(self, mark, count=1, timeout=5.0):
        with self.condition:
            return self.condition.wait_for(lambda: len(self.changes) >= mark[1] + count, timeout=timeout)

    def press_after(self, mark, timeout=5.0):
        """The server time of the first key press after `mark`."""
        with self.condition:
            self.condition.wait_for(lambda: any(kind == "press" for kind, _, _ in self.keys[mark[0]:]), timeout=timeout)
            presses = [moment for kind, _, moment in self.keys[mark[0]:] if kind == "press"]
        return presses[-1] if presses else None

    def release_after(self, mark, timeout=5.0):
        """The server time of the first key release after `mark`."""
        with self.condition:
            self.condition.wait_for(lambda: any(kind == "release" for kind, _, _ in self.keys[mark[0]:]), timeout=timeout)
            releases = [moment for kind, _, moment in self.keys[mark[0]:] if kind == "release"]
        return releases[0] if releases else None

    def presses_after(self, mark):
        with self.condition:
            return [moment for kind, _, moment in self.keys[mark[0]:] if kind == "press"]

    def change_times_after(self, mark):
        with self.condition:
            return sorted(change[0] for change in self.changes[mark[1]:])

    def changes_after(self, mark):
        """The changes since `mark` as (server ms, x, y, width, height),
        in time order."""
        with self.condition:
            return sorted(self.changes[mark[1]:])

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


def frame_areas(changes, gap=FRAME_GAP_MS):
    """For each frame of a sorted list of changes (server ms, x, y, width,
    height), the bounding box of what it changed as (x, y, width, height)."""
    boxes = []
    last = None
    for moment, x, y, width, height in changes:
        if last is None or moment - last > gap:
            boxes.append([x, y, x + width, y + height])
        else:
            box = boxes[-1]
            box[0], box[1] = min(box[0], x), min(box[1], y)
            box[2], box[3] = max(box[2], x + width), max(box[3], y + height)
        last = moment
    return [(left, top, right - left, bottom - top) for left, top, right, bottom in boxes]


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def window_of(pid, timeout=60.0):
    """The visible X window of a process (GTK names its process on it)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        windows = found.stdout.split()
        if windows:
            return windows[-1]
        time.sleep(0.1)
    return None


class Profile:
    """Fresh XDG folders. The text caret does not blink, in every program
    measured: a blink would be a change on the screen that no key brought."""

    def __init__(self, preferences=None):
        self.home = tempfile.mkdtemp(prefix="vantrel-bench-")
        self.env = dict(os.environ)
        for name in ("DATA", "CONFIG", "CACHE"):
            self.env[f"XDG_{name}_HOME"] = os.path.join(self.home, name.lower())
            os.makedirs(self.env[f"XDG_{name}_HOME"])
        gtk = os.path.join(self.env["XDG_CONFIG_HOME"], "gtk-4.0")
        os.makedirs(gtk)
        with open(os.path.join(gtk, "settings.ini"), "w") as out:
            out.write("[Settings]\ngtk-cursor-blink = false\n")
        if preferences is not None:
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Vantrel")
            os.makedirs(folder)
            values = {"hasOnboardedV3": True, "termsAcceptedV1": True}
            values.update(preferences)
            with open(os.path.join(folder, "preferences.json"), "w") as out:
                json.dump(values, out)

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def serve_page(page):
    """A server on 127.0.0.1 answering every GET with the HTML `page`
    (bytes), running on a thread of its own; its address is
    server.server_address."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def load_average():
    with open("/proc/loadavg") as loadavg:
        return loadavg.read().split()[0]


def programs(argv, usage):
    """Vantrel, the bare window and the screen watcher, found beside it."""
    if len(argv) < 2:
        raise SystemExit(usage)
    vantrel = os.path.abspath(argv[1])
    bench = os.path.join(os.path.dirname(os.path.dirname(vantrel)), "bench")
    bare = os.path.abspath(argv[2]) if len(argv) > 2 else os.path.join(bench, "bare_webview")
    watch = os.path.join(os.path.dirname(bare), "screen_watch")
    for path in (vantrel, bare, watch):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"missing {path}: build the vantrel, bare_webview and screen_watch targets")
    return vantrel, bare, watch
