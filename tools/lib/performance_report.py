"""The Markdown of the performance report and of the README's headline
block, made from suite Results. Every number and every ratio in the text is
computed here from the tables; nothing is written by hand."""

from suite_results import (FLOOR, HEADLINE, best_baseline, inspection_range,
                           inspections_per_result, median, ratio_range,
                           ratio_to_best_baseline, ratio_to_floor, speedups)
from figure_style import power_of_ten

# The report's own choices, by name: which structures its stated targets
# are about and what they are measured against. Which names are baselines,
# count inspections or may be shared by threads, and the order of the rows,
# come from the catalog of structures (see suite_results.Results).
FOREST = "forest"
COMPACT = "compact-forest"
INDEX = "index"  # the library's interval index, asked through its interface
# The baseline the compact forest's query and throughput targets and the
# headline's bytes are set against.
REFERENCE_BASELINE = "back-links"
# The structures held to the general targets (faster than every baseline,
# near the floor, construction growth); the compact forest and the index
# have their own.
GENERAL_TARGETS = [FOREST]
MILLION = 1000000

README_BEGIN = "<!-- bench-report:begin -->"
README_END = "<!-- bench-report:end -->"

WORKLOADS = {
    "uniform": "uniform endpoints",
    "exponential": "exponential lengths (mean about 1000)",
    "spanning": "exponential lengths plus a few intervals spanning the whole range",
    "nested": "nested intervals, each inside the previous",
    "identical": "many identical intervals",
}


def describe(workload):
    return WORKLOADS.get(workload, workload)


def fmt(value, digits=3):
    if value is None:
        return "–"
    if abs(value) >= 1000:
        return f"{value:,.0f}"
    return f"{value:.{digits}g}"


def two_digits(value):
    return fmt(value, 2)


def ratio(value):
    """A ratio for running text: two significant digits."""
    return f"{value:.2g}" if value < 10 else f"{value:,.0f}"


def span(low, high, show=ratio):
    """'low to high', or one number when both read the same."""
    low, high = show(low), show(high)
    return low if low == high else f"{low} to {high}"


def with_spread(figure, scale=1.0):
    """Median, and the spread of the repetitions in brackets when known."""
    if figure is None:
        return "–"
    text = fmt(figure.median * scale)
    if figure.spread is not None:
        text += f" ({100 * figure.spread:.0f}%)" if figure.spread >= 0.01 \
            else f" ({100 * figure.spread:.1f}%)"
    return text


def spread_note(results):
    if results.repetitions > 1:
        return (f"Time figures are medians of {results.repetitions} repetitions; in "
                "brackets their spread, (max − min) / median.")
    return "Time figures come from one repetition: no spread is known."


def present_structures(results, names):
    return results.sorted_structures(names)


def headline_structures(results):
    have = {k[2] for k in results.queries}
    return [s for s in HEADLINE if s in have]


def headline_size(results, workload, structures):
    """The largest n of the workload where every headline structure and the
    floor answered random-order queries."""
    sizes = [k[3] for k in results.queries if k[0] == workload and k[1] == "random"]
    good = [n for n in set(sizes)
            if all(results.query(workload, "random", s, n) for s in structures + [FLOOR])]
    return max(good) if good else None


