"""Building the project's executables with the release preset and finding
the one a tool is to run."""

import os
import subprocess

from . import ROOT

RELEASE = os.path.join(ROOT, "build", "release")


def build(targets, root=ROOT):
    """Builds targets of the release preset, configuring it first when it
    has never been; raises OSError or CalledProcessError."""
    if not os.path.exists(os.path.join(root, "build", "release", "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "release"], cwd=root, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", *targets,
                    f"-j{os.cpu_count() or 2}"], cwd=root, check=True,
                   stdout=subprocess.DEVNULL)


def executable(name, explicit=None, variable=None, up_to_date=False, root=ROOT):
    """The executable to run: the one asked for, else $VARIABLE, else the
    release build's NAME, built when missing (or always, up_to_date, to bring
    it up to date)."""
    chosen = explicit or (os.environ.get(variable) if variable else None)
    if chosen:
        return chosen
    path = os.path.join(root, "build", "release", name)
    if up_to_date or not os.path.exists(path):
        build([name], root)
    return path
