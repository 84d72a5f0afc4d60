#!/usr/bin/env python3
"""A store blocker's network rules on the running program: memory and
main-thread stalls of Vantrel itself, as a person meets them.

Run under a display, for instance:
    scripts/with-display.sh python3 bench/extension_install_program.py build/src/vantrel

An unpacked extension is installed in a fresh profile: by default four
rulesets a real blocker publishes (AdGuard's Base, Tracking Protection,
Social Media and Russian filters as its npm package ships them, 251,299
rules, which ./test.sh fetches into the build folder's
"test-data/real-rulesets"), or with VANTREL_BENCH_RULESET=generated
VANTREL_BENCH_RULES rules in four rulesets written by
`extension_net_rules --write-extension` (the generator of the library
benchmark, built beside this script's programs). It is installed the way the extensions pane leaves it: its
copy under the profile's "Extensions" folder and its record in
"extensions.json", with no list compiled yet. Three runs of the program,
each on a page of the local server that asks for a probe script every
100 ms (each generated list blocks the probe), and every 500 ms for an
image of four tracker hosts the published rules block
(www.google-analytics.com, static.criteo.com, script.hotjar.com,
b.scorecardresearch.com): the program runs with the local server as its
HTTP proxy, so those keep their real names, and with its own shield off on
the page's host. WebKit's web process sandbox is on, as people run it:

  1. a start without the extension (a fresh profile, same page);
  2. the install's start: the rules are read, translated and every list
     compiled; the program's resident memory is read once every list is in
     effect and 30 s have passed (with its peak, VmHWM, and what it was
     when the first and the last list came in effect);
  3. a later start on the same profile (the lists taken from WebKit's
     store), read the same way.

Only the program's own process is measured (VmRSS and smaps_rollup of the
process the script started; the web, network and compile helpers are
apart). Nothing trims the program's memory from outside. Stalls are the
program's own report (VANTREL_STARTUP_TRACE: every turn of the main loop
held 50 ms or more, with the part of it the main thread worked; the rest
is waiting, mostly for a processor on a busy machine): the longest of the
run, and the longest from the moment the rules were asked for until every
list is in effect and a few seconds more. The time to the first blocked
request is the first probe the page saw refused, from the process's start
and from the moment the rules were asked for. For each tracker host, the
moment it was blocked is that of the last of its requests that reached the
server (none came after it); the report gives the first and the last host
blocked and the requests of tracker hosts that passed.

Environment:
    VANTREL_BENCH_RULESET=published   or "generated"
    VANTREL_BENCH_RULES=250000   rules of the generated extension
    VANTREL_BENCH_SETTLE=30      seconds waited once every list is in effect
    VANTREL_BENCH_KEEP=1         keeps the profile folder (its path is printed)
    VANTREL_BENCH_RUNS=plain,install,later   the runs made, of these three
    VANTREL_BENCH_VERBOSE=1      also the program's start-up steps
    VANTREL_BENCH_PUBLISHED=DIR  the published rulesets' folder, for a program
                                 built elsewhere (a build to compare with)
"""
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

