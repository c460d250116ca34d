"""What the reports record of the machine and the build: the processor, the
load, the kernel, a CMake build folder's compiler and flags, the versions of
Debian packages, and the Markdown section that states them."""

import os
import platform
import resource
import subprocess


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


def busy_cpu_seconds():
    """CPU seconds the whole machine spent outside idle and I/O wait, or None."""
    try:
        with open("/proc/stat", encoding="ascii") as source:
            fields = [int(v) for v in source.readline().split()[1:9]]
    except (OSError, ValueError):
        return None
    return (sum(fields) - fields[3] - fields[4]) / os.sysconf("SC_CLK_TCK")


def children_cpu_seconds():
    """CPU seconds of the finished child processes of this one."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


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


def package_versions(packages):
    """{package: version} of the installed ones, from dpkg-query."""
    try:
        done = subprocess.run(
            ["dpkg-query", "-W", "-f", "${Package}\t${Version}\t${db:Status-Status}\n",
             *packages], capture_output=True, text=True, check=False)
    except OSError:
        return {}
    versions = {}
    for line in done.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[2] == "installed":
            versions[fields[0].split(":")[0]] = fields[1]
    return versions


class Machine:
    """The machine and build a report ran on; the load is read by
    before() and after() around the runs."""

    def __init__(self, build_folder=None):
        self.cpu, self.cores, self.kernel = cpu_model(), os.cpu_count(), platform.release()
        self.compiler, self.flags = (compiler_and_flags(build_folder) if build_folder
                                     else (None, ""))
        self.load_before = self.load_after = None

    def before(self):
        self.load_before = format_load(load_average())

    def after(self):
        self.load_after = format_load(load_average())

    def lines(self, extra=()):
        """The report's "## Machine" section, with extra lines of its own."""
        lines = ["## Machine", "",
                 f"- CPU: {self.cpu}, {self.cores} logical cores",
                 f"- Load average (1, 5, 15 minutes): {self.load_before} before the runs, "
                 f"{self.load_after} after",
                 f"- Compiler: {self.compiler or 'unknown'}"
                 + (f", flags `{self.flags}`" if self.flags else ""),
                 f"- Kernel: {self.kernel}"]
        return lines + [f"- {line}" for line in extra] + [""]
