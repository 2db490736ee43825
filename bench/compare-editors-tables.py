"""Prints bench_compare_editors' medians as tables, with Quillet's ratios to FeatherPad's.

  compare-editors-tables.py results.json [exit status of bench_compare_editors]

Every run of a case is a benchmark of its own ("LongLine/Quillet/MB:4/run:2"); a case shows the
median of its runs that went through. A case that failed in every run shows "failed" in its
cells, one that failed in some runs says how many beside the editor's name, and which runs failed
and why follows the tables. A file cut off by a run that ended early gives the cases it holds.
"""
import json
import re
import statistics
import sys

# QuilletReference: another build of Quillet, run when QUILLET_BENCH_REFERENCE names it.
QUILLETS = ["Quillet", "QuilletReference"]
EDITORS = QUILLETS + ["FeatherPad", "Mousepad"]
FAILED = "failed"
# Of a case some of whose runs failed: (failed runs, runs).
SOME_FAILED = "some_failed"
RUN = re.compile(r"/run:(\d+)$")
# What a run reports beside its counters.
NOT_COUNTERS = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "family_index",
                "per_family_instance_index", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "error_occurred", "error_message", "label"}


def case(run):
    """The case and the number of the run: "Launch/Quillet/tabs:20/locked:1/run:2/iterations:1/manual_time"
    is run 2 of "Launch/Quillet/tabs:20/locked:1"; a file from before runs were numbered gives None."""
    name = run["run_name"].split("/iterations:")[0]
    number = RUN.search(name)
    if number is None:
        return name, None
    return name[:number.start()], int(number.group(1))


