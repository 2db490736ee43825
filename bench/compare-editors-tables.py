"""Prints bench_compare_editors' medians as tables, with Quillet's ratio to FeatherPad's."""
import json
import sys

# QuilletReference: another build of Quillet, run when QUILLET_BENCH_REFERENCE names it.
EDITORS = ["Quillet", "QuilletReference", "FeatherPad", "Mousepad"]


def case(run):
    # "Launch/Quillet/tabs:20/locked:1/iterations:1/repeats:5/manual_time" -> the first part.
    return run["run_name"].split("/iterations:")[0]


def medians(path):
    with open(path) as file:
        report = json.load(file)
    found = {}
    # With one repetition there are no aggregates: the run itself is shown.
    for run in report["benchmarks"]:
        if run.get("run_type") == "iteration":
            found.setdefault(case(run), run)
    for run in report["benchmarks"]:
        if run.get("aggregate_name") == "median":
            found[case(run)] = run
    return found


def cell(run, counter, digits=0):
    if run is None or counter not in run:
        return "–"
    return f"{run[counter]:.{digits}f}"


def ratio(run, other, counter):
    if run is None or other is None or not other.get(counter):
        return "–"
    return f"{run[counter] / other[counter]:.2f}x"


def launch_tables(runs):
    print("Launch to a window that takes typing (ms: mapped / painted / typed letter shown), "
          "memory once idle and a second later (MB) and quit (ms); medians")
    print()
    print("| tabs of 100 KB | editor | mapped | painted | taking typing | vs FeatherPad | idle MB | 1 s later MB | quit ms |")
    print("|---|---|---|---|---|---|---|---|---|")
    for tabs in (1, 20, 100):
        featherpad = runs.get(f"Launch/FeatherPad/tabs:{tabs}")
        rows = [(f"Quillet, locked", runs.get(f"Launch/Quillet/tabs:{tabs}/locked:1")),
                (f"Quillet, unlocked", runs.get(f"Launch/Quillet/tabs:{tabs}/locked:0")),
                ("FeatherPad", featherpad),
                ("Mousepad", runs.get(f"Launch/Mousepad/tabs:{tabs}"))]
        for name, run in rows:
            print(f"| {tabs} | {name} | {cell(run, 'mapped_ms')} | {cell(run, 'painted_ms')} | "
                  f"{cell(run, 'typing_ms')} | {ratio(run, featherpad, 'typing_ms')} | "
                  f"{cell(run, 'idle_MB')} | {cell(run, 'settled_MB')} | {cell(run, 'quit_ms')} |")
    for locked in (1, 0):
        twenty = runs.get(f"Launch/Quillet/tabs:20/locked:{locked}")
        hundred = runs.get(f"Launch/Quillet/tabs:100/locked:{locked}")
        state = "locked" if locked else "unlocked"
        print(f"\nQuillet, {state}: 100 tabs take {ratio(hundred, twenty, 'typing_ms')} the time of 20.")
    print()


def typing_tables(runs):
    print("200 characters typed at the top (Quillet also in the middle) of a large text: until the "
          "editor is idle again (wall ms, CPU ms), memory once idle; medians")
    print()
    print("| text | editor | wall ms | vs FeatherPad | CPU ms | idle MB | MB per MB of text | quit ms |")
    print("|---|---|---|---|---|---|---|---|")
    for megabytes in (1, 10, 50):
        featherpad = runs.get(f"Type200/FeatherPad/MB:{megabytes}")
        for editor in EDITORS:
            for where in ("", "Middle"):
                run = runs.get(f"Type200{where}/{editor}/MB:{megabytes}")
                if run is None and (where or editor == "QuilletReference"):
                    continue
                name = f"{editor}, middle" if where else editor
                print(f"| {megabytes} MB | {name} | {cell(run, 'typed_wall_ms')} | "
                      f"{ratio(run, featherpad, 'typed_wall_ms')} | {cell(run, 'typed_cpu_ms')} | "
                      f"{cell(run, 'idle_MB')} | {cell(run, 'MB_per_text_MB', 1)} | {cell(run, 'quit_ms')} |")
    for editor in ("Quillet", "QuilletReference"):
        for megabytes in (1, 10, 50):
            start = runs.get(f"Type200/{editor}/MB:{megabytes}")
            middle = runs.get(f"Type200Middle/{editor}/MB:{megabytes}")
            if start and middle:
                print(f"\n{editor}, {megabytes} MB: typing in the middle takes "
                      f"{ratio(middle, start, 'typed_wall_ms')} the wall time of typing at the top "
                      f"({ratio(middle, start, 'typed_cpu_ms')} the CPU time).")
    print()


def long_line_tables(runs):
    print("A text file of 4 MB on one line: launch until a typed letter shows (ms), CPU used until "
          "idle (ms), then a letter typed at the end of the line until it shows (ms); medians")
    print()
    print("| editor | taking typing | opening CPU ms | vs FeatherPad | key at the end ms | idle MB |")
    print("|---|---|---|---|---|---|")
    featherpad = runs.get("LongLine/FeatherPad/MB:4")
    for editor in EDITORS:
        run = runs.get(f"LongLine/{editor}/MB:4")
        print(f"| {editor} | {cell(run, 'typing_ms')} | {cell(run, 'open_cpu_ms')} | "
              f"{ratio(run, featherpad, 'open_cpu_ms')} | {cell(run, 'key_at_end_ms', 1)} | "
              f"{cell(run, 'idle_MB')} |")
    print()


def main():
    runs = medians(sys.argv[1])
    launch_tables(runs)
    typing_tables(runs)
    long_line_tables(runs)


if __name__ == "__main__":
    main()