RULES = int(os.environ.get("VANTREL_BENCH_RULES", "250000"))
SETTLE = float(os.environ.get("VANTREL_BENCH_SETTLE", "30"))
KEEP = bool(os.environ.get("VANTREL_BENCH_KEEP"))
RUNS = os.environ.get("VANTREL_BENCH_RUNS", "plain,install,later").split(",")
RULESET = os.environ.get("VANTREL_BENCH_RULESET", "published")
TRACKERS = {
    "www.google-analytics.com": "/collect",
    "static.criteo.com": "/criteo.gif",
    "script.hotjar.com": "/hotjar.gif",
    "b.scorecardresearch.com": "/beacon.gif",
}
TIMEOUT = 900.0
EXTENSION_ID = "local-bloqueur-de-mesure"
READY_MARK = "network rules: every static list in effect"
ASKED_MARK = "network rules: build asked"
FIRST_MARK = "network rules: first list in effect"

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Sonde</title></head>
<body><h1>Page de mesure</h1><p>Une sonde toutes les 100 ms.</p><script>
const run = location.search.slice(1);
let count = 0;
function probe() {
  const number = ++count;
  const script = document.createElement('script');
  script.src = '/vantrel-probe/p.js?' + run + '-' + number;
  script.onload = () => script.remove();
  script.onerror = () => { script.remove(); fetch('/report?run=' + run + '&blocked=' + number); };
  document.head.appendChild(script);
}
setInterval(probe, 100);
const trackers = TRACKERS;
let round = 0;
setInterval(() => {
  round += 1;
  for (const address of trackers)
    new Image().src = address + '?' + run + '-' + round;
}, 500);
addEventListener('load', () => fetch('/loaded?run=' + run));
</script></body></html>""".replace("TRACKERS", json.dumps([f"http://{host}{path}" for host, path in TRACKERS.items()])).encode()


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.loads = {}
        self.blocked = {}
        # Probes that reached the server, per run: before its first blocked
        # one, and in all.
        self.leaked = {}
        self.served = {}
        # Requests of each tracker host that reached the server, per run,
        # as the moments they came.
        self.tracked = {}
        self.event = threading.Condition()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        # As the program's proxy, the server is asked for whole addresses.
        address = self.path
        host = None
        if address.startswith("http://"):
            host, _, rest = address[len("http://"):].partition("/")
            address = "/" + rest
        path, _, query = address.partition("?")
        now = time.monotonic()
        if host in TRACKERS:
            run = query.rsplit("-", 1)[0]
            with self.server.event:
                self.server.tracked.setdefault(run, {}).setdefault(host, []).append(now)
            body = b"GIF89a"
            self.send_response(200)
            self.send_header("Content-Type", "image/gif")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)
            return
        if path in ("/loaded", "/report"):
            fields = dict(part.split("=", 1) for part in query.split("&") if "=" in part)
            run = fields.get("run", "")
            with self.server.event:
                if path == "/loaded":
                    self.server.loads.setdefault(run, now)
                else:
                    if run not in self.server.blocked:
                        self.server.blocked[run] = now
                        self.server.leaked[run] = self.server.served.get(run, 0)
                self.server.event.notify_all()
            self.send_response(204)
            self.end_headers()
            return
        if path.startswith("/vantrel-probe/"):
            run = query.rsplit("-", 1)[0]
            with self.server.event:
                self.server.served[run] = self.server.served.get(run, 0) + 1
            body, kind = b"/* sonde */", "text/javascript"
        elif path == "/":
            body, kind = PAGE, "text/html; charset=utf-8"
        else:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def memory(pid):
    """The process's VmRSS and VmHWM, and smaps_rollup's Rss, Pss and
    Anonymous, in MiB."""
    values = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                name, _, rest = line.partition(":")
                if name in ("VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"):
                    values[name] = int(rest.split()[0]) / 1024
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                name, _, rest = line.partition(":")
                if name in ("Rss", "Pss", "Anonymous"):
                    values[name] = int(rest.split()[0]) / 1024
    except OSError:
        pass
    return values


class Profile:
    def __init__(self, extension):
        self.home = tempfile.mkdtemp(prefix="vantrel-install-bench-")
        self.env = dict(os.environ)
        for name in ("DATA", "CONFIG", "CACHE"):
            self.env[f"XDG_{name}_HOME"] = os.path.join(self.home, name.lower())
            os.makedirs(self.env[f"XDG_{name}_HOME"])
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "Vantrel")
        os.makedirs(config)
        with open(os.path.join(config, "preferences.json"), "w") as out:
            # The program's own shield is off on the page's host: what blocks
            # the trackers is the extension.
            json.dump({"hasOnboardedV3": True, "termsAcceptedV1": True, "httpsUpgrade": False, "shieldOffHosts": ["127.0.0.1"]}, out)
        if extension:
            data = os.path.join(self.env["XDG_DATA_HOME"], "Vantrel")
            folder = os.path.join(data, "Extensions", EXTENSION_ID)
            shutil.copytree(extension, folder)
            with open(os.path.join(data, "extensions.json"), "w") as out:
                json.dump([{"id": EXTENSION_ID, "name": "Bloqueur de mesure", "enabled": True, "folder": folder}], out)

    def remove(self):
        if KEEP:
            print(f"  profil gardé : {self.home}")
            return
        shutil.rmtree(self.home, ignore_errors=True)


class Run:
    """One run of the program on the probe page, its trace read as it comes."""

    def __init__(self, vantrel, profile, server):
        self.server = server
        self.run = uuid.uuid4().hex
        self.marks = []
        self.stalls = []
        self.lock = threading.Lock()
        env = dict(profile.env)
        env["VANTREL_STARTUP_TRACE"] = "1"
        proxy = f"http://127.0.0.1:{server.server_address[1]}"
        env.update({"http_proxy": proxy, "HTTP_PROXY": proxy, "no_proxy": "", "NO_PROXY": ""})
        env.pop("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", None)
        url = f"http://127.0.0.1:{server.server_address[1]}/?{self.run}"
        self.started = time.monotonic()
        self.process = subprocess.Popen([vantrel, url], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.peak = 0.0
        self.samples = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.sampler = threading.Thread(target=self.sample, daemon=True)
        self.sampler.start()

    def read(self):
        for line in self.process.stderr:
            parts = line.split(None, 2)
            with self.lock:
                if len(parts) == 3 and parts[0] == "vantrel-startup":
                    self.marks.append((float(parts[1]), parts[2].strip()))
                elif len(parts) == 3 and parts[0] == "vantrel-stall":
                    fields = parts[2].split()
                    worked = float(fields[1]) if len(fields) > 1 else float(fields[0])
                    self.stalls.append((float(parts[1]), float(fields[0]), worked))

    def sample(self):
        while self.process.poll() is None:
            resident = memory(self.process.pid).get("VmRSS", 0)
            self.peak = max(self.peak, resident)
            self.samples.append((time.monotonic(), resident))
            time.sleep(0.2)

    def resident_at(self, milliseconds):
        """VmRSS sampled nearest to a moment of the trace (ms since the
        process started)."""
        at = self.started + milliseconds / 1000
        samples = list(self.samples)
        return min(samples, key=lambda entry: abs(entry[0] - at), default=(0, 0))[1]

    def mark(self, name):
        with self.lock:
            return next((at for at, step in self.marks if step == name), None)

    def wait(self, condition, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended early")
            if condition():
                return True
            time.sleep(0.1)
        return False

    def page_loaded(self):
        with self.server.event:
            return self.run in self.server.loads

    def page_loaded_at(self):
        with self.server.event:
            at = self.server.loads.get(self.run)
        return None if at is None else (at - self.started) * 1000

    def leaked(self):
        with self.server.event:
            return self.server.leaked.get(self.run)

    def first_blocked(self):
        with self.server.event:
            at = self.server.blocked.get(self.run)
        return None if at is None else (at - self.started) * 1000

    def trackers(self):
        """For each tracker host, the moments (ms since the start) its
        requests reached the server."""
        with self.server.event:
            seen = {host: list(moments) for host, moments in self.server.tracked.get(self.run, {}).items()}
        return {host: [(at - self.started) * 1000 for at in moments] for host, moments in seen.items()}

    def longest_stall(self, begin=None, end=None):
        """The longest stall that ended after `begin` and began before
        `end`: (its end, ms held, ms of them the main thread worked)."""
        with self.lock:
            held = [entry for entry in self.stalls if (begin is None or entry[0] >= begin) and (end is None or entry[0] - entry[1] <= end)]
        return max(held, key=lambda entry: entry[1], default=(None, 0.0, 0.0))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def measure(label, vantrel, profile, server, with_rules):
    print(f"{label} :")
    run = Run(vantrel, profile, server)
    try:
        if not run.wait(run.page_loaded, 120):
            raise RuntimeError("the page did not load")
        ready = None
        if with_rules:
            if not run.wait(lambda: run.mark(READY_MARK) is not None):
                raise RuntimeError("the lists were not all in effect")
            ready = run.mark(READY_MARK)
            run.wait(lambda: run.first_blocked() is not None, 30)
        time.sleep(SETTLE)
        settled = memory(run.process.pid)
        asked = run.mark(ASKED_MARK)
        blocked = run.first_blocked()
        whole_at, whole, whole_worked = run.longest_stall()
        print(f"  mémoire du programme {SETTLE:.0f} s après" + (" toutes les listes en vigueur" if with_rules else " le chargement")
              + f" : VmRSS {settled.get('VmRSS', 0):.0f} Mio, Rss {settled.get('Rss', 0):.0f}, Pss {settled.get('Pss', 0):.0f},"
              f" (anonyme {settled.get('RssAnon', 0):.0f}, fichiers {settled.get('RssFile', 0):.0f}, partagée {settled.get('RssShmem', 0):.0f}) ;"
              f" pic VmHWM {settled.get('VmHWM', 0):.0f} Mio")
        peak_at, peak = max(list(run.samples), key=lambda entry: entry[1], default=(run.started, 0))
        print(f"  VmRSS le plus haut relevé : {peak:.0f} Mio, à {(peak_at - run.started) * 1000:.0f} ms")
        print(f"  arrêt le plus long du fil principal : {whole:.0f} ms" + (f" (à {whole_at:.0f} ms, {whole_worked:.0f} ms de travail)" if whole_at else ""))
        if with_rules:
            rules_at, rules, rules_worked = run.longest_stall(asked, ready + 3000 if ready else None)
            print(f"  règles demandées à {asked:.0f} ms, toutes les listes en vigueur à {ready:.0f} ms"
                  f" ({(ready - asked) / 1000:.1f} s)")
            first = run.mark(FIRST_MARK)
            if first is not None:
                print(f"  VmRSS à la première liste en vigueur : {run.resident_at(first):.0f} Mio ;"
                      f" à la dernière : {run.resident_at(ready):.0f} Mio")
            if blocked is not None:
                print(f"  première requête bloquée à {blocked:.0f} ms du lancement, {blocked - asked:.0f} ms après la demande des règles ;"
                      f" sondes passées avant elle : {run.leaked()} ; page chargée à {run.page_loaded_at():.0f} ms")
            else:
                print("  aucune requête bloquée")
            seen = run.trackers()
            passed = sum(len(moments) for moments in seen.values())
            blocked_at = {host: (max(seen[host]) if seen.get(host) else None) for host in TRACKERS}
            known = [at for at in blocked_at.values() if at is not None]
            print(f"  requêtes des hôtes pisteurs passées : {passed}"
                  + (" (aucune)" if not passed else " (" + ", ".join(f"{host} {len(seen.get(host, []))}" for host in TRACKERS) + ")"))
            if known:
                print(f"  premier hôte pisteur bloqué à {min(known) - asked:.0f} ms de la demande des règles,"
                      f" dernier à {max(known) - asked:.0f} ms")
            else:
                print("  hôtes pisteurs bloqués dès leur première requête")
            print(f"  arrêt le plus long pendant les règles : {rules:.0f} ms" + (f" (à {rules_at:.0f} ms, {rules_worked:.0f} ms de travail)" if rules_at else ""))
        with run.lock:
            shown = sorted(run.stalls, key=lambda entry: -entry[1])[:8]
            marks = list(run.marks)
        if shown:
            print("  arrêts (tenu/travail) : " + ", ".join(f"{ms:.0f}/{worked:.0f} ms à {at:.0f}" for at, ms, worked in sorted(shown)))
        if os.environ.get("VANTREL_BENCH_VERBOSE"):
            print("  étapes (VmRSS) : " + " | ".join(f"{at:.0f} {step} ({run.resident_at(at):.0f} Mio)" for at, step in marks))
        return {"settled": settled, "stall": whole, "blocked": blocked}
    finally:
        run.stop()


def write_extension(extension, build, generator_path=None):
    """Writes the measured blocker in the folder `extension`: the published
    rulesets (or VANTREL_BENCH_RULESET=generated rules) and a manifest that
    names them, as the extension's developer ships it."""
    if RULESET == "generated":
        generator = os.path.abspath(generator_path) if generator_path else os.path.join(build, "bench", "extension_net_rules")
        if not os.access(generator, os.X_OK):
            sys.exit(f"no rule generator at {generator}: build the extension_net_rules target")
        subprocess.run([generator, "--write-extension", extension, str(RULES)], check=True)
        print(f"{RULES} règles générées en 4 listes ; programme seul mesuré, sans purge de l'extérieur")
    else:
        published = os.environ.get("VANTREL_BENCH_PUBLISHED") or os.path.join(build, "test-data", "real-rulesets", "package", "dist", "filters", "declarative")
        if not os.path.isdir(published):
            sys.exit(f"no published rulesets at {published}: ./test.sh fetches them")
        os.makedirs(extension)
        resources = []
        total = 0
        for number in (1, 2, 3, 4):
            name = f"ruleset_{number}.json"
            shutil.copy(os.path.join(published, f"ruleset_{number}", name), os.path.join(extension, name))
            with open(os.path.join(extension, name)) as rules:
                total += len(json.load(rules))
            resources.append({"id": f"ruleset_{number}", "enabled": True, "path": name})
        with open(os.path.join(extension, "manifest.json"), "w") as out:
            json.dump({"manifest_version": 3, "name": "Bloqueur de mesure", "version": "1.0",
                       "permissions": ["declarativeNetRequest"],
                       "declarative_net_request": {"rule_resources": resources}}, out)
        print(f"{total} règles publiées en 4 listes ; programme seul mesuré, sans purge de l'extérieur")


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: extension_install_program.py PATH/TO/vantrel [PATH/TO/extension_net_rules]")
    vantrel = os.path.abspath(sys.argv[1])
    build = os.path.dirname(os.path.dirname(vantrel))
    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = tempfile.mkdtemp(prefix="vantrel-install-rules-")
    extension = os.path.join(work, "bloqueur")
    write_extension(extension, build, sys.argv[2] if len(sys.argv) > 2 else None)
    plain = Profile(None)
    installed = Profile(extension)
    try:
        results = {}
        if "plain" in RUNS:
            results["plain"] = measure("sans extension", vantrel, plain, server, False)
        if "install" in RUNS:
            results["install"] = measure("installation (aucune liste compilée)", vantrel, installed, server, True)
        if "later" in RUNS:
            results["later"] = measure("lancement suivant (listes compilées)", vantrel, installed, server, True)
        if "plain" in results:
            base = results["plain"]["settled"].get("VmRSS", 0)
            for name, label in (("install", "après l'installation"), ("later", "lancement suivant")):
                if name in results:
                    print(f"écart à un lancement sans extension, {label} : {results[name]['settled'].get('VmRSS', 0) - base:+.0f} Mio (but : moins de 300)")
                    print(f"pic de mémoire au-delà d'un lancement sans extension, {label} : {results[name]['settled'].get('VmHWM', 0) - base:+.0f} Mio (but : moins de 400)")
        for name in ("install", "later"):
            if name in results:
                print(f"arrêt le plus long du fil principal, {name} : {results[name]['stall']:.0f} ms (but : aucun au-delà de 100)")
    finally:
        plain.remove()
        installed.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
