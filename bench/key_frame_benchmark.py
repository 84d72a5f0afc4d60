#!/usr/bin/env python3
"""The time from a key to its first frame on the screen, on Vantrel's
new-tab page with each backdrop, beside a loaded page in Vantrel and the
bare WebKit window of bench/bare_webview (a character typed in the page's
field, the one key it has).

The keys are real (xdotool, through the X server); bench/screen_watch
reports the key and every change on the screen with the server's clock, so
a key's time is from its press to the first change drawn after it. Also
said: how many frames the key brought within a second, and over how long.

Keys, in each cycle (each measured once the screen has been still):
    caractère (page)  a character in the page's own field (the new-tab
                      page's search field; the loaded page's text field)
    Ctrl+L            the address bar
    caractère (barre) a character typed in it
    Échap             closes it
    Ctrl+T            a new tab (closed again, unmeasured, with Ctrl+W)

Run under a display of the size measured, for instance:
    VANTREL_SCREEN_SIZE=1440x900 scripts/with-display.sh \\
        python3 bench/key_frame_benchmark.py build/src/vantrel

Environment:
    VANTREL_BENCH_RUNS=3     starts of each program and case, alternated
    VANTREL_BENCH_CYCLES=4   cycles of keys in each start
    VANTREL_BENCH_LATE=1     also the same keys from 65 s after the start
    VANTREL_BENCH_CASES=...  the cases measured, by name, comma-separated
                             (horizon, verre, blanc, opacite0, page, nue)
    VANTREL_BENCH_VERBOSE=1  every key's time
"""
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_timing import Profile, ScreenWatch, frames_of, load_average, programs, serve_page, window_of, xdotool  # noqa: E402

RUNS = int(os.environ.get("VANTREL_BENCH_RUNS", "3"))
CYCLES = int(os.environ.get("VANTREL_BENCH_CYCLES", "4"))
LATE = bool(os.environ.get("VANTREL_BENCH_LATE"))
VERBOSE = bool(os.environ.get("VANTREL_BENCH_VERBOSE"))
LATE_SECONDS = 65
# A key's frames: those that start within this time of the press.
FOLLOW_MS = 1000

PAGE = ("""<!doctype html><html><head><meta charset="utf-8"><title>Banc</title>
<style>body { font: 16px sans-serif; margin: 40px; } input { font-size: 18px; width: 420px; }</style></head>
<body><h1>Page de mesure</h1><input id="champ" autofocus placeholder="Champ de la page">"""
        + "".join(f"<p>Paragraphe {n} : le texte d'une page ordinaire, pour que la page ait un corps.</p>" for n in range(40))
        + "</body></html>").encode()

# name: (label, program, preferences or None for the bare window, loads the page)
CASES = {
    "horizon": ("nouvel onglet, horizon", "vantrel", {}, False),
    "verre": ("nouvel onglet, verre", "vantrel", {"backgroundKindVantrel": "none"}, False),
    "blanc": ("nouvel onglet, blanc", "vantrel", {"backgroundKindVantrel": "white"}, False),
    "opacite0": ("nouvel onglet, horizon à opacité 0", "vantrel", {"wallpaperOpacity": 0}, False),
    "page": ("page chargée", "vantrel", {}, True),
    "nue": ("fenêtre nue (bare_webview)", "bare", None, True),
}
KEYS = [("caractère (page)", "a", "BackSpace"), ("Ctrl+L", "ctrl+l", None), ("caractère (barre)", "a", None),
        ("Échap", "Escape", None), ("Ctrl+T", "ctrl+t", "ctrl+w")]



def measure_key(watch, combination):
    """Milliseconds from the press to the first change, the frames within
    FOLLOW_MS, and the time to the last of them; None when nothing changed."""
    watch.wait_still(0.4, 10)
    mark = watch.mark()
    xdotool("key", combination)
    pressed = watch.press_after(mark)
    # A busy machine may answer late: the first change is waited for, then
    # the stillness that ends the key's frames.
    watch.wait_changes(mark, timeout=5)
    watch.wait_still(0.4, 5)
    if pressed is None:
        raise RuntimeError("the X server did not report the key")
    changes = [moment for moment in watch.change_times_after(mark) if pressed <= moment <= pressed + FOLLOW_MS]
    if not changes:
        return None
    frames = frames_of(changes)
    return frames[0] - pressed, len(frames), frames[-1] - pressed


