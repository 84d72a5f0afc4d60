#!/usr/bin/env python3
"""A store blocker installed the way a person installs it, through the
settings window, with Réglages › Extensions open the whole time: the main
loop's longest turns and the program's peak memory meanwhile.

Run under a display, for instance:
    scripts/with-display.sh python3 bench/extension_install_settings.py build/src/vantrel

The blocker is the one bench/extension_install_program.py measures (by
default the four rulesets AdGuard publishes, 251,299 rules, from the build
folder's "test-data/real-rulesets"; VANTREL_BENCH_RULESET=generated for
the generated one), written in a folder of its own as a developer ships it.
The program starts on a fresh profile, on the probe page of that script
(its local server is the program's HTTP proxy, the program's own shield is
off on the page's host, WebKit's sandbox is on), and the keys and the
pointer are real (xdotool, through the X server):

  1. Ctrl+, opens the settings window; a click on the pane list's
     "Extensions" row shows the pane (the rows are tried from the top until
     the window's title, the pane's name, says "Extensions");
  2. a click on the card's "Charger un dossier (développeur)…" button
     (where it lies in the window, which has a fixed size; the list's rows
     take Tab themselves); in the folder chooser, Ctrl+L, the folder's
     path and Return;
  3. in the question "Ajouter une extension", Tab moves from "Annuler" to
     "Ajouter l'extension" and Return confirms.

From the confirmation, the pane stays open until every list is in effect
and VANTREL_BENCH_SETTLE seconds more (the script checks that the settings
window still shows it at the end). The report gives:

  - every main-loop turn held 100 ms or more after the confirmation (the
    program's own VANTREL_STARTUP_TRACE report, held and worked ms; the
    five longest when none is), each with the last step of the program's
    trace before it, and the longest (goal: none over 100 ms; on a loaded
    machine the held time includes waiting for a processor, the worked
    time less so);
  - the program's own memory (VmRSS sampled every 200 ms, and VmHWM):
    just before the confirmation, its peak after it, and the peak's rise
    (goal: under +400 MB), and what it is once settled;
  - when the first and the last list came into effect, when each tracker
    host of the page was last reached (it was blocked from then on), and
    the tracker requests that passed once every list was in effect.

Only the program's own process is measured (the web, network and compile
helpers are apart). The run is a single start: a figure on a machine
running other work is inflated, and the held times most.

Environment: that of bench/extension_install_program.py (VANTREL_BENCH_RULESET,
VANTREL_BENCH_RULES, VANTREL_BENCH_SETTLE, VANTREL_BENCH_KEEP,
VANTREL_BENCH_PUBLISHED), and
    VANTREL_BENCH_FOLDER_BUTTON=110,290  where the folder button is clicked,
                             from the settings window's right edge and top
    VANTREL_BENCH_SHOTS=DIR  the screen at each step of the road, in DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extension_install_program import ASKED_MARK, FIRST_MARK, READY_MARK, SETTLE, TRACKERS, Profile, Run, Server, memory, write_extension  # noqa: E402
from screen_timing import window_of, xdotool  # noqa: E402

# Where the card's folder button lies in the settings window: from its
# right edge, and from its top (the window has a fixed size).
FOLDER_BUTTON = tuple(int(value) for value in os.environ.get("VANTREL_BENCH_FOLDER_BUTTON", "110,290").split(","))
SHOTS = os.environ.get("VANTREL_BENCH_SHOTS")
LONG_TURN_MS = 100.0


def windows_named(pid, name):
    """The visible X windows of a process whose title matches `name` (a
    regular expression)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", name],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return found.stdout.split()


