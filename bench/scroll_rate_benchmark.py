#!/usr/bin/env python3
"""Frames a second while Page Down is held on a long page, in Vantrel's
browser window beside the bare WebKit window of bench/bare_webview, the two
started in turn on the same page from a local server.

The key is real (xdotool holds it; the X server repeats it as a held key
does); bench/screen_watch reports every change on the screen with the
server's clock, and changes within a few milliseconds of each other make
one frame. The rate is the frames from the first change after the press to
the release, over that time.

Beside the rate it prints what each frame changed (the bounding box of its
changes, most frequent first) against the window's size: a window that
redraws only its page changes the page's rectangle and nothing else, so any
wider box is drawing the window adds to every scrolled frame.

Run under a display, for instance:
    VANTREL_SCREEN_SIZE=1440x900 scripts/with-display.sh \\
        python3 bench/scroll_rate_benchmark.py build/src/vantrel

Environment:
    VANTREL_BENCH_RUNS=10      starts of each program, alternated
    VANTREL_BENCH_HOLD=3       seconds Page Down is held
    VANTREL_BENCH_VERBOSE=1    every run's rate
"""
import collections
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from screen_timing import Profile, ScreenWatch, frame_areas, frames_of, load_average, programs, serve_page, window_of, xdotool  # noqa: E402

RUNS = int(os.environ.get("VANTREL_BENCH_RUNS", "10"))
HOLD = float(os.environ.get("VANTREL_BENCH_HOLD", "3"))
VERBOSE = bool(os.environ.get("VANTREL_BENCH_VERBOSE"))

PAGE = ("""<!doctype html><html><head><meta charset="utf-8"><title>Banc de défilement</title>
<style>body { font: 16px/1.5 sans-serif; margin: 40px; } p:nth-child(3n) { color: #246; }</style></head><body>"""
        + "".join(f"<p>Ligne {n} : un texte assez long pour remplir la largeur de la fenêtre, "
                  f"comme le corps d'un article que l'on parcourt page après page.</p>" for n in range(6000))
        + "</body></html>").encode()



def measure(watch, command, preferences):
    profile = Profile(preferences)
    before = watch.mark()
    process = subprocess.Popen(command, env=profile.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(process.pid)
        if not window:
            raise RuntimeError(f"no window from {command[0]}")
        watch.wait_changes(before, timeout=30)
        if not watch.wait_still(2.0, 60):
            print("  the screen never stood still")
        # A click in the page gives it the keyboard, as a person does.
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], stdout=subprocess.PIPE,
                                  text=True, check=True).stdout
        size = dict(line.split("=", 1) for line in geometry.split())
        xdotool("mousemove", "--window", window, str(int(size["WIDTH"]) * 2 // 3), str(int(size["HEIGHT"]) // 2))
        xdotool("click", "1")
        watch.wait_still(1.0, 10)
        mark = watch.mark()
        xdotool("keydown", "Next")
        pressed = watch.press_after(mark)
        time.sleep(HOLD)
        released_mark = watch.mark()
        xdotool("keyup", "Next")
        released = watch.release_after(released_mark)
        watch.wait_still(0.5, 10)
        presses = len(watch.presses_after(mark))
        if pressed is None or released is None:
            raise RuntimeError("the X server did not report the key")
        held = [change for change in watch.changes_after(mark) if pressed <= change[0] <= released]
        frames = frames_of([change[0] for change in held])
        areas = collections.Counter(frame_areas(held))
        window_size = (int(size["WIDTH"]), int(size["HEIGHT"]))
        if len(frames) < 2:
            return 0.0, presses, areas, window_size
        return (len(frames) - 1) * 1000 / (frames[-1] - frames[0]), presses, areas, window_size
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        profile.remove()


def main():
    vantrel, bare, watcher = programs(sys.argv, "usage: scroll_rate_benchmark.py PATH/TO/vantrel [PATH/TO/bare_webview]")
    server = serve_page(PAGE)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    watch = ScreenWatch(watcher)
    print(f"{RUNS} starts of each, alternated; Page Down held {HOLD:.1f} s; "
          f"renderer: {os.environ.get('GSK_RENDERER', 'par défaut')}")
    print(f"load average at start: {load_average()} on {os.cpu_count()} cores")
    rates = {"vantrel": [], "bare": []}
    areas = {"vantrel": collections.Counter(), "bare": collections.Counter()}
    windows = {}
    try:
        for index in range(RUNS):
            order = ["vantrel", "bare"] if index % 2 == 0 else ["bare", "vantrel"]
            for who in order:
                command = [vantrel if who == "vantrel" else bare, url]
                rate, presses, frame_boxes, window_size = measure(watch, command, {} if who == "vantrel" else None)
                rates[who].append(rate)
                areas[who].update(frame_boxes)
                windows[who] = window_size
                if VERBOSE:
                    print(f"  run {index + 1} {who}: {rate:.1f} images/s ({presses} appuis reçus)")
    finally:
        watch.close()
        server.shutdown()
    for who, label in (("vantrel", "Vantrel, page chargée"), ("bare", "fenêtre nue (bare_webview)")):
        values = rates[who]
        print(f"{label}: médiane {statistics.median(values):.1f} images/s "
              f"(runs: {' '.join(f'{value:.0f}' for value in values)})")
        frames = sum(areas[who].values())
        if who in windows and frames:
            width, height = windows[who]
            common = ", ".join(f"{w}×{h} à ({x}, {y}) {count * 100 / frames:.0f} %"
                               for (x, y, w, h), count in areas[who].most_common(3))
            print(f"  fenêtre {width}×{height} ; changé à chaque image : {common}")
    print(f"load average at end: {load_average()}")


if __name__ == "__main__":
    main()
