"""Fetches real interval files from Debian packages into a local cache.

Each dataset is one file shipped inside a Debian package. For every dataset
whose file is missing from the cache, or whose bytes no longer match the
manifest, the tool downloads the package with `apt-get download` (running
`apt-get update` first when the package lists are missing), unpacks it with
`dpkg -x` into a temporary folder, and copies only the file it needs to
CACHE/PACKAGE/PATH-INSIDE-THE-PACKAGE. Nothing is installed. Files are kept
as shipped (compressed ones stay compressed).

CACHE/MANIFEST.tsv records per dataset the package, its version, the path of
the file inside the package, the size of the .deb, the SHA-256 of the file
and its interval count, so that every figure made from the cache can be
traced to exact bytes. A run fetches only what is missing or damaged, so a
second run downloads nothing.

Exit status: 0 when every dataset is in the cache and verified, 1 when a
dataset is missing, damaged or cannot be fetched, 2 on a bad command line.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from .datasets import (DATASETS, DEFAULT_CACHE, ManifestError, count_intervals,
                       local_path, read_manifest, sha256_of, verify, write_manifest)


class FetchError(Exception):
    """A package that cannot be downloaded or does not hold its file."""


def run(command, cwd=None):
    """Runs a command, returning its output; raises FetchError with its
    standard error when it fails."""
    try:
        done = subprocess.run(command, cwd=cwd, text=True, capture_output=True,
                              check=False, stdin=subprocess.DEVNULL)
    except FileNotFoundError as error:
        raise FetchError(f"{command[0]} is missing ({error.strerror})") from error
    if done.returncode != 0:
        raise FetchError(f"{' '.join(command)} failed:\n{done.stderr.strip()}")
    return done.stdout


def package_fields(package):
    """The fields apt-cache shows of a package's candidate; empty when apt
    does not know it."""
    done = subprocess.run(["apt-cache", "show", "--no-all-versions", package],
                          capture_output=True, text=True, check=False)
    return dict(line.split(": ", 1) for line in done.stdout.splitlines()
                if ": " in line and not line.startswith(" "))


def package_known(package):
    return "Package" in package_fields(package)


def ensure_package_lists(packages, force=False):
    """Runs apt-get update when apt does not know one of the packages yet,
    as on a fresh machine whose lists were never downloaded, or when asked
    to (old lists may name a version the archive no longer has)."""
    if not force and all(package_known(p) for p in packages):
        return
    if os.geteuid() != 0:
        raise FetchError("apt does not know these packages and only root can run "
                         f"'apt-get update': {' '.join(packages)}")
    print("fetch-data: apt-get update", flush=True)
    run(["apt-get", "update", "-qq"])
    unknown = [p for p in packages if not package_known(p)]
    if unknown:
        raise FetchError(f"not in Debian's archive here: {' '.join(unknown)}")


def download_sizes(packages):
    """{package: (version, size in bytes)} from apt-cache show, for what apt knows."""
    sizes = {}
    for package in packages:
        fields = package_fields(package)
        if "Size" in fields:
            sizes[package] = (fields.get("Version", "?"), int(fields["Size"]))
    return sizes


def fetch_package(cache, package, datasets):
    """Downloads one package and copies the files of its datasets into the
    cache. Returns their new manifest rows."""
    with tempfile.TemporaryDirectory(prefix="fetch-data-") as scratch:
        print(f"fetch-data: apt-get download {package}", flush=True)
        run(["apt-get", "download", "-qq", package], cwd=scratch)
        debs = [f for f in os.listdir(scratch) if f.endswith(".deb")]
        if len(debs) != 1:
            raise FetchError(f"apt-get download {package} left {len(debs)} .deb files")
        deb = os.path.join(scratch, debs[0])
        version = run(["dpkg-deb", "-f", deb, "Version"]).strip()
        unpacked = os.path.join(scratch, "unpacked")
        run(["dpkg", "-x", deb, unpacked])
        rows = {}
        for dataset in datasets:
            source = os.path.join(unpacked, dataset.path)
            if not os.path.isfile(source):
                raise FetchError(f"{package} {version} has no {dataset.path}")
            target = local_path(cache, dataset)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(source, target + ".tmp")
            os.replace(target + ".tmp", target)
            rows[dataset.name] = {
                "dataset": dataset.name, "package": package, "version": version,
                "path": dataset.path, "deb_bytes": os.path.getsize(deb),
                "sha256": sha256_of(target),
                "intervals": count_intervals(target, dataset.kind)}
        return rows


def note_unknown_bytes(dataset, row):
    if row["sha256"] != dataset.known_sha256:
        print(f"fetch-data: note: {dataset.name} from {dataset.package} {row['version']} "
              "differs from the bytes this list was written against; figures made "
              "from it are not comparable with older reports", file=sys.stderr)


def list_datasets(cache):
    rows = read_manifest(cache, missing_ok=True)
    sizes = download_sizes(sorted({d.package for d in DATASETS}))
    print("dataset\tpackage\tcandidate version\tdownload bytes\tcached\tpath")
    for dataset in DATASETS:
        version, size = sizes.get(dataset.package, ("unknown to apt", 0))
        problem = verify(cache, dataset, rows)
        print(f"{dataset.name}\t{dataset.package}\t{version}\t{size}\t"
              f"{'yes' if problem is None else 'no'}\t{dataset.path}")
    total = sum(size for _version, size in sizes.values())
    print(f"total download: {total} bytes ({total / 1e6:.0f} MB)")


def fetch(cache):
    """Brings the cache up to date; returns the exit status."""
    rows = read_manifest(cache, missing_ok=True)
    needed, new = {}, []
    for dataset in DATASETS:
        problem = verify(cache, dataset, rows)
        if problem is None:
            continue
        if dataset.name not in rows and not os.path.exists(local_path(cache, dataset)):
            new.append(dataset.name)  # never fetched: nothing is wrong
        else:
            print(f"fetch-data: {dataset.name}: {problem}", file=sys.stderr)
        needed.setdefault(dataset.package, []).append(dataset)
    if not needed:
        print(f"fetch-data: all {len(DATASETS)} datasets verified in {cache}")
        return 0
    if new:
        print(f"fetch-data: {len(new)} of {len(DATASETS)} datasets are not in the cache "
              f"yet, to be fetched: {' '.join(new)}", flush=True)
    os.makedirs(cache, exist_ok=True)
    ensure_package_lists(sorted(needed))
    updated = False
    for package, datasets in needed.items():
        try:
            fetched = fetch_package(cache, package, datasets)
        except FetchError:
            if updated or os.geteuid() != 0:
                raise
            ensure_package_lists([package], force=True)
            updated = True
            fetched = fetch_package(cache, package, datasets)
        for dataset in datasets:
            note_unknown_bytes(dataset, fetched[dataset.name])
        rows.update(fetched)
        write_manifest(cache, rows)  # after each package, so a failure keeps the rest
    print(f"fetch-data: fetched {' '.join(needed)} into {cache}")
    return 0


def check(cache):
    rows = read_manifest(cache, missing_ok=True)
    problems = [(d.name, verify(cache, d, rows)) for d in DATASETS]
    problems = [(name, problem) for name, problem in problems if problem]
    for name, problem in problems:
        print(f"fetch-data: {name}: {problem}", file=sys.stderr)
    if not problems:
        print(f"fetch-data: all {len(DATASETS)} datasets verified in {cache}")
    return 1 if problems else 0


def ensure(cache, no_fetch, tool):
    """Brings the cache up to date, or with no_fetch only verifies it;
    whether every dataset is there (when not, tool says so on standard
    error after what is missing)."""
    try:
        status = check(cache) if no_fetch else fetch(cache)
    except (FetchError, ManifestError, OSError) as error:
        print(f"fetch-data: {error}", file=sys.stderr)
        status = 1
    if status:
        print(f"{tool}: the data is not complete; see above", file=sys.stderr)
    return status == 0


def main(argv):
    parser = argparse.ArgumentParser(prog="fetch-data", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=DEFAULT_CACHE,
                        help="cache folder (default: data/cache at the project's root)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--list", action="store_true",
                      help="list the datasets and download sizes; fetch nothing")
    mode.add_argument("--check", action="store_true",
                      help="verify the cache only; exit 1 on a missing or damaged file")
    arguments = parser.parse_args(argv)
    cache = os.path.abspath(arguments.cache)
    try:
        if arguments.list:
            list_datasets(cache)
            return 0
        if arguments.check:
            return check(cache)
        return fetch(cache)
    except (FetchError, ManifestError, OSError) as error:
        print(f"fetch-data: {error}", file=sys.stderr)
        return 1