def headline_table(results):
    structures = headline_structures(results)
    if not structures:
        return []
    header = "| | " + " | ".join(structures) + " | best baseline | floor |"
    lines = [header, "|---|" + "---:|" * (len(structures) + 2)]
    for workload in results.workloads():
        n = headline_size(results, workload, structures)
        if n is None:
            continue
        best = best_baseline(results, workload, "random", n)
        rows = {s: results.query(workload, "random", s, n) for s in structures + [FLOOR]}
        reported = median(rows[FLOOR], "reported")
        for metric, what in (("ns_per_query", f"ns per query ({fmt(reported)} results)"),
                             ("ns_per_result", "ns per reported interval")):
            cells = [fmt(median(rows[s], metric)) for s in structures]
            if best is None:
                cells.append("–")
            else:
                value = median(results.query(workload, "random", best[0], n), metric)
                cells.append(f"{fmt(value)} ({best[0]})")
            cells.append(fmt(median(rows[FLOOR], metric)))
            lines.append(f"| {workload}, n = {power_of_ten(n)}: {what} | "
                         + " | ".join(cells) + " |")
    for workload in results.workloads():
        cells, sizes = [], None
        for s in structures:
            built = sorted(n for (w, name, n) in results.builds if w == workload and name == s)
            if len(built) < 2:
                cells.append("–")
                continue
            first = median(results.builds[(workload, s, built[0])], "ns_per_n_plus_range")
            last = median(results.builds[(workload, s, built[-1])], "ns_per_n_plus_range")
            cell = f"{fmt(first)} → {fmt(last)}"
            # The row names the first structure's sizes; another's differ
            # only in a partial run, and then its cell says so.
            sizes = sizes or (built[0], built[-1])
            if sizes != (built[0], built[-1]):
                cell += f" (n = {power_of_ten(built[0])} → {power_of_ten(built[-1])})"
            cells.append(cell)
        if sizes:
            lines.append(f"| {workload}, construction: ns per (n + range), n = "
                         f"{power_of_ten(sizes[0])} → {power_of_ten(sizes[1])} | "
                         + " | ".join(cells) + " | | |")
    held = {s: bytes_per_interval(results, s, MILLION)
            for s in structures + [REFERENCE_BASELINE]}
    if any(v is not None for v in held.values()):
        baseline = held[REFERENCE_BASELINE]
        shown = "–" if baseline is None else f"{fmt(baseline)} ({REFERENCE_BASELINE})"
        lines.append("| exponential, n = 10^6: bytes held per interval | "
                     + " | ".join(fmt(held[s]) for s in structures) + f" | {shown} | – |")
    return lines


def bytes_per_interval(results, structure, n, workload="exponential"):
    """Bytes the build of n intervals holds, divided by n, or None."""
    held = median(results.builds.get((workload, structure, n)), "bytes")
    return None if held is None else held / n


def exponential_query(results, order, structure, n):
    return median(results.query("exponential", order, structure, n), "ns_per_query")


def compact_speedup_sentence(results):
    """The compact forest's speed-up over the forest per query, exponential
    lengths, random order, at 10^6 and 10^7; None without a pair."""
    parts = []
    for n in (MILLION, 10 * MILLION):
        forest = exponential_query(results, "random", FOREST, n)
        compact = exponential_query(results, "random", COMPACT, n)
        if forest and compact:
            parts.append(f"{ratio(forest / compact)}× at n = {power_of_ten(n)} "
                         f"({fmt(compact)} vs {fmt(forest)} ns)")
    if not parts:
        return None
    return (f"- `{COMPACT}` per query against `{FOREST}`, exponential lengths, random "
            "order: faster " + ", ".join(parts) + ".")


def families(results):
    """[(title, names)] of the structures measured outside the headline that
    count inspections, those the catalog gives one title together (the
    window lists with their density factors), in the catalog's order."""
    measured = {k[2] for k in results.queries}
    grouped = {}
    for name in present_structures(results, measured):
        if (name in HEADLINE or results.is_baseline(name)
                or not results.counts_inspections(name)):
            continue
        grouped.setdefault(results.catalog.title(name) or name, []).append(name)
    return list(grouped.items())


