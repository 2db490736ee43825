"""Prints bench_compare_editors' medians as tables, with Quillet's ratios to FeatherPad's.

A case that failed for an editor shows "failed" in its cells, and the reasons follow the tables.
"""
import json
import sys

# QuilletReference: another build of Quillet, run when QUILLET_BENCH_REFERENCE names it.
QUILLETS = ["Quillet", "QuilletReference"]
EDITORS = QUILLETS + ["FeatherPad", "Mousepad"]
FAILED = "failed"


def case(run):
    # "Launch/Quillet/tabs:20/locked:1/iterations:1/repeats:5/manual_time" -> the first part.
    return run["run_name"].split("/iterations:")[0]


def medians(path):
    """The median run of every case; a case with no run that went through maps to its errors."""
    with open(path) as file:
        report = json.load(file)
    found = {}
    errors = {}
    for run in report["benchmarks"]:
        if run.get("error_occurred"):
            errors.setdefault(case(run), []).append(run.get("error_message", "no reason given"))
    # With one repetition there are no aggregates: the run itself is shown.
    for run in report["benchmarks"]:
        if run.get("run_type") == "iteration" and not run.get("error_occurred"):
            found.setdefault(case(run), run)
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median" and not run.get("error_occurred"):
            found[case(run)] = run
    for name, messages in errors.items():
        found.setdefault(name, {FAILED: messages})
    return found, errors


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
            print(f"| {tabs} | {name} | {cell(run, 'mapped_ms')} | {cell(run, 'painted_ms')} | "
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
                print(f"| {megabytes} MB | {name} | {cell(run, 'text_ms')} | {cell(run, 'open_cpu_ms')} | "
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
        print(f"| {editor} | {cell(run, 'open_cpu_ms')} | {ratio(run, featherpad, 'open_cpu_ms')} | "
              f"{cell(run, 'key_at_end_ms', 1)} | {cell(run, 'settled_MB')} |")
    print()


def failures(errors):
    if not errors:
        return
    print("Runs that failed:")
    for name, messages in sorted(errors.items()):
        for message in sorted(set(messages)):
            print(f"- {name}: {message} ({messages.count(message)}x)")


def main():
    runs, errors = medians(sys.argv[1])
    launch_tables(runs)
    typing_tables(runs)
    long_line_tables(runs)
    failures(errors)


if __name__ == "__main__":
    main()
