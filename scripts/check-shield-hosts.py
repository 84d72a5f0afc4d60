#!/usr/bin/env python3
"""Checks the shield's host tables against EasyList and EasyPrivacy.

Every host of resources/shield/{ad,tracker}-hosts.txt and of
resources/shield/extra-block-entries.txt (entries holding "/" are path
entries and are not checked) must be blocked by a host rule of the lists
that Debian's webext-ublock-origin-firefox or -chromium package ships: a rule
"||host^" (or one of a parent domain), not limited to some sites by
"domain=" (sparing a few with "~" is fine) nor to first-party loads or
pop-ups, that no unrestricted exception undoes.

With --propose, it also lists hosts that the lists block by host rule and
that no table holds yet, grouped by the table they would fit (by the list
section that blocks them), the domains that most rules name first.

Usage:
  scripts/check-shield-hosts.py [--lists FOLDER] [--propose [--limit N]]

Exit status: 0 when every host is blocked, 1 when some are not, 2 when the
lists cannot be found (install webext-ublock-origin-firefox, or pass
--lists with the folder holding easylist.txt and easyprivacy.txt).
"""

import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = [
    ("ad", os.path.join(ROOT, "resources", "shield", "ad-hosts.txt")),
    ("tracker", os.path.join(ROOT, "resources", "shield", "tracker-hosts.txt")),
    ("extra", os.path.join(ROOT, "resources", "shield", "extra-block-entries.txt")),
]
PACKAGES = ["webext-ublock-origin-firefox", "webext-ublock-origin-chromium"]
LIST_FILES = ["easylist.txt", "easyprivacy.txt"]

# Options that keep a host rule a plain block of the host, whatever the page.
PLAIN_OPTIONS = {
    "third-party", "3p", "important", "all", "match-case",
    "script", "image", "stylesheet", "css", "object", "xmlhttprequest", "xhr", "subdocument", "frame",
    "ping", "beacon", "websocket", "webrtc", "media", "font", "other", "document", "doc",
}
HOST_RULE = re.compile(r"^\|\|([a-z0-9][a-z0-9.-]*[a-z0-9])\^\|?$")
SECTION = re.compile(r"^! \*\*\* easylist:(\S+) \*\*\*")


def plain_option(name):
    # A rule limited to pages of some sites is no host rule; one that only
    # spares a few sites ("domain=~a.example|~b.example") still is.
    if name.startswith("domain="):
        return all(site.startswith("~") for site in name[len("domain="):].split("|"))
    if name in ("~third-party", "~3p"):
        return False
    return name.lstrip("~") in PLAIN_OPTIONS


def find_lists(folder):
    if folder:
        return folder
    for package in PACKAGES:
        try:
            files = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=False).stdout.split("\n")
        except FileNotFoundError:
            return None
        for path in files:
            if path.endswith("/easylist/easylist.txt"):
                return os.path.dirname(path)
    return None


def list_version():
    for package in PACKAGES:
        try:
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True, check=False).stdout.strip()
        except FileNotFoundError:
            return None
        if version:
            return package + " " + version
    return None


NAME = re.compile(r"[a-z0-9][a-z0-9-]*(?:\.[a-z0-9-]+)*\.[a-z]{2,}")