def run_case(watch, case, commands, url, results):
    label, who, preferences, loads = CASES[case]
    profile = Profile(preferences)
    command = commands[who] + ([url] if loads else [])
    before = watch.mark()
    process = subprocess.Popen(command, env=profile.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    try:
        window = window_of(process.pid)
        if not window:
            raise RuntimeError(f"no window from {command[0]}")
        # The keyboard goes to the window under the pointer (no window
        # manager): the pointer rests in its top-left corner. The program
        # has started once its window has drawn and then stood still.
        xdotool("mousemove", "--window", window, "4", "4")
        watch.wait_changes(before, timeout=30)
        if not watch.wait_still(2.0, 60):
            print(f"  {label}: the screen never stood still")
        phases = [("", 0)] + ([(" dès 65 s", LATE_SECONDS)] if LATE else [])
        for suffix, from_seconds in phases:
            while time.monotonic() - started < from_seconds:
                time.sleep(0.2)
            for _ in range(CYCLES):
                for name, combination, undo in KEYS:
                    if who == "bare" and name != "caractère (page)":
                        continue
                    sample = measure_key(watch, combination)
                    results.setdefault((case + suffix, name), []).append(sample)
                    if VERBOSE:
                        shown = "aucun changement" if sample is None else f"{sample[0]} ms, {sample[1]} images sur {sample[2]} ms"
                        print(f"    {label}{suffix} {name}: {shown}")
                    if undo:
                        watch.wait_still(0.4, 5)
                        xdotool("key", undo)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        profile.remove()


def summary(samples):
    measured = [sample for sample in samples if sample is not None]
    if not measured:
        return "aucun changement"
    times = [sample[0] for sample in measured]
    text = (f"{statistics.median(times):6.0f} ms (min {min(times)}, max {max(times)}; "
            f"{statistics.median(sample[1] for sample in measured):.0f} images sur "
            f"{statistics.median(sample[2] for sample in measured):.0f} ms)")
    if len(measured) < len(samples):
        text += f", {len(samples) - len(measured)} sans changement"
    return text


def main():
    vantrel, bare, watcher = programs(sys.argv, "usage: key_frame_benchmark.py PATH/TO/vantrel [PATH/TO/bare_webview]")
    chosen = [name.strip() for name in os.environ.get("VANTREL_BENCH_CASES", ",".join(CASES)).split(",") if name.strip()]
    for name in chosen:
        if name not in CASES:
            raise SystemExit(f"unknown case {name}: one of {', '.join(CASES)}")
    server = serve_page(PAGE)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    watch = ScreenWatch(watcher)
    commands = {"vantrel": [vantrel], "bare": [bare]}
    print(f"{RUNS} starts of each case, alternated, {CYCLES} cycles of keys in each; "
          f"renderer: {os.environ.get('GSK_RENDERER', 'par défaut')}")
    print(f"load average at start: {load_average()} on {os.cpu_count()} cores")
    results = {}
    try:
        for index in range(RUNS):
            order = chosen if index % 2 == 0 else list(reversed(chosen))
            for case in order:
                if VERBOSE:
                    print(f"  run {index + 1}: {CASES[case][0]}")
                run_case(watch, case, commands, url, results)
    finally:
        watch.close()
        server.shutdown()
    for case in chosen:
        for suffix in [""] + ([" dès 65 s"] if LATE else []):
            rows = [(name, results[(case + suffix, name)]) for name, _, _ in KEYS if (case + suffix, name) in results]
            if not rows:
                continue
            print(f"{CASES[case][0]}{suffix}:")
            for name, samples in rows:
                print(f"  {name:18} {summary(samples)}")
    print(f"load average at end: {load_average()}")


if __name__ == "__main__":
    main()