def ratio_sentences(results):
    """The claims of the summary, each computed from the query tables."""
    lines = []
    for s in headline_structures(results):
        parts = []
        to_best = ratio_range(results, s, ratio_to_best_baseline)
        if to_best:
            low, high, count, faster = to_best
            parts.append(f"its time per query is {span(low, high)} times the "
                         f"best baseline's at the same point (faster than every baseline "
                         f"in {faster} of {count} rows)")
        to_floor = ratio_range(results, s, ratio_to_floor)
        if to_floor:
            low, high, _count, _faster = to_floor
            parts.append(f"its time per reported interval is {span(low, high)} times "
                         "the floor's")
        inspected = inspection_range(results, [s])
        if inspected:
            parts.append(f"it counts {span(*inspected, show=two_digits)} inspections per "
                         "reported interval")
        if parts:
            lines.append(f"- `{s}`, over every workload, query order and n measured: "
                         + "; ".join(parts) + ".")
    for title, names in families(results):
        inspected = inspection_range(results, names)
        if inspected:
            quoted = ", ".join(f"`{s}`" for s in names)
            who = (f"The {title} ({quoted}) counts" if len(names) == 1 else
                   f"The {title}s ({quoted}) count")
            lines.append(f"- {who} {span(*inspected, show=two_digits)} inspections "
                         "per reported interval; inspections are each structure's own "
                         "count, not a common measure of work.")
    compact = compact_speedup_sentence(results)
    if compact:
        lines.append(compact)
    for (workload, structure, n), rows in speedups(results).items():
        last = rows[-1]
        single = next((f for t, f, _s in rows if t == 1), None)
        if single is None or last[0] == 1 or last[2] is None:
            continue
        lines.append(f"- Throughput, {workload}, `{structure}`, n = {power_of_ten(n)}: "
                     f"{fmt(single.median)} queries per second on one thread, "
                     f"{fmt(last[1].median)} on {last[0]} threads ({ratio(last[2])}×).")
    return lines


def summary_lines(results):
    """The headline table and the ratio sentences, for the report and the
    README."""
    lines = headline_table(results)
    if lines:
        lines = ["Random query order; medians of "
                 f"{results.repetitions} repetition{'s' if results.repetitions != 1 else ''}; "
                 "the best baseline is the fastest per query of "
                 "the baselines at that point.", ""] + lines + [""]
    lines += ratio_sentences(results)
    count = target_count(results)
    if count:
        lines.append(f"- Targets: {count} (see the Targets section of the report).")
    return lines + [""]


def target_count(results):
    """'M of N targets met', or None when no row bears on a target."""
    for line in target_lines(results):
        if line.endswith(" targets met."):
            return line[:-1]
    return None


def readme_block(results, machine):
    body = [README_BEGIN,
            f"Headline figures ({machine}), made by `tools/bench-report` from the "
            "tables of [docs/performance.md](docs/performance.md):", ""]
    body += summary_lines(results)
    return "\n".join(body).rstrip("\n") + "\n" + README_END + "\n"


def replace_block(text, block):
    """text with its README block replaced. Raises ValueError when the
    markers are missing or out of order."""
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        raise ValueError(f"the markers {README_BEGIN} … {README_END} are missing")
    return text[:begin] + block.rstrip("\n") + text[end + len(README_END):]