def title_of(window):
    found = subprocess.run(["xdotool", "getwindowname", window], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return found.stdout.strip()


def give_keys_to(window):
    """The keys to `window`. With no window manager, the X server gives the
    keyboard to the window under the pointer, but no longer once a window
    that had it closed: it is handed back to whatever lies under the
    pointer (PointerRoot, window 1 in X's terms), then the pointer rests in
    the window's top-left corner."""
    xdotool("windowraise", window)
    xdotool("windowfocus", "1")
    xdotool("mousemove", "--window", window, "6", "6")
    time.sleep(0.3)


def shot(name):
    """The screen at a step of the road, in VANTREL_BENCH_SHOTS when set
    (ImageMagick's import), to see where the keys went."""
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], stderr=subprocess.DEVNULL)


def wait_for(run, condition, timeout, what):
    if not run.wait(condition, timeout):
        raise RuntimeError(what)


def open_extensions_pane(run, main_window):
    """Ctrl+, from the main window, then the pane list's "Extensions" row;
    answers the settings window."""
    give_keys_to(main_window)
    xdotool("key", "ctrl+comma")
    settings = []
    wait_for(run, lambda: bool(settings.extend(w for w in windows_named(run.process.pid, ".") if w != main_window) or settings), 30,
             "Ctrl+, opened no settings window")
    window = settings[-1]
    give_keys_to(window)
    time.sleep(1)
    # The pane list is the window's left column: its rows are clicked from
    # the top until the title says the extensions pane is shown.
    for y in range(20, 600, 12):
        if title_of(window) == "Extensions":
            break
        xdotool("mousemove", "--window", window, "60", str(y))
        xdotool("click", "1")
        time.sleep(0.35)
    if title_of(window) != "Extensions":
        raise RuntimeError(f"the extensions pane was not reached (the window says « {title_of(window)} »)")
    # The pane slides in before its buttons take the keyboard.
    time.sleep(1.5)
    shot("1-volet")
    return window


def add_from_folder(run, settings, folder):
    """From the pane: the card's folder button, the chooser, then the
    question's "Ajouter l'extension"; answers the moment it was confirmed."""
    x, y = FOLDER_BUTTON
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", settings], stdout=subprocess.PIPE, text=True).stdout
    width = int(dict(line.split("=", 1) for line in geometry.split()).get("WIDTH", "0"))
    xdotool("mousemove", "--window", settings, str(width - x), str(y))
    time.sleep(0.2)
    xdotool("click", "1")
    chooser = []
    wait_for(run, lambda: bool(chooser.extend(windows_named(run.process.pid, "^Charger un dossier")) or chooser), 20,
             "no folder chooser after a click on the card's button (VANTREL_BENCH_FOLDER_BUTTON moves the click)")
    give_keys_to(chooser[-1])
    time.sleep(0.5)
    xdotool("key", "ctrl+l")
    time.sleep(0.3)
    xdotool("type", "--delay", "20", folder)
    time.sleep(0.3)
    shot("2-chemin")
    xdotool("key", "Return")
    question = []
    wait_for(run, lambda: bool(question.extend(windows_named(run.process.pid, "^Ajouter une extension$")) or question), 60,
             "no question after the folder was chosen")
    give_keys_to(question[-1])
    time.sleep(0.5)
    shot("3-question")
    xdotool("key", "Tab")
    time.sleep(0.2)
    shot("4-tab")
    before = memory(run.process.pid)
    confirmed = time.monotonic()
    xdotool("key", "Return")
    wait_for(run, lambda: run.mark(ASKED_MARK) is not None, 60, "the install was not confirmed (no rules asked for)")
    return confirmed, before


