"""What the Python tools share: file hashes and text, the data cache's
manifest, and what they record of the machine and the build."""

import gzip
import hashlib
import os
import platform
import subprocess

# The columns of the data cache's MANIFEST.tsv, written by tools/fetch-data.
MANIFEST = "MANIFEST.tsv"
MANIFEST_COLUMNS = ["dataset", "package", "version", "path", "deb_bytes", "sha256",
                    "intervals"]


class ManifestError(Exception):
    """A manifest that cannot be read or does not have the expected form."""


def sha256_of(path):
    """The SHA-256 of a file's bytes, as hexadecimal digits."""
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def open_text(path):
    """Opens a plain or gzip-compressed (by its name) text file for reading;
    bytes that are not UTF-8 are replaced."""
    if path.endswith(".gz"):
        return gzip.open(path, "rt", encoding="utf-8", errors="replace")
    return open(path, encoding="utf-8", errors="replace")


def read_manifest(cache, missing_ok=False):
    """{dataset: row dict} of CACHE/MANIFEST.tsv. A missing manifest is empty
    when missing_ok, else an error; so is one that cannot be read, has
    another header, or a line with the wrong number of fields."""
    path = os.path.join(cache, MANIFEST)
    if missing_ok and not os.path.exists(path):
        return {}
    try:
        with open(path, encoding="utf-8") as manifest:
            lines = manifest.read().splitlines()
    except OSError as error:
        raise ManifestError(f"{path}: cannot read: {error.strerror}") from error
    if not lines or lines[0].split("\t") != MANIFEST_COLUMNS:
        raise ManifestError(f"{path}: unexpected header; delete it to fetch anew")
    rows = {}
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(MANIFEST_COLUMNS):
            raise ManifestError(f"{path}:{number}: expected {len(MANIFEST_COLUMNS)} "
                                f"fields, found {len(fields)}")
        rows[fields[0]] = dict(zip(MANIFEST_COLUMNS, fields))
    return rows


def cpu_model(default="unknown"):
    """The processor's model name from /proc/cpuinfo, else what platform
    knows, else default."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or default


def load_average():
    """The 1-, 5- and 15-minute load averages as floats, or None where the
    system does not tell."""
    try:
        return list(os.getloadavg())
    except OSError:
        return None


def format_load(values):
    """Load averages as "0.50 0.40 0.30", or "unknown"."""
    return "unknown" if values is None else " ".join(f"{v:.2f}" for v in values)


def cmake_cache(build_folder):
    """{variable: value} of BUILD_FOLDER/CMakeCache.txt (the ":TYPE" dropped),
    empty when the folder has none."""
    values = {}
    try:
        with open(os.path.join(build_folder, "CMakeCache.txt"),
                  encoding="utf-8") as source:
            for line in source:
                if line.startswith(("#", "//")) or "=" not in line:
                    continue
                key, _sep, value = line.partition("=")
                values[key.split(":")[0]] = value.strip()
    except OSError:
        pass
    return values


def first_line(command):
    """The first line a command prints, or None when it cannot run or fails."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False)
    except OSError:
        return None
    lines = done.stdout.splitlines()
    return lines[0].strip() if done.returncode == 0 and lines else None


def compiler_and_flags(build_folder, default_flags=""):
    """(compiler version line or path or None, flags) of a CMake build folder:
    CMAKE_CXX_FLAGS and those of its build type, or default_flags where the
    build type adds none."""
    values = cmake_cache(build_folder)
    if not values:
        return None, default_flags
    compiler = values.get("CMAKE_CXX_COMPILER")
    version = first_line([compiler, "--version"]) if compiler else None
    build_type = values.get("CMAKE_BUILD_TYPE", "")
    typed = values.get(f"CMAKE_CXX_FLAGS_{build_type.upper()}", "") if build_type else ""
    flags = " ".join(f for f in (values.get("CMAKE_CXX_FLAGS", ""),
                                 typed or default_flags) if f)
    return version or compiler, flags
