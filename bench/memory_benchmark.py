#!/usr/bin/env python3
"""Memory of twenty tabs: Vantrel beside Chromium, measured the same way.

Run under a display, for instance:
    scripts/with-display.sh python3 bench/memory_benchmark.py build/src/vantrel

Twenty fixture pages (text, a table, pictures, a canvas and a few hundred
list items built by script) are served from 127.0.0.1. Each browser starts
from fresh folders with the first page and is then handed the other pages
one after another, the way a person opens links from another program; the
next page is handed over once the previous one has reported its load. The
proportional set size (PSS) of the browser's whole process tree is read
right after the twentieth page has loaded, and again after Vantrel's
housekeeping tick (a minute after launch, when the tabs past the awake cap
have been put to sleep); Chromium is read at the same moments.

Chromium is Debian's package, used only as the comparison (install it with
apt-get install chromium); it runs with --no-sandbox --disable-gpu
--no-first-run --disable-background-networking --disable-component-update
--disable-sync, a fresh --user-data-dir, and --password-store=basic (with
a keyring in the session its network service otherwise waits for it). Without it only Vantrel is
measured.

Environment:
    VANTREL_BENCH_TABS=20      how many pages
    VANTREL_BENCH_CHROMIUM=... the Chromium program (default: chromium)
"""
import http.server
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib

TABS = int(os.environ.get("VANTREL_BENCH_TABS", "20"))
TIMEOUT = 60.0
TICK_SECONDS = 60.0
SETTLE_SECONDS = 3.0
# --password-store=basic: with a keyring in the desktop session, Chromium's
# network service waits for it to be unlocked and pages never load.
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--password-store=basic"]


def png(width, height, seed):
    rows = b"".join(b"\x00" + bytes(value for x in range(width)
                                     for value in ((x * seed + y * 7) % 256, (y * seed) % 256, (x + y + seed * 40) % 256))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def fixture_page(number):
    paragraphs = "".join(
        f"<p>Paragraphe {index} de la page {number}. Le vent se lève, il faut tenter de vivre ; "
        f"l'air immense ouvre et referme mon livre, la vague en poudre ose jaillir des rocs.</p>"
        for index in range(40))
    rows = "".join(f"<tr><td>{row}</td><td>{row * number}</td><td>valeur {row}</td></tr>" for row in range(60))
    pictures = "".join(f'<img src="/picture/{number}-{index}.png" width="320" height="200" alt="">' for index in range(4))
    return f"""<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Fixture {number}</title>
<style>
body {{ font-family: sans-serif; margin: 2em; background: #fafaf7; color: #222; }}
header {{ padding: 1em; border-radius: 12px; background: linear-gradient(90deg, #e8eefc, #fce8f0); box-shadow: 0 2px 8px #0002; }}
table {{ border-collapse: collapse; }} td {{ border: 1px solid #ccc; padding: 2px 8px; }}
img {{ margin: 4px; border-radius: 8px; }} ul {{ columns: 3; }}
</style></head><body>
<header><h1>Page de mesure {number}</h1><p>Une page ordinaire : du texte, un tableau, des images.</p></header>
{pictures}<canvas id="c" width="400" height="160"></canvas>
<ul id="list"></ul>{paragraphs}<table>{rows}</table>
<script>
const list = document.getElementById('list');
for (let i = 0; i < 400; i++) {{ const item = document.createElement('li'); item.textContent = 'Élément ' + i; list.appendChild(item); }}
const context = document.getElementById('c').getContext('2d');
for (let i = 0; i < 40; i++) {{ context.fillStyle = `hsl(${{i * 9}}, 70%, 60%)`; context.fillRect(i * 10, 80 - i, 9, 40 + i); }}
addEventListener('load', () => fetch('/loaded?run=' + location.search.slice(1)));
</script></body></html>""".encode()


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.loads = {}
        self.event = threading.Condition()
        self.pictures = {}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/loaded":
            run = self.path.split("run=", 1)[-1]
            with self.server.event:
                self.server.loads.setdefault(run, time.monotonic())
                self.server.event.notify_all()
            self.send_response(204)
            self.end_headers()
            return
        if path.startswith("/picture/"):
            name = path.rsplit("/", 1)[-1]
            body = self.server.pictures.get(name)
            if body is None:
                seed = sum(name.encode()) % 97 + 3
                body = self.server.pictures.setdefault(name, png(320, 200, seed))
            kind = "image/png"
        elif path.startswith("/page/"):
            body = fixture_page(int(path.rsplit("/", 1)[-1]))
            kind = "text/html; charset=utf-8"
        else:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "max-age=3600")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def descendants(root):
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
    return members


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def tree_pss(root):
    """PSS of `root` and every descendant in bytes, and the same by process name."""
    total, by_name = 0, {}
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        size = int(line.split()[1]) * 1024
                        total += size
                        name = process_name(pid)
                        count, sum_ = by_name.get(name, (0, 0))
                        by_name[name] = (count + 1, sum_ + size)
                        break
        except OSError:
            continue
    return total, by_name


