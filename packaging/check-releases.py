#!/usr/bin/env python3
"""The metainfo's releases are the changelog's entries, read here on their own: the same
versions in the same order, each with its trailer's date and its items' words.
Usage: check-releases.py CHANGELOG METAINFO"""
import email.utils
import re
import sys
import xml.etree.ElementTree as ET


def changelog_entries(path):
    entries = []
    entry = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            head = re.match(r"morvane \(([^)]+)\) ", line)
            if head:
                entry = {"version": head.group(1), "items": []}
                continue
            if entry is None:
                continue
            if line.startswith("  * "):
                entry["items"].append(line[4:].strip())
            elif line.startswith("    ") and entry["items"]:
                entry["items"][-1] += " " + line.strip()
            elif line.startswith(" -- "):
                when = email.utils.parsedate_to_datetime(line.split("  ", 1)[1])
                entry["date"] = when.strftime("%Y-%m-%d")
                entries.append(entry)
                entry = None
    return entries


def metainfo_releases(path):
    root = ET.parse(path).getroot()
    out = []
    for release in root.find("releases").findall("release"):
        items = [" ".join("".join(li.itertext()).split()) for li in release.iter("li")]
        out.append({"version": release.get("version"), "date": release.get("date"), "items": items})
    return out


def main():
    wanted = changelog_entries(sys.argv[1])
    got = metainfo_releases(sys.argv[2])
    if not wanted:
        print("FAIL: the changelog has no entry", file=sys.stderr)
        return 1
    if got != wanted:
        print("FAIL: the metainfo's releases differ from the changelog", file=sys.stderr)
        print("changelog:", wanted, file=sys.stderr)
        print("metainfo: ", got, file=sys.stderr)
        return 1
    # Every installed program is a binary it provides.
    binaries = [b.text for b in ET.parse(sys.argv[2]).getroot().find("provides").findall("binary")]
    for program in sys.argv[3].split(",") if len(sys.argv) > 3 else []:
        if program not in binaries:
            print(f"FAIL: the metainfo does not provide {program}", file=sys.stderr)
            return 1
    print(f"{len(got)} releases, as in the changelog")
    return 0


if __name__ == "__main__":
    sys.exit(main())
