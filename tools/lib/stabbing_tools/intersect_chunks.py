"""Splits a stabbing-intersect run into chunks of A for GNU parallel or a job
array, and joins the chunks' outputs in A's order.

    tools/intersect-chunks split --chunks K -o FOLDER [--intersect PATH]
                           -- STABBING-INTERSECT-ARGUMENTS
    tools/intersect-chunks merge -o FOLDER [--output FILE]

split cuts A (the file after -a; a gzip file is decompressed first) into K
byte ranges of about equal size, each ending at a line end, as the files
FOLDER/a-0001.EXT ..., and prints one shell command per chunk: the same
stabbing-intersect command line with -a replaced by the chunk, writing
FOLDER/out-NNNN.txt (through a .part file renamed when the run succeeded).
Every host that runs a command reads the -b files itself and builds its own
index; paths are made absolute, so FOLDER and the -b files must be reachable
under the same names (a shared file system, or parallel's --transferfile).
The commands also go to FOLDER/commands.txt. A's leading header lines fall in
the first chunk, the only one whose command keeps -header; the line numbers of an error
message count from the start of its chunk.

merge writes the chunks' outputs one after the other, in A's order, to FILE
or standard output: the output of the one-process run. It fails (exit 1,
nothing written) when a chunk's output is missing.

Exit status: 0 done, 1 an unreadable A, a missing chunk or a failed write, 2
a bad command line.
"""

import argparse
import gzip
import os
import shlex
import shutil
import sys

from . import ROOT

DEFAULT_INTERSECT = os.path.join(ROOT, "build", "release", "stabbing-intersect")
MANIFEST = "chunks.txt"
BLOCK = 1 << 20


class ChunkError(Exception):
    """Why the chunks cannot be made or joined."""


def chunk_name(k):
    return f"out-{k:04d}.txt"


def plain_extension(path):
    """A's extension without .gz: the chunks keep A's format."""
    name = os.path.basename(path)
    if name.lower().endswith(".gz"):
        name = name[:-3]
    stem, dot, extension = name.rpartition(".")
    return "." + extension if dot and stem else ""


def cut_points(path, chunks):
    """Byte offsets 0 = c_0 < c_1 < ... <= size where each chunk starts: about
    size / chunks apart, each moved to just after a line end."""
    size = os.path.getsize(path)
    points = [0]
    with open(path, "rb") as data:
        for k in range(1, chunks):
            target = max(size * k // chunks, points[-1])
            data.seek(target)
            if target > 0:
                data.seek(target - 1)
                # Move to the byte after the next line end at or after target - 1.
                while True:
                    block = data.read(BLOCK)
                    if not block:
                        target = size
                        break
                    at = block.find(b"\n")
                    if at >= 0:
                        target = data.tell() - len(block) + at + 1
                        break
            if target >= size:
                break
            if target > points[-1]:
                points.append(target)
    return points, size


def copy_range(source, target, begin, end):
    with open(source, "rb") as data, open(target, "wb") as out:
        data.seek(begin)
        left = end - begin
        while left > 0:
            block = data.read(min(BLOCK, left))
            if not block:
                break
            out.write(block)
            left -= len(block)


def split(arguments, folder, chunks, intersect):
    if "-a" not in arguments or arguments.index("-a") + 1 >= len(arguments):
        raise ChunkError("the stabbing-intersect arguments need -a FILE")
    at = arguments.index("-a") + 1
    a = arguments[at]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith(("a-", "out-")) or name in (MANIFEST, "commands.txt"):
            os.remove(os.path.join(folder, name))
    try:
        source = a
        if a.lower().endswith(".gz"):
            source = os.path.join(folder, "a-plain" + plain_extension(a))
            with gzip.open(a, "rb") as packed, open(source, "wb") as out:
                shutil.copyfileobj(packed, out, BLOCK)
        points, size = cut_points(source, chunks)
    except (OSError, EOFError, gzip.BadGzipFile) as error:
        raise ChunkError(f"{a}: cannot read: {error}") from error
    ends = points[1:] + [size]
    # Every other path becomes absolute, so that a command runs from anywhere.
    absolute = [os.path.abspath(x) if os.path.exists(x) and not x.startswith("-") else x
                for x in arguments]
    commands = []
    for k, (begin, end) in enumerate(zip(points, ends), start=1):
        chunk = os.path.join(folder, f"a-{k:04d}{plain_extension(a)}")
        copy_range(source, chunk, begin, end)
        command = list(absolute)
        command[at] = chunk
        if k > 1:
            # A's header lies in the first chunk; a later chunk that starts
            # with comment lines must not write them as its header.
            command = [x for x in command if x != "-header"]
        out = os.path.join(folder, chunk_name(k))
        commands.append(f"{shlex.join([intersect, *command])} > {shlex.quote(out + '.part')}"
                        f" && mv {shlex.quote(out + '.part')} {shlex.quote(out)}")
    if source != a:
        os.remove(source)
    with open(os.path.join(folder, "commands.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(commands) + "\n")
    with open(os.path.join(folder, MANIFEST), "w", encoding="utf-8") as out:
        out.write(f"{len(commands)}\n")
    return commands


def merge(folder, output):
    try:
        with open(os.path.join(folder, MANIFEST), encoding="utf-8") as manifest:
            count = int(manifest.read().split()[0])
    except (OSError, ValueError, IndexError) as error:
        raise ChunkError(f"{folder}: no chunks made by split ({error})") from error
    parts = [os.path.join(folder, chunk_name(k)) for k in range(1, count + 1)]
    missing = [os.path.basename(p) for p in parts if not os.path.exists(p)]
    if missing:
        raise ChunkError(f"{len(missing)} of {count} chunks have no output: "
                         + ", ".join(missing[:10]) + (" ..." if len(missing) > 10 else ""))
    target = open(output, "wb") if output else sys.stdout.buffer
    try:
        for part in parts:
            with open(part, "rb") as data:
                shutil.copyfileobj(data, target, BLOCK)
        target.flush()
    finally:
        if output:
            target.close()


def main(argv):
    parser = argparse.ArgumentParser(prog="intersect-chunks", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=["split", "merge"])
    parser.add_argument("-o", dest="folder", required=True, metavar="FOLDER",
                        help="where the chunks and their outputs go")
    parser.add_argument("--chunks", type=int, default=0, metavar="K",
                        help="split: the number of chunks")
    parser.add_argument("--intersect", default=DEFAULT_INTERSECT, metavar="PATH",
                        help="split: the stabbing-intersect the commands run "
                             "(default: the release build's)")
    parser.add_argument("--output", metavar="FILE",
                        help="merge: write here instead of standard output")
    own, rest = (argv[:argv.index("--")], argv[argv.index("--") + 1:]) if "--" in argv \
        else (argv, [])
    arguments = parser.parse_args(own)
    try:
        if arguments.action == "split":
            if arguments.chunks < 1:
                parser.error("split needs --chunks K with K at least 1")
            for command in split(rest, os.path.abspath(arguments.folder), arguments.chunks,
                                 os.path.abspath(arguments.intersect)):
                print(command)
        else:
            if rest:
                parser.error("merge takes no stabbing-intersect arguments")
            merge(arguments.folder, arguments.output)
    except ChunkError as error:
        print(f"intersect-chunks: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"intersect-chunks: {error}", file=sys.stderr)
        return 1
    return 0


