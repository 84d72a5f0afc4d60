#!/usr/bin/env python3
"""Cold start and idle memory of Vantrel beside a bare GTK window with one
WebKit view, both loading the same page from a local server that notes when
the page reports its load.

Run under a display, for instance:
    scripts/with-display.sh python3 bench/startup_benchmark.py build/src/vantrel

Each case starts from fresh XDG folders: an empty profile, and a profile of
20 spaces x 50 tabs (restored tabs stay asleep). Prints the median start-up
time (process start to the page's load report) and the idle memory (the
proportional set size of the process and its descendants, 5 s after load)
for each, and Vantrel's ratios to the bare window of the same run.

Under Xvfb, GTK draws with software OpenGL, and compiling its shaders on
the main thread dominates the start-up of a window with more than one kind
of widget; GSK_RENDERER=cairo in the environment measures both programs
without that cost.
"""
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

RUNS = int(os.environ.get("VANTREL_BENCH_RUNS", "5"))
IDLE_SECONDS = 5.0
TIMEOUT = 60.0

PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>Banc</title></head>
<body><h1>Page de mesure</h1><script>
addEventListener('load', () => fetch('/loaded?run=' + location.search.slice(1)));
</script></body></html>"""


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.loads = {}
        self.requests = {}
        self.event = threading.Condition()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/loaded"):
            run = self.path.split("run=", 1)[-1]
            with self.server.event:
                self.server.loads[run] = time.monotonic()
                self.server.event.notify_all()
            self.send_response(204)
            self.end_headers()
            return
        with self.server.event:
            self.server.requests.setdefault(self.path.split("?", 1)[-1], time.monotonic())
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def tree_pss(root):
    """Proportional set size of `root` and every descendant, in bytes."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
            parents[int(entry)] = int(text[text.rfind(")") + 2:].split()[1])
        except (OSError, ValueError, IndexError):
            continue
    members, pending = [], [root]
    while pending:
        pid = pending.pop()
        members.append(pid)
        pending.extend(child for child, parent in parents.items() if parent == pid)
    total = 0
    for pid in members:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
                        break
        except OSError:
            continue
    return total


def big_profile(data_home):
    folder = os.path.join(data_home, "Vantrel")
    os.makedirs(folder, exist_ok=True)
    spaces = []
    for space in range(20):
        tabs = [{"url": f"https://site{space}-{tab}.test/page", "title": f"Onglet {tab}", "expanded": True, "children": []}
                for tab in range(50)]
        spaces.append({"id": str(uuid.uuid4()).upper(), "name": f"Espace {space}", "icon": "ill-maison", "tabs": tabs})
    with open(os.path.join(folder, "workspaces.json"), "w") as out:
        json.dump(spaces, out, separators=(",", ":"))


def measure(server, command, prepare=None):
    home = tempfile.mkdtemp(prefix="vantrel-bench-")
    env = dict(os.environ)
    for name in ("DATA", "CONFIG", "CACHE"):
        env[f"XDG_{name}_HOME"] = os.path.join(home, name.lower())
        os.makedirs(env[f"XDG_{name}_HOME"])
    if prepare:
        prepare(env["XDG_DATA_HOME"])
    run = uuid.uuid4().hex
    url = f"http://127.0.0.1:{server.server_address[1]}/?{run}"
    start = time.monotonic()
    process = subprocess.Popen(command + [url], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with server.event:
            server.event.wait_for(lambda: run in server.loads, timeout=TIMEOUT)
        if run not in server.loads:
            raise RuntimeError(f"no load report from {command[0]}")
        elapsed = server.loads[run] - start
        if os.environ.get("VANTREL_BENCH_VERBOSE"):
            print(f"  {os.path.basename(command[0])}: page requested after {(server.requests.get(run, start) - start) * 1000:.0f} ms, loaded after {elapsed * 1000:.0f} ms")
        time.sleep(IDLE_SECONDS)
        memory = tree_pss(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)
    return elapsed, memory


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: startup_benchmark.py PATH/TO/vantrel")
    vantrel = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    build = tempfile.mkdtemp(prefix="vantrel-bare-")
    bare = os.path.join(build, "bare_webview")
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "webkitgtk-6.0", "gtk4"], text=True).split()
    subprocess.check_call(["cc", "-O2", "-o", bare, os.path.join(here, "bare_webview.c")] + flags)

    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    cases = [("profil vide", None), ("20 espaces x 50 onglets", big_profile)]
    print(f"{RUNS} runs each; start-up = process start to page load report; memory = PSS of the process tree after {IDLE_SECONDS:.0f} s idle")
    for name, prepare in cases:
        results = {"vantrel": [], "bare": []}
        for _ in range(RUNS):
            # Alternate so that both see the same machine state.
            results["bare"].append(measure(server, [bare], prepare=None))
            results["vantrel"].append(measure(server, [vantrel], prepare=prepare))
        summary = {}
        for who, samples in results.items():
            summary[who] = (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples))
        (vt, vm), (bt, bm) = summary["vantrel"], summary["bare"]
        print(f"{name}: vantrel {vt * 1000:.0f} ms, {vm / 2**20:.0f} MiB | bare window {bt * 1000:.0f} ms, {bm / 2**20:.0f} MiB"
              f" | ratios: start-up {vt / bt:.2f}x, memory {vm / bm:.2f}x")
    server.shutdown()
    shutil.rmtree(build, ignore_errors=True)


if __name__ == "__main__":
    main()
