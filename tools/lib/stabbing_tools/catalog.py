"""The structures the tools report on, as the library lists them.

`stabbing-compare --list --json` prints one object per structure and peer of
its build: the structures of src/catalog/structures.def, the library's
interval index and the peer libraries it was built with. The tools read that
list here and keep none of their own, so a structure added to the catalog
shows up in every table and figure without a change to them.

    catalog = load()                  # runs build/release/stabbing-compare
    catalog = load("catalog.json")    # the same JSON from a file
    catalog.own, catalog.peers, catalog.baselines, catalog.serial_because(name)

An object's fields (see src/compare/structure_list.h): name, peer, baseline,
order, writes_records, concurrent_queries, counts_inspections,
scans_everything; title and serial_because for a structure of the catalog;
package and licence for a peer.
"""

import json
import subprocess

from . import ROOT, build

# The fields every object has, with their types; the others are optional.
REQUIRED = {"name": str, "peer": bool, "baseline": bool, "order": str,
            "writes_records": bool, "concurrent_queries": bool,
            "counts_inspections": bool, "scans_everything": bool}
OPTIONAL = {"title": str, "serial_because": str, "package": str, "licence": str}


class CatalogError(Exception):
    """A list that cannot be had or read, with the reason."""


class Entry:
    """One structure or peer of the list; optional fields are None when absent."""

    def __init__(self, fields):
        for key in REQUIRED:
            setattr(self, key, fields[key])
        for key in OPTIONAL:
            setattr(self, key, fields.get(key))

    def __repr__(self):
        return f"Entry({self.name!r})"


class Catalog:
    """The list in its order, with what the tools ask of it."""

    def __init__(self, entries):
        self.entries = list(entries)
        self._by_name = {e.name: e for e in self.entries}

    def __contains__(self, name):
        return name in self._by_name

    def get(self, name):
        """The entry of that name, or None."""
        return self._by_name.get(name)

    @property
    def names(self):
        return [e.name for e in self.entries]

    @property
    def peers(self):
        """The interval libraries from outside the project, in order."""
        return [e.name for e in self.entries if e.peer]

    @property
    def own(self):
        """The project's own structures (everything but the peers), in order."""
        return [e.name for e in self.entries if not e.peer]

    @property
    def baselines(self):
        """The structures the others are measured against, in order."""
        return [e.name for e in self.entries if e.baseline]

    def position(self, name):
        """The place of a name in the list; names it lacks come after."""
        entry = self._by_name.get(name)
        return self.entries.index(entry) if entry is not None else len(self.entries)

    def is_own(self, name):
        entry = self._by_name.get(name)
        return entry is not None and not entry.peer

    def is_peer(self, name):
        """A listed peer, or a name the list lacks: whatever the project does
        not list as its own comes from outside it."""
        return not self.is_own(name)

    def is_baseline(self, name):
        entry = self._by_name.get(name)
        return entry is not None and entry.baseline

    def counts_inspections(self, name):
        """Whether its query counts the intervals it looks at (a name the list
        lacks does not)."""
        entry = self._by_name.get(name)
        return entry is not None and entry.counts_inspections

    def serial_because(self, name):
        """Why threads may not ask one structure at once: the list's reason,
        or None when they may or when it gives none."""
        entry = self._by_name.get(name)
        if entry is None or entry.concurrent_queries:
            return None
        return entry.serial_because or None

    def title(self, name):
        entry = self._by_name.get(name)
        return entry.title if entry is not None else None

    def packages(self):
        """{Debian package: [peer names]} of the peers, in order."""
        found = {}
        for e in self.entries:
            if e.peer and e.package:
                found.setdefault(e.package, []).append(e.name)
        return found


def parse(text, where="the structure list"):
    """A Catalog from the JSON text; CatalogError names what is wrong."""
    try:
        items = json.loads(text)
    except ValueError as error:
        raise CatalogError(f"{where}: not JSON: {error}") from error
    if not isinstance(items, list):
        raise CatalogError(f"{where}: not a JSON list")
    entries, seen = [], set()
    for number, item in enumerate(items, start=1):
        at = f"{where}: object {number}"
        if not isinstance(item, dict):
            raise CatalogError(f"{at}: not an object")
        for key, kind in list(REQUIRED.items()) + list(OPTIONAL.items()):
            if key not in item:
                if key in REQUIRED:
                    raise CatalogError(f"{at}: no \"{key}\"")
                continue
            if not isinstance(item[key], kind):
                raise CatalogError(f"{at}: \"{key}\" is not a {kind.__name__}")
        name = item["name"]
        if not name:
            raise CatalogError(f"{at}: an empty name")
        if name in seen:
            raise CatalogError(f"{at}: \"{name}\" is listed twice")
        seen.add(name)
        entries.append(Entry(item))
    if not entries:
        raise CatalogError(f"{where}: no structure is listed")
    return Catalog(entries)


def read_file(path):
    try:
        with open(path, encoding="utf-8") as source:
            return parse(source.read(), path)
    except OSError as error:
        raise CatalogError(f"{path}: cannot read: {error.strerror}") from error


def from_compare(compare):
    """The list a stabbing-compare prints."""
    try:
        done = subprocess.run([compare, "--list", "--json"], capture_output=True,
                              text=True, check=False, stdin=subprocess.DEVNULL)
    except OSError as error:
        raise CatalogError(f"cannot run {compare}: {error.strerror}") from error
    if done.returncode != 0:
        message = " / ".join(done.stderr.strip().splitlines()[-3:]) or "(no message)"
        raise CatalogError(f"{compare} --list --json: exit status {done.returncode}: "
                           f"{message}")
    return parse(done.stdout, f"{compare} --list --json")


def compare_executable(explicit=None, up_to_date=False, root=ROOT):
    """The stabbing-compare to run: the one asked for, else $STABBING_COMPARE,
    else the release build's, built when missing (or always, up_to_date)."""
    return build.executable("stabbing-compare", explicit, "STABBING_COMPARE", up_to_date,
                            root)


def load(source=None):
    """The list from a .json file, or from the stabbing-compare named (by
    default compare_executable()'s). Raises CatalogError."""
    if source is not None and source.endswith(".json"):
        return read_file(source)
    try:
        compare = compare_executable(source)
    except (OSError, subprocess.CalledProcessError) as error:
        raise CatalogError(f"cannot build stabbing-compare: {error}") from error
    return from_compare(compare)