class Lists:
    def __init__(self):
        self.blocks = {}       # host -> (important, section)
        self.exceptions = set()
        # How often each domain is named in the lists' rules, its subdomains
        # included: the more rules name it, the more it matters.
        self.mentions = collections.Counter()

    def read(self, path):
        section = os.path.basename(path)
        with open(path, encoding="utf-8", errors="replace") as handle:
            for raw in handle:
                line = raw.strip()
                found = SECTION.match(line)
                if found:
                    section = found.group(1)
                    continue
                if not line or line.startswith("!") or line.startswith("["):
                    continue
                for name in set(NAME.findall(line.lower())):
                    for suffix in self.suffixes(name):
                        self.mentions[suffix] += 1
                if "##" in line or "#@#" in line or "#?#" in line or "#$#" in line or "#%#" in line:
                    continue
                exception = line.startswith("@@")
                if exception:
                    line = line[2:]
                pattern, _, options = line.partition("$")
                host = HOST_RULE.match(pattern)
                if not host:
                    continue
                names = [option.strip() for option in options.split(",")] if options else []
                plain = all(plain_option(name) for name in names)
                if not plain:
                    continue
                if exception:
                    self.exceptions.add(host.group(1))
                else:
                    important = "important" in names
                    previous = self.blocks.get(host.group(1))
                    if not previous or (important and not previous[0]):
                        self.blocks[host.group(1)] = (important, section)

    @staticmethod
    def suffixes(host):
        labels = host.split(".")
        return [".".join(labels[index:]) for index in range(len(labels) - 1)]

    def blocking_rule(self, host):
        """The listed domain whose host rule blocks `host`, or None."""
        rule = None
        for suffix in self.suffixes(host):
            if suffix in self.blocks:
                rule = suffix
                break
        if rule is None:
            return None
        if self.blocks[rule][0]:
            return rule
        if any(suffix in self.exceptions for suffix in self.suffixes(host)):
            return None
        return rule


def read_table(path):
    entries = []
    with open(path, encoding="utf-8") as handle:
        for raw in handle:
            line = raw.strip()
            if line and not line.startswith("#"):
                entries.append(line)
    return entries


def category_of(section):
    if section.startswith("easylist/easylist_adservers") or section.startswith("easylist/easylist_thirdparty"):
        return "ad"
    if section.startswith("easyprivacy/easyprivacy_trackingservers") or section.startswith("easyprivacy/easyprivacy_thirdparty"):
        return "tracker"
    return "extra"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lists", help="folder holding easylist.txt and easyprivacy.txt")
    parser.add_argument("--propose", action="store_true", help="list candidate hosts that no table holds")
    parser.add_argument("--limit", type=int, default=60, help="candidates shown per table (default 60)")
    arguments = parser.parse_args()

    folder = find_lists(arguments.lists)
    if not folder or not all(os.path.exists(os.path.join(folder, name)) for name in LIST_FILES):
        print("EasyList and EasyPrivacy were not found. Install them with:\n"
              "  sudo apt-get install webext-ublock-origin-firefox\n"
              "or pass --lists FOLDER.", file=sys.stderr)
        return 2
    lists = Lists()
    for name in LIST_FILES:
        lists.read(os.path.join(folder, name))
    version = list_version() if not arguments.lists else None
    print("Lists: %s (%s)" % (folder, version or "version unknown"))

    failures = 0
    held = set()
    for name, path in TABLES:
        entries = read_table(path)
        hosts = [entry for entry in entries if "/" not in entry]
        repeated = [entry for entry, count in collections.Counter(entries).items() if count > 1]
        unblocked = [host for host in hosts if not lists.blocking_rule(host)]
        held.update(hosts)
        print("%-8s %3d entries, %3d hosts: %d not blocked by a host rule, %d repeated" % (name, len(entries), len(hosts), len(unblocked), len(repeated)))
        for host in unblocked:
            print("  not blocked: " + host)
        for entry in repeated:
            print("  repeated: " + entry)
        failures += len(unblocked) + len(repeated)

    if arguments.propose:
        candidates = collections.defaultdict(list)
        for host, (important, section) in sorted(lists.blocks.items()):
            if host in held or lists.blocking_rule(host) != host:
                continue
            # A subdomain of a held host adds nothing: its parent's rule covers it.
            if any(suffix in held for suffix in lists.suffixes(host)):
                continue
            candidates[category_of(section)].append((host, section))
        for name, _ in TABLES:
            found = sorted(candidates.get(name, []), key=lambda candidate: (-lists.mentions[candidate[0]], candidate[0]))
            print("\nCandidates for the %s table (%d):" % (name, len(found)))
            for host, section in found[: arguments.limit]:
                print("  %-45s %5d  %s" % (host, lists.mentions[host], section))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
