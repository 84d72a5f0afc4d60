#!/usr/bin/env python3
"""Start-up of Vantrel's browser window beside a bare GTK window with one
WebKit view (bench/bare_webview.c, built beside this script's programs),
both loading the same page from a local server that notes when the page
reports its load.

Run under a display, for instance:
    scripts/with-display.sh python3 bench/startup_benchmark.py build/src/vantrel

A cold run starts from fresh XDG folders (an empty profile, an empty web
cache and an empty Mesa shader cache); the warm run that follows starts the
same program again on the folders the cold run left. Vantrel's profile is
onboarded, with the terms accepted, so the browser window is what starts.
The two programs are alternated run after run so both see the same load on
the machine. Prints the medians and Vantrel's ratios to the bare window.

Cases: "profil vide" (one new tab), and with VANTREL_BENCH_BIG=1 also a
profile of 20 spaces x 50 tabs (restored tabs stay asleep).

Environment:
    VANTREL_BENCH_RUNS=7        runs of each program and kind
    VANTREL_BENCH_VERBOSE=1     every run's time, and Vantrel's start-up
                                trace (VANTREL_STARTUP_TRACE) of each run
    VANTREL_BENCH_MEMORY=1      also the PSS of the process tree 5 s after load
    GSK_RENDERER=...            given to both programs (Vantrel keeps a
                                renderer the user chose)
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

RUNS = int(os.environ.get("VANTREL_BENCH_RUNS", "7"))
VERBOSE = bool(os.environ.get("VANTREL_BENCH_VERBOSE"))
MEMORY = bool(os.environ.get("VANTREL_BENCH_MEMORY"))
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
        self.event = threading.Condition()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/loaded"):
            run = self.path.split("run=", 1)[-1]
            with self.server.event:
                self.server.loads.setdefault(run, time.monotonic())
                self.server.event.notify_all()
            self.send_response(204)
            self.end_headers()
            return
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


def onboarded(config_home):
    folder = os.path.join(config_home, "Vantrel")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "preferences.json"), "w") as out:
        json.dump({"hasOnboardedV3": True, "termsAcceptedV1": True}, out)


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


class Profile:
    """Fresh XDG folders, kept for the warm run that follows the cold one."""

    def __init__(self, vantrel, prepare):
        self.home = tempfile.mkdtemp(prefix="vantrel-bench-")
        self.env = dict(os.environ)
        self.env.pop("MESA_SHADER_CACHE_DIR", None)
        for name in ("DATA", "CONFIG", "CACHE"):
            self.env[f"XDG_{name}_HOME"] = os.path.join(self.home, name.lower())
            os.makedirs(self.env[f"XDG_{name}_HOME"])
        if vantrel:
            onboarded(self.env["XDG_CONFIG_HOME"])
            if prepare:
                prepare(self.env["XDG_DATA_HOME"])

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def measure(server, command, profile, trace):
    run = uuid.uuid4().hex
    url = f"http://127.0.0.1:{server.server_address[1]}/?{run}"
    env = dict(profile.env)
    if trace:
        env["VANTREL_STARTUP_TRACE"] = "1"
    start = time.monotonic()
    process = subprocess.Popen(command + [url], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE if trace else subprocess.DEVNULL, text=True)
    memory = 0
    try:
        with server.event:
            server.event.wait_for(lambda: run in server.loads, timeout=TIMEOUT)
        if run not in server.loads:
            raise RuntimeError(f"no load report from {command[0]}")
        elapsed = server.loads[run] - start
        if MEMORY:
            time.sleep(IDLE_SECONDS)
            memory = tree_pss(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            _, errors = process.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            _, errors = process.communicate()
    if trace and errors:
        steps = [line.split(None, 2) for line in errors.splitlines() if line.startswith("vantrel-startup ")]
        print("      " + " | ".join(f"{float(ms):.0f} {name}" for _, ms, name in steps))
    return elapsed, memory


def load_average():
    with open("/proc/loadavg") as loadavg:
        return loadavg.read().split()[0]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: startup_benchmark.py PATH/TO/vantrel [PATH/TO/bare_webview]")
    vantrel = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        bare = os.path.abspath(sys.argv[2])
    else:
        bare = os.path.join(os.path.dirname(os.path.dirname(vantrel)), "bench", "bare_webview")
    if not os.access(bare, os.X_OK):
        sys.exit(f"no bare window at {bare}: build the bare_webview target")

    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    cases = [("profil vide", None)]
    if os.environ.get("VANTREL_BENCH_BIG"):
        cases.append(("20 espaces x 50 onglets", big_profile))
    renderer = os.environ.get("GSK_RENDERER", "par défaut")
    print(f"{RUNS} runs of each, alternated; renderer: {renderer}; start-up = process start to the page's load report")
    print(f"load average at start: {load_average()} on {os.cpu_count()} cores")
    # The first start in a desktop session also starts its services (the
    # portal, the accessibility bus): one unmeasured start of each first.
    for who, command in (("bare", [bare]), ("vantrel", [vantrel])):
        profile = Profile(who == "vantrel", None)
        try:
            measure(server, command, profile, trace=False)
        finally:
            profile.remove()
    for name, prepare in cases:
        results = {(who, kind): [] for who in ("vantrel", "bare") for kind in ("cold", "warm")}
        for index in range(RUNS):
            profiles = {"bare": Profile(False, None), "vantrel": Profile(True, prepare)}
            commands = {"bare": [bare], "vantrel": [vantrel]}
            # Alternate, and swap who goes first every other run.
            order = ["bare", "vantrel"] if index % 2 == 0 else ["vantrel", "bare"]
            try:
                for kind in ("cold", "warm"):
                    for who in order:
                        if VERBOSE:
                            print(f"    run {index + 1} {kind} {who}")
                        sample = measure(server, commands[who], profiles[who], trace=VERBOSE and who == "vantrel")
                        results[(who, kind)].append(sample)
                        if VERBOSE:
                            print(f"      {sample[0] * 1000:.0f} ms")
            finally:
                for profile in profiles.values():
                    profile.remove()
        print(f"{name}:")
        for kind in ("cold", "warm"):
            vt = statistics.median(s[0] for s in results[("vantrel", kind)])
            bt = statistics.median(s[0] for s in results[("bare", kind)])
            line = f"  {kind}: vantrel {vt * 1000:.0f} ms | bare window {bt * 1000:.0f} ms | ratio {vt / bt:.2f}x"
            spread = [f"{s[0] * 1000:.0f}" for s in results[("vantrel", kind)]]
            line += f"  (vantrel runs: {' '.join(spread)}; bare: {' '.join(f'{s[0] * 1000:.0f}' for s in results[('bare', kind)])})"
            if MEMORY:
                vm = statistics.median(s[1] for s in results[("vantrel", kind)])
                bm = statistics.median(s[1] for s in results[("bare", kind)])
                line += f" | memory {vm / 2**20:.0f} MiB vs {bm / 2**20:.0f} MiB"
            print(line)
    print(f"load average at end: {load_average()}")
    server.shutdown()


if __name__ == "__main__":
    main()