def query_tables(results):
    lines = [spread_note(results), ""]
    for workload in results.workloads():
        for order in results.orders(workload):
            keys = [k for k in results.queries if k[0] == workload and k[1] == order]
            lines += [f"### Queries: {workload}, {order} query order", "",
                      f"{describe(workload).capitalize()}.", "",
                      "| n | structure | results/query | inspections/query | "
                      "inspections/result | ns/query | ns/result | × floor per result | "
                      "× best baseline per query |",
                      "|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
            for key in sorted(keys, key=lambda k: (k[3], results.structure_order(k[2]))):
                figures = results.queries[key]
                own = results.counts_inspections(key[2])
                lines.append(
                    f"| {key[3]:,} | {key[2]} | {fmt(median(figures, 'reported'))} | "
                    f"{fmt(median(figures, 'inspections')) if own else '–'} | "
                    f"{fmt(inspections_per_result(figures)) if own else '–'} | "
                    f"{with_spread(figures['ns_per_query'])} | "
                    f"{with_spread(figures['ns_per_result'])} | "
                    f"{fmt(ratio_to_floor(results, key))} | "
                    f"{fmt(ratio_to_best_baseline(results, key))} |")
            lines.append("")
    return lines


def build_tables(results):
    lines = []
    for workload in results.workloads():
        sizes = sorted({n for (w, _s, n) in results.builds if w == workload})
        if not sizes:
            continue
        names = present_structures(results, {s for (w, s, _n) in results.builds
                                             if w == workload})
        lines += [f"### Construction: {workload}", "",
                  f"{describe(workload).capitalize()}. ns per (n + range) "
                  "(spread in brackets), and MiB held (array storage plus the pool "
                  "blocks the build takes).", "",
                  "| structure | " + " | ".join(f"n = {n:,}" for n in sizes) + " |",
                  "|---|" + "---:|" * len(sizes)]
        for s in names:
            cells = []
            for n in sizes:
                b = results.builds.get((workload, s, n))
                cells.append("–" if b is None else
                             f"{with_spread(b['ns_per_n_plus_range'])} ns, "
                             f"{fmt(median(b, 'bytes') / 2**20)} MiB")
            lines.append(f"| {s} | " + " | ".join(cells) + " |")
        lines.append("")
    return lines


def throughput_table(results):
    table = speedups(results)
    excluded = [f"- {item}" for item in throughput_exclusions(results)]
    if excluded:
        excluded = ["Left out of this table:", ""] + excluded + [""]
    if not table:
        return ["No throughput benchmark in this run.", ""] + excluded
    lines = excluded + ["Queries per second over all threads (spread in brackets), and the "
             "speed-up: the median with T threads over the median with one.", "",
             "| workload | structure | n | threads | queries per second | speed-up |",
             "|---|---|---:|---:|---:|---:|"]
    for (workload, structure, n), rows in table.items():
        for threads, figure, speedup in rows:
            lines.append(f"| {workload} | {structure} | {n:,} | {threads} | "
                         f"{with_spread(figure)} | {fmt(speedup)} |")
    return lines + [""]


def throughput_exclusions(results):
    """'names: reason' for the structures absent from the throughput table,
    those with the same reason together: every structure of the project the
    catalog gives a reason for (whatever this run measured of it), then the
    others measured elsewhere in the run."""
    measured = {k[1] for k in results.throughput}
    serial = {s for s in results.catalog.own if results.throughput_exclusion(s)}
    others = ({k[2] for k in results.queries} | {k[1] for k in results.builds}
              | serial) - measured
    grouped = {}
    for s in present_structures(results, others):
        grouped.setdefault(throughput_absence(results, s), []).append(s)
    return [f"{', '.join(names)}: {reason}" for reason, names in grouped.items()]


def throughput_absence(results, s):
    """Why a structure has no throughput row: the catalog's reason why threads
    may not share it; a scan, which the suite leaves out; a name the catalog
    lacks (the floor); else the run did not measure it."""
    reason = results.throughput_exclusion(s)
    if reason:
        return reason
    entry = results.catalog.get(s)
    if entry is None:
        return "not part of the suite's throughput benchmark"
    if entry.scans_everything:
        return "its queries scan every interval; the suite measures no scan's throughput"
    return "not measured in this run"


def left_out_lines(results, suite_lines):
    """The report's list of everything left out, with the reasons."""
    lines = []
    if suite_lines is None:
        lines.append("- The suite's own list was not recorded with this JSON.")
    elif not suite_lines:
        lines.append("- The suite left out no combination.")
    else:
        lines += [f"- {item}" for item in suite_lines]
    lines += [f"- throughput table: {item}" for item in throughput_exclusions(results)]
    return lines + [""]


def verdict(met):
    return f"**{'met' if met else 'missed'}**"


def against(ratio, bound):
    """A ratio with two decimals, or more where two would round it onto the
    target's bound and hide on which side it lies."""
    for digits in range(2, 10):
        text = f"{ratio:.{digits}f}"
        if ratio == bound or float(text) != bound:
            return text
    return text


def general_targets(results, s):
    """[(met, lines)] of the general targets for structure s."""
    checks = []
    slower = []
    for key in sorted(results.queries, key=lambda k: (k[0], k[1], k[3])):
        workload, order, name, n = key
        if name != s:
            continue
        mine = median(results.queries[key], "ns_per_query")
        best = best_baseline(results, workload, order, n)
        if best and mine is not None and best[1] <= mine:
            slower.append(f"{workload}/{order}/n={n:,}: {best[0]} {fmt(best[1])} ns vs "
                          f"{s} {fmt(mine)} ns per query")
    if slower:
        checks.append((False, [f"- `{s}` faster per query than every baseline: **missed** "
                               f"in {len(slower)} cases:"]
                       + [f"  - {item}" for item in slower]))
    else:
        checks.append((True, [f"- `{s}` faster per query than every baseline: **met** "
                              "everywhere measured."]))
    for order in results.orders("exponential"):
        key = ("exponential", order, s, MILLION)
        value = ratio_to_floor(results, key)
        if value is None:
            continue
        ok = value <= 5
        checks.append((ok, [
            f"- `{s}`, exponential, n = 10^6, {order} order: "
            f"{fmt(median(results.queries[key], 'ns_per_result'))} ns per reported "
            f"interval, {fmt(value)}× the floor (target ≤ 5×, {verdict(ok)})."]))
    for workload in results.workloads():
        small = median(results.builds.get((workload, s, 10000)), "ns_per_n_plus_range")
        large = median(results.builds.get((workload, s, MILLION)), "ns_per_n_plus_range")
        if small and large:
            growth = large / small
            ok = growth <= 2
            checks.append((ok, [
                f"- `{s}` construction, {workload}: {fmt(large)} ns per (n + range) at "
                f"10^6, {fmt(small)} ns at 10^4: {against(growth, 2)}× (target ≤ 2×, "
                f"{verdict(ok)})."]))
    return checks


def compact_query_targets(results):
    checks = []
    forest = exponential_query(results, "random", FOREST, MILLION)
    compact = exponential_query(results, "random", COMPACT, MILLION)
    if forest and compact:
        faster = forest / compact
        ok = faster >= 2.5
        checks.append((ok, [
            f"- `{COMPACT}`, exponential, random order, n = 10^6: {fmt(compact)} ns per "
            f"query, `{FOREST}` {fmt(forest)} ns: {against(faster, 2.5)}× faster (target "
            f"≥ 2.5×, {verdict(ok)})."]))
    for order in ("random", "ascending"):
        for n in (100000, MILLION, 10 * MILLION):
            compact = exponential_query(results, order, COMPACT, n)
            links = exponential_query(results, order, REFERENCE_BASELINE, n)
            if not compact or not links:
                continue
            times = compact / links
            ok = times <= 1.6
            checks.append((ok, [
                f"- `{COMPACT}`, exponential, {order} order, n = {power_of_ten(n)}: "
                f"{fmt(compact)} ns per query, `{REFERENCE_BASELINE}` {fmt(links)} ns: "
                f"{against(times, 1.6)}× (target ≤ 1.6×, {verdict(ok)})."]))
    return checks


def compact_build_targets(results):
    checks = []
    builds = {n: median(f, "ns_per_n_plus_range") for (w, s, n), f in results.builds.items()
              if w == "exponential" and s == COMPACT}
    middle = builds.get(MILLION)
    if middle:
        ok = middle <= 20
        checks.append((ok, [
            f"- `{COMPACT}` construction, exponential, n = 10^6: {fmt(middle)} ns per "
            f"(n + range) (target ≤ 20 ns, {verdict(ok)})."]))
        for n in sorted(builds):
            if n == MILLION or not 10000 <= n <= 10 * MILLION or builds[n] is None:
                continue
            times = builds[n] / middle
            ok = times <= 2
            checks.append((ok, [
                f"- `{COMPACT}` construction, exponential, n = {power_of_ten(n)}: "
                f"{fmt(builds[n])} ns per (n + range), {against(times, 2)}× the 10^6 figure "
                f"(target ≤ 2×, {verdict(ok)})."]))
    held = bytes_per_interval(results, COMPACT, MILLION)
    if held is not None:
        ok = held <= 32
        checks.append((ok, [
            f"- `{COMPACT}` memory, exponential, n = 10^6: {fmt(held)} bytes held per "
            f"interval (target ≤ 32, {verdict(ok)})."]))
    return checks


def eight_threads(results, structure):
    """(queries per second on 8 threads, on one, speed-up) at 10^6, or None."""
    rows = speedups(results).get(("exponential", structure, MILLION), [])
    single = next((f.median for t, f, _s in rows if t == 1 and f is not None), None)
    for threads, figure, speedup in rows:
        if threads == 8 and speedup is not None:
            return figure.median, single, speedup
    return None


def compact_throughput_targets(results):
    mine = eight_threads(results, COMPACT)
    if mine is None:
        return []
    links = eight_threads(results, REFERENCE_BASELINE)
    beside = "" if links is None else (f"; `{REFERENCE_BASELINE}`: {fmt(links[0])} on 8 "
                                       f"threads, {links[2]:.2f}× its one thread")
    ok = mine[2] >= 5
    return [(ok, [
        f"- `{COMPACT}` throughput, exponential, n = 10^6: {fmt(mine[0])} queries per "
        f"second on 8 threads, {fmt(mine[1])} on one: {against(mine[2], 5)}× (target ≥ 5×, "
        f"{verdict(ok)}){beside}."])]


def index_targets(results):
    """The index against the compact forest's own query and build: its query
    within 1.1 times at 10^6 and 10^7 in random order; its build at 10^6 at
    most half; and the interface's queries (the suite asks the index through
    it) within 1.2 times at 10^6 in every query order measured."""
    checks = []

    def query_check(order, n, bound, what):
        mine = exponential_query(results, order, INDEX, n)
        compact = exponential_query(results, order, COMPACT, n)
        if not mine or not compact:
            return
        times = mine / compact
        ok = times <= bound
        checks.append((ok, [
            f"- {what}, exponential, {order} order, n = {power_of_ten(n)}: {fmt(mine)} ns "
            f"per query, `{COMPACT}` {fmt(compact)} ns: {against(times, bound)}× (target "
            f"≤ {bound}×, {verdict(ok)})."]))

    for n in (MILLION, 10 * MILLION):
        query_check("random", n, 1.1, f"`{INDEX}`")
    mine = median(results.builds.get(("exponential", INDEX, MILLION)), "ns_per_n_plus_range")
    compact = median(results.builds.get(("exponential", COMPACT, MILLION)),
                     "ns_per_n_plus_range")
    if mine and compact:
        times = mine / compact
        ok = times <= 0.5
        checks.append((ok, [
            f"- `{INDEX}` construction, exponential, n = 10^6: {fmt(mine)} ns per "
            f"(n + range), `{COMPACT}` {fmt(compact)} ns: {against(times, 0.5)}× (target "
            f"≤ 0.5×, {verdict(ok)})."]))
    for order in results.orders("exponential"):
        query_check(order, MILLION, 1.2, f"The API's queries (`{INDEX}`)")
    return checks


def target_lines(results):
    checks = []
    for s in headline_structures(results):
        if s in GENERAL_TARGETS:
            checks += general_targets(results, s)
    checks += compact_query_targets(results)
    checks += compact_build_targets(results)
    checks += compact_throughput_targets(results)
    checks += index_targets(results)
    lines = ["## Targets", ""]
    if not checks:
        lines.append("- No row of this run bears on a target.")
    else:
        met = sum(1 for ok, _lines in checks if ok)
        lines += [f"{met} of {len(checks)} targets met.", ""]
        for _ok, text in checks:
            lines += text
    return lines + [""]