def last_step_before(marks, moment):
    before = [step for at, step in marks if at <= moment]
    return before[-1] if before else "(start)"


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: extension_install_settings.py PATH/TO/vantrel [PATH/TO/extension_net_rules]")
    vantrel = os.path.abspath(sys.argv[1])
    build = os.path.dirname(os.path.dirname(vantrel))
    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = tempfile.mkdtemp(prefix="vantrel-settings-install-")
    extension = os.path.join(work, "bloqueur")
    write_extension(extension, build, sys.argv[2] if len(sys.argv) > 2 else None)
    profile = Profile(None)
    run = Run(vantrel, profile, server)
    try:
        wait_for(run, run.page_loaded, 120, "the page did not load")
        main_window = window_of(run.process.pid)
        if main_window is None:
            raise RuntimeError("the program shows no window")
        time.sleep(3)
        settings = open_extensions_pane(run, main_window)
        confirmed, before = add_from_folder(run, settings, extension)
        confirmed_ms = (confirmed - run.started) * 1000
        wait_for(run, lambda: run.mark(READY_MARK) is not None, 900, "the lists were not all in effect")
        ready = run.mark(READY_MARK)
        run.wait(lambda: run.first_blocked() is not None, 30)
        time.sleep(SETTLE)
        settled = memory(run.process.pid)
        shown = title_of(settings)
        with run.lock:
            stalls = [entry for entry in run.stalls if entry[0] >= confirmed_ms]
            marks = list(run.marks)
        samples = [entry for entry in list(run.samples) if entry[0] >= confirmed]
        peak_at, peak = max(samples, key=lambda entry: entry[1], default=(confirmed, 0))
        base = before.get("VmRSS", 0)
        print(f"volet ouvert pendant toute l'installation : {'oui' if shown == 'Extensions' else 'non (' + shown + ')'}")
        print(f"installation confirmée à {confirmed_ms:.0f} ms ; règles demandées à {run.mark(ASKED_MARK):.0f} ms ;"
              f" première liste en vigueur à {run.mark(FIRST_MARK) or 0:.0f} ms ; toutes à {ready:.0f} ms"
              f" ({(ready - confirmed_ms) / 1000:.1f} s après la confirmation)")
        blocked = run.first_blocked()
        if blocked is not None:
            print(f"  première sonde bloquée {blocked - confirmed_ms:.0f} ms après la confirmation")
        # Each tracker host was blocked after the last of its requests that
        # reached the server.
        seen = run.trackers()
        last = {host: max(seen[host]) for host in TRACKERS if seen.get(host)}
        late = sum(1 for moments in seen.values() for at in moments if at > ready)
        print("  hôtes pisteurs bloqués après la confirmation : "
              + ", ".join(f"{host} {last[host] - confirmed_ms:+.0f} ms" if host in last else f"{host} jamais atteint" for host in TRACKERS)
              + f" ; requêtes passées une fois toutes les listes en vigueur : {late}")
        print(f"mémoire du programme à la confirmation : VmRSS {base:.0f} Mio ; VmRSS le plus haut ensuite {peak:.0f} Mio"
              f" à {(peak_at - confirmed):.1f} s ({peak - base:+.0f} Mio, but : moins de +400) ;"
              f" VmHWM {settled.get('VmHWM', 0):.0f} Mio ({settled.get('VmHWM', 0) - base:+.0f})")
        print(f"  {SETTLE:.0f} s après toutes les listes : VmRSS {settled.get('VmRSS', 0):.0f} Mio ({settled.get('VmRSS', 0) - base:+.0f})")
        longest = max(stalls, key=lambda entry: entry[1], default=(None, 0.0, 0.0))
        print(f"tour de boucle le plus long après la confirmation : {longest[1]:.0f} ms tenu, {longest[2]:.0f} ms de travail"
              " (but : aucun au-delà de 100)")
        long_turns = sorted(entry for entry in stalls if entry[1] >= LONG_TURN_MS)
        print(f"tours de {LONG_TURN_MS:.0f} ms ou plus : {len(long_turns)} ; de 50 ms ou plus : {len(stalls)}")
        for at, held, worked in sorted(long_turns or sorted(stalls, key=lambda entry: -entry[1])[:5]):
            print(f"  {held:.0f}/{worked:.0f} ms (tenu/travail) finis à {at:.0f} ms, après « {last_step_before(marks, at - held)} »")
    finally:
        run.stop()
        profile.remove()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
