"""The project's Python tools: each tools/NAME is a short entry point that
puts tools/lib on sys.path and calls the main() of one module here.

By concern: datasets (the cache of fetched data, the derived files, the
pairs the reports run), machine (what a report records of the machine and
the build), build (building and finding the project's executables),
catalog (the structures as stabbing-compare lists them), charts (gnuplot
figures), text (numbers, Markdown tables, targets met or missed, the
hand-written readings the reports include), suite_results (the Google
Benchmark suite's JSON), intersect_check (stabbing-intersect against
bedtools); then one module per tool."""

import argparse
import os
import shutil

# The project's root, for default paths.
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                     "..", "..", ".."))
# Where the reports and their figures go with --update-docs.
REPORTS = os.path.join(ROOT, "docs", "reports")


def report_options(prog, description, output, pairs, quick):
    """A parser with the options the reports on the cached data share; quick
    says what --quick runs."""
    parser = argparse.ArgumentParser(prog=prog, description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=os.path.join(ROOT, "data", "cache"), metavar="DIR",
                        help="the data cache (default data/cache)")
    parser.add_argument("-o", dest="output", default=output, metavar="DIR",
                        help=f"output folder (default {os.path.relpath(output, ROOT)})")
    parser.add_argument("--update-docs", action="store_true",
                        help="also copy the report and its figures to docs/reports/")
    parser.add_argument("--quick", action="store_true",
                        help=f"{quick}: a smoke run, not for reading")
    parser.add_argument("--no-fetch", action="store_true",
                        help="verify the cache, never download")
    parser.add_argument("--only", action="append", default=[], choices=pairs, metavar="PAIR",
                        help="run only this pair (repeatable)")
    return parser


def repetitions_option(parser, default, quick_default, what):
    parser.add_argument("--repetitions", type=int, default=None, metavar="K",
                        help=f"{what}; the report shows their medians (default {default}"
                             + (f", {quick_default} with --quick)" if quick_default != default
                                else ")"))


def parse_report_options(parser, argv, default, quick_default):
    """The arguments, with the repetitions and the folders settled."""
    arguments = parser.parse_args(argv)
    if arguments.repetitions is None:
        arguments.repetitions = quick_default if arguments.quick else default
    if arguments.repetitions < 1:
        parser.error("--repetitions needs a whole number of at least 1")
    arguments.cache = os.path.abspath(arguments.cache)
    arguments.output = os.path.abspath(arguments.output)
    return arguments


def write_report(lines, report, figures, update_docs):
    """Writes a report's lines; with update_docs copies it and the figures
    beside it into docs/reports/."""
    with open(report, "w", encoding="utf-8") as out:
        out.write("\n".join(lines).rstrip("\n") + "\n")
    print(f"wrote {os.path.relpath(report, ROOT) if report.startswith(ROOT) else report}")
    if update_docs:
        os.makedirs(REPORTS, exist_ok=True)
        folder = os.path.dirname(report)
        for name in [os.path.basename(report), *figures]:
            shutil.copyfile(os.path.join(folder, name), os.path.join(REPORTS, name))
        print(f"{os.path.basename(report)}: copied to docs/reports/")