def read_runs(path):
    """The runs in the file, and whether it was whole: of a file cut off, the runs written in full."""
    with open(path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    try:
        return json.loads(text)["benchmarks"], True
    except (ValueError, KeyError):
        pass
    runs = []
    start = text.find('"benchmarks"')
    start = text.find("[", start) + 1 if start >= 0 else 0
    decoder = json.JSONDecoder()
    while start > 0:
        start = text.find("{", start)
        if start < 0:
            break
        try:
            run, start = decoder.raw_decode(text, start)
        except ValueError:
            break
        if isinstance(run, dict) and "run_name" in run:
            runs.append(run)
    return runs, False


def median_of(runs):
    """Every counter's median over the runs, as Google Benchmark's median aggregate has it."""
    median = {}
    for counter in {key for run in runs for key in run if key not in NOT_COUNTERS}:
        values = [run[counter] for run in runs if isinstance(run.get(counter), (int, float))]
        if values:
            median[counter] = statistics.median(values)
    return median


def medians(runs):
    """The median of every case; a case with no run that went through maps to its errors, which
    are (run number or None, reason) for every failed run."""
    errors = {}
    went_through = {}
    numbers = {}
    for run in runs:
        name, number = case(run)
        if run.get("run_type", "iteration") != "iteration":
            continue
        if number is not None:
            numbers[name] = max(numbers.get(name, 0), number)
        if run.get("error_occurred"):
            errors.setdefault(name, []).append((number, run.get("error_message", "no reason given")))
        else:
            went_through.setdefault(name, []).append(run)
    found = {name: median_of(through) for name, through in went_through.items()}
    # A file of aggregates (runs repeated by Google Benchmark) has the medians already.
    for run in runs:
        if run.get("aggregate_name") == "median" and not run.get("error_occurred"):
            found[case(run)[0]] = run
    for name, failures in errors.items():
        if name in found:
            total = numbers.get(name) or found[name].get("repetitions") or len(failures)
            found[name][SOME_FAILED] = (len(failures), total)
        else:
            found[name] = {FAILED: failures}
    return found, errors


def named(name, run):
    """The editor's name in a row, with how many of the case's runs failed when some did."""
    if run is None or SOME_FAILED not in run:
        return name
    failed, total = run[SOME_FAILED]
    return f"{name} ({failed} of {total} runs failed)"


def cell(run, counter, digits=0):
    if run is None:
        return "–"
    if FAILED in run:
        return FAILED
    if counter not in run:
        return "–"
    return f"{run[counter]:.{digits}f}"


def ratio(run, other, counter):
    if run is None or other is None or FAILED in run or FAILED in other or not other.get(counter) \
            or counter not in run:
        return "–"
    return f"{run[counter] / other[counter]:.2f}x"


def launch_tables(runs):
    print("Launch until the window shows the text and a typed letter (ms: mapped / painted / text shown / "
          "letter shown), CPU of all threads until quiet (ms), memory a second after quiet (MB, and at "
          "quiet) and quit (ms); medians")
    print()
    print("| tabs of 100 KB | editor | mapped | painted | text shown | taking typing | vs FeatherPad | "
          "CPU until quiet | vs FeatherPad | MB | MB at quiet | quit ms |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for tabs in (1, 20, 100):
        featherpad = runs.get(f"Launch/FeatherPad/tabs:{tabs}")
        rows = []
        for editor in QUILLETS:
            for kind, label in (("Launch", ""), ("Relaunch", ", relaunched")):
                for locked in (1, 0):
                    run = runs.get(f"{kind}/{editor}/tabs:{tabs}/locked:{locked}")
                    if run is not None:
                        rows.append((f"{editor}, {'locked' if locked else 'unlocked'}{label}", run))
        rows += [("FeatherPad", featherpad), ("Mousepad", runs.get(f"Launch/Mousepad/tabs:{tabs}"))]
        for name, run in rows:
            print(f"| {tabs} | {named(name, run)} | {cell(run, 'mapped_ms')} | {cell(run, 'painted_ms')} | "
                  f"{cell(run, 'text_ms')} | {cell(run, 'typing_ms')} | {ratio(run, featherpad, 'typing_ms')} | "
                  f"{cell(run, 'cpu_until_quiet_ms')} | {ratio(run, featherpad, 'cpu_until_quiet_ms')} | "
                  f"{cell(run, 'settled_MB')} | {cell(run, 'quiet_MB')} | {cell(run, 'quit_ms')} |")
    print()
    for editor in QUILLETS:
        for tabs in (20, 100):
            locked = runs.get(f"Launch/{editor}/tabs:{tabs}/locked:1")
            unlocked = runs.get(f"Launch/{editor}/tabs:{tabs}/locked:0")
            again = runs.get(f"Relaunch/{editor}/tabs:{tabs}/locked:0")
            if locked is None and unlocked is None:
                continue
            print(f"{editor}, {tabs} unlocked tabs: CPU until quiet {ratio(unlocked, locked, 'cpu_until_quiet_ms')} "
                  f"the locked launch's at the first launch, {ratio(again, locked, 'cpu_until_quiet_ms')} "
                  f"when launched again.")
    print()


def typing_tables(runs):
    print("A large text: launch until it shows (ms) and the CPU used until quiet (ms); then 200 characters "
          "typed at the top (Quillet also in the middle) until the editor is quiet again (wall ms, CPU ms), "
          "and the CPU with the work put off until typing paused (until 1.5 s nearly without CPU); memory "
          "a second later; medians")
    print()
    print("| text | editor | text shown | opening CPU | vs FeatherPad | typing wall ms | vs FeatherPad | "
          "typing CPU ms | vs FeatherPad | with deferred work | vs FeatherPad | MB | MB per MB of text | quit ms |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for megabytes in (1, 10, 50):
        featherpad = runs.get(f"Type200/FeatherPad/MB:{megabytes}")
        for editor in EDITORS:
            for where in ("", "Middle"):
                run = runs.get(f"Type200{where}/{editor}/MB:{megabytes}")
                if run is None and (where or editor == "QuilletReference"):
                    continue
                name = f"{editor}, middle" if where else editor
                print(f"| {megabytes} MB | {named(name, run)} | {cell(run, 'text_ms')} | {cell(run, 'open_cpu_ms')} | "
                      f"{ratio(run, featherpad, 'open_cpu_ms')} | {cell(run, 'typed_wall_ms')} | "
                      f"{ratio(run, featherpad, 'typed_wall_ms')} | {cell(run, 'typed_cpu_ms')} | "
                      f"{ratio(run, featherpad, 'typed_cpu_ms')} | {cell(run, 'typed_cpu_deferred_ms')} | "
                      f"{ratio(run, featherpad, 'typed_cpu_deferred_ms')} | {cell(run, 'settled_MB')} | "
                      f"{cell(run, 'MB_per_text_MB', 1)} | {cell(run, 'quit_ms')} |")
    for editor in QUILLETS:
        for megabytes in (1, 10, 50):
            start = runs.get(f"Type200/{editor}/MB:{megabytes}")
            middle = runs.get(f"Type200Middle/{editor}/MB:{megabytes}")
            if start and middle:
                print(f"\n{editor}, {megabytes} MB: typing in the middle takes "
                      f"{ratio(middle, start, 'typed_wall_ms')} the wall time of typing at the top "
                      f"({ratio(middle, start, 'typed_cpu_ms')} the CPU time).")
    print()


def long_line_tables(runs):
    print("A text file of 4 MB on one line: CPU used from launch until quiet (ms), then a letter typed at "
          "the end of the line until it shows (ms), memory a second later; medians")
    print()
    print("| editor | opening CPU ms | vs FeatherPad | key at the end ms | MB |")
    print("|---|---|---|---|---|")
    featherpad = runs.get("LongLine/FeatherPad/MB:4")
    for editor in EDITORS:
        run = runs.get(f"LongLine/{editor}/MB:4")
        if run is None and editor == "QuilletReference":
            continue
        print(f"| {named(editor, run)} | {cell(run, 'open_cpu_ms')} | {ratio(run, featherpad, 'open_cpu_ms')} | "
              f"{cell(run, 'key_at_end_ms', 1)} | {cell(run, 'settled_MB')} |")
    print()


def which(numbers, total):
    """ "run 2 of 5", "runs 1, 4 of 5"; nothing for runs from before they were numbered."""
    numbers = sorted(number for number in numbers if number is not None)
    if not numbers:
        return ""
    listed = ", ".join(str(number) for number in numbers)
    return f": {'runs' if len(numbers) > 1 else 'run'} {listed} of {total}"


def failures(errors, runs):
    if not errors:
        return
    print("Runs that failed:")
    for name, failed in sorted(errors.items()):
        total = max((case(run)[1] or 0 for run in runs if case(run)[0] == name), default=0)
        reasons = {}
        for number, message in failed:
            reasons.setdefault(message, []).append(number)
        for message, numbers in sorted(reasons.items()):
            print(f"- {name}: {message} ({len(numbers)}x{which(numbers, total)})")


def main():
    runs, whole = read_runs(sys.argv[1])
    status = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    found, errors = medians(runs)
    launch_tables(found)
    typing_tables(found)
    long_line_tables(found)
    failures(errors, runs)
    if status != 0 or not whole:
        print()
        print(f"bench_compare_editors ended with status {status} before the run was over: the cases "
              "it had not finished are missing from the tables.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
