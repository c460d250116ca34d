"""Runs stabbing-intersect and bedtools intersect on the same inputs and
compares what they write, as multisets of lines (the order of one record's
overlaps is neither tool's promise). Shared by tools/check-intersect and
tools/intersect-report."""

import os
import shlex
import subprocess

# Every output mode, by the names the tests' expected files use; "" is the
# default mode (the overlapping part).
MODES = [
    ("default", []), ("wa", ["-wa"]), ("wb", ["-wb"]), ("wa-wb", ["-wa", "-wb"]),
    ("c", ["-c"]), ("u", ["-u"]), ("v", ["-v"]),
    ("f-half", ["-f", "0.5", "-wa", "-wb"]), ("f-half-c", ["-f", "0.5", "-c"]),
    ("f-all-u", ["-f", "1.0", "-u"]),
]


class Mismatch(Exception):
    """The two tools disagree, or one failed; str() says where."""


def read_modes(path):
    """(name, arguments) per line of a modes.tsv: NAME<TAB>ARGUMENTS."""
    modes = []
    with open(path, encoding="utf-8") as table:
        for line in table.read().splitlines():
            name, _tab, arguments = line.partition("\t")
            modes.append((name, arguments.split()))
    return modes


def has_zero_length(path):
    """Whether a BED file (plain) holds a record with start = end."""
    if not path.endswith(".bed"):
        return False
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            fields = line.split("\t")
            if len(fields) >= 3 and not line.startswith(("#", "track", "browser")):
                if fields[1].strip() == fields[2].strip():
                    return True
    return False


def run_sorted(command, output, timeout=None):
    """Runs command with its standard output sorted (byte order, GNU sort,
    fast on outputs of gigabytes) into the file output; raises Mismatch when
    it fails."""
    environment = dict(os.environ, LC_ALL="C")
    with open(output, "wb") as out, open(output + ".err", "wb") as errors:
        tool = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors,
                                stdin=subprocess.DEVNULL)
        sort = subprocess.run(["sort", "-S", "20%", "--parallel=4"], stdin=tool.stdout,
                              stdout=out, env=environment, check=False)
        tool.stdout.close()
        try:
            status = tool.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            tool.kill()
            tool.wait()
            raise Mismatch(f"{shlex.join(command)} still ran after {timeout} s")
    with open(output + ".err", encoding="utf-8", errors="replace") as errors:
        message = errors.read().strip()[-500:]
    os.remove(output + ".err")
    if status != 0:
        raise Mismatch(f"{shlex.join(command)} failed with status {status}: {message}")
    if sort.returncode != 0:
        raise Mismatch(f"sort failed on the output of {shlex.join(command)}")


def run_exact(command, output, timeout=None):
    """Runs command with its standard output as it is into the file output;
    raises Mismatch when it fails."""
    with open(output, "wb") as out:
        try:
            tool = subprocess.run(command, stdout=out, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            raise Mismatch(f"{shlex.join(command)} still ran after {timeout} s")
    if tool.returncode != 0:
        message = tool.stderr.decode(errors="replace").strip()[-500:]
        raise Mismatch(f"{shlex.join(command)} failed with status {tool.returncode}: "
                       f"{message}")


def line_count(path):
    with open(path, "rb") as data:
        return sum(block.count(b"\n") for block in iter(lambda: data.read(1 << 20), b""))


def first_difference(left, right):
    """(line number, left line, right line) of the first difference of two
    files, or None when they are equal; a missing line reads as None."""
    with open(left, "rb") as a, open(right, "rb") as b:
        number = 0
        while True:
            number += 1
            x, y = a.readline(), b.readline()
            if x != y:
                decode = lambda line: line.decode(errors="replace").rstrip("\n") if line else None
                return number, decode(x), decode(y)
            if not x:
                return None


def compare_outputs(ours, theirs, what, exact=False):
    """Raises Mismatch naming the first differing line of two files (sorted
    ones unless exact)."""
    if subprocess.run(["cmp", "-s", ours, theirs], check=False).returncode == 0:
        return
    difference = first_difference(ours, theirs)
    if difference:
        number, mine, other = difference
        kind = "line" if exact else "sorted line"
        raise Mismatch(f"{what}: {kind} {number} differs: stabbing-intersect "
                       f"{mine!r}, bedtools {other!r}")


def check_both(intersect, bedtools, a, bs, arguments, folder, name, ours_extra=(),
               bedtools_extra=(), timeout=None, exact=False):
    """Runs both tools on -a a -b bs with the mode's arguments and compares:
    the bytes as written when exact (bedtools' order on sorted input), else
    the lines sorted. Leaves the outputs as folder/name.ours and
    name.bedtools."""
    ours = os.path.join(folder, name + ".ours")
    theirs = os.path.join(folder, name + ".bedtools")
    bed_command = [bedtools, "intersect", "-a", a, "-b", *bs, *arguments, *bedtools_extra]
    own_command = [intersect, "-a", a, *(x for b in bs for x in ("-b", b)), *arguments,
                   *ours_extra]
    run = run_exact if exact else run_sorted
    run(bed_command, theirs, timeout)
    run(own_command, ours, timeout)
    compare_outputs(ours, theirs, f"{shlex.join(own_command)} against "
                    f"{shlex.join(bed_command)}", exact)
    return ours, theirs