def describe(label, measure):
    total, by_name = measure
    parts = ", ".join(f"{name} x{count} {size / 2**20:.0f}" for name, (count, size) in sorted(by_name.items(), key=lambda item: -item[1][1]))
    print(f"  {label}: {total / 2**20:.0f} MiB  ({parts})")
    return total


class Browser:
    def __init__(self, name, command, folders, env):
        self.name, self.command, self.folders, self.env = name, command, folders, env
        self.process = None

    def open(self, url):
        if self.process is None:
            self.process = subprocess.Popen(self.command + [url], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            self.started = time.monotonic()
        else:
            # Handed over to the running instance, which opens a new tab.
            subprocess.run(self.command + [url], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        shutil.rmtree(self.folders, ignore_errors=True)


def run(server, browser):
    port = server.server_address[1]
    print(f"{browser.name}:")
    try:
        for number in range(1, TABS + 1):
            run_id = uuid.uuid4().hex
            browser.open(f"http://127.0.0.1:{port}/page/{number}?{run_id}")
            with server.event:
                server.event.wait_for(lambda: run_id in server.loads, timeout=TIMEOUT)
            if run_id not in server.loads:
                raise RuntimeError(f"{browser.name}: page {number} did not report its load")
        time.sleep(SETTLE_SECONDS)
        opened = describe(f"{TABS} tabs opened", tree_pss(browser.process.pid))
        remaining = browser.started + TICK_SECONDS + SETTLE_SECONDS - time.monotonic()
        if remaining > 0:
            time.sleep(remaining)
        ticked = describe("after the housekeeping tick", tree_pss(browser.process.pid))
        return opened, ticked
    finally:
        browser.stop()


def fresh_folders():
    home = tempfile.mkdtemp(prefix="vantrel-memory-")
    env = dict(os.environ)
    for name in ("DATA", "CONFIG", "CACHE"):
        env[f"XDG_{name}_HOME"] = os.path.join(home, name.lower())
        os.makedirs(env[f"XDG_{name}_HOME"])
    return home, env


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: memory_benchmark.py PATH/TO/vantrel")
    vantrel = os.path.abspath(sys.argv[1])
    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open("/proc/loadavg") as loadavg:
        print(f"load average: {loadavg.read().split()[0]} on {os.cpu_count()} cores; PSS of the whole process tree")

    home, env = fresh_folders()
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Vantrel"))
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Vantrel", "preferences.json"), "w") as out:
        json.dump({"hasOnboardedV3": True, "termsAcceptedV1": True}, out)
    figures = {"vantrel": run(server, Browser("Vantrel", [vantrel], home, env))}

    chromium = shutil.which(os.environ.get("VANTREL_BENCH_CHROMIUM", "chromium"))
    if chromium:
        home, env = fresh_folders()
        command = [chromium] + CHROMIUM_FLAGS + [f"--user-data-dir={os.path.join(home, 'chromium')}"]
        figures["chromium"] = run(server, Browser("Chromium", command, home, env))
        (vo, vt), (co, ct) = figures["vantrel"], figures["chromium"]
        print(f"Vantrel / Chromium: {vo / co:.2f}x when opened, {vt / ct:.2f}x after the tick")
    else:
        print("Chromium is not installed: no comparison")
    server.shutdown()


if __name__ == "__main__":
    main()
