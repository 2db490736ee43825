"""bench/compare-editors.sh, run on Quillet alone through a stand-in that fails one of its runs:
the run ends with its tables, the case shows the median of the runs that went through and says
how many failed, and which run failed and why is named under the tables. A run fails where the
editor ends before its window shows, and also where it ends after its typed letter showed,
before the run asks it to quit (its memory and quit time are then nothing to count).

  compare-editors-failed-runs.py <build folder> <quillet executable> <stand-in editor> <time factor>

Needs xvfb-run, metacity and dbus-run-session; exits 77 (skipped) without them.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
RUNS = 3
CASE = "Launch/Quillet/tabs:1/locked:1"
HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "bench", "compare-editors.sh")

# (what happens, the call of the stand-in that fails, whether the display is chosen, what that
# call does instead of running Quillet, and the reason the tables give for it). {editor} is an
# editor that ends on its own after its typed letter, busy until then for {busy} ms.
CASES = [
    ("the first run fails", 1, False, "exit 3", "no window: it ended with status 3"),
    ("a later run fails", RUNS, True, "exit 3", "no window: it ended with status 3"),
    ("a run ends after its letter showed", 2, False, "exec '{editor}' --after-letter kill {busy}",
     "it ended on signal 9 after its letter showed"),
]
# How long the editor that ends after its letter stays busy first, before the time factor:
# time enough for the run to see the letter.
BUSY_MS = 3000


def free_display():
    """A display number no X server uses, away from the :99 upwards that xvfb-run -a takes."""
    for number in range(300 + os.getpid() % 500, 900):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return f":{number}"
    return None


def write_program(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(path, 0o700)


def run_case(build, quillet, failing_call, choose_display, failing, reason_given):
    """The problems seen in one run of the script, as sentences."""
    with tempfile.TemporaryDirectory() as folder:
        programs = os.path.join(folder, "bin")
        os.mkdir(programs)
        # Found on the PATH, so that the script installs nothing; the filter never runs them.
        for other in ("featherpad", "mousepad"):
            write_program(os.path.join(programs, other), "#!/bin/sh\nexit 1\n")
        calls = os.path.join(folder, "calls")
        stand_in = os.path.join(programs, "quillet-stand-in")
        # Fails as the case says on the failing call; is Quillet on the others.
        write_program(stand_in, f"""#!/bin/sh
echo "$DISPLAY" >> '{calls}'
[ "$(wc -l < '{calls}')" -eq {failing_call} ] && {failing}
exec '{quillet}' "$@"
""")
        environment = dict(os.environ)
        environment.pop("QUILLET_COMPARE_DISPLAY", None)
        environment.pop("QUILLET_BENCH_REFERENCE", None)
        environment.update({
            "PATH": programs + os.pathsep + environment.get("PATH", ""),
            "QUILLET_BENCH_EXECUTABLE": stand_in,
            "QUILLET_COMPARE_REPETITIONS": str(RUNS),
        })
        display = free_display() if choose_display else None
        command = ["sh", SCRIPT] + (["--display", display] if display else []) + \
                  [build, f"--benchmark_filter=^{re.escape(CASE)}/"]
        result = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, check=False)
        output = result.stdout
        problems = []
        if result.returncode != 0:
            problems.append(f"the script ended with status {result.returncode}")
        # The row of the case: the medians of the two runs that went through, and the failure.
        row = re.search(r"^\| 1 \| Quillet, locked \(1 of 3 runs failed\) \| (\d+) \| (\d+) \| (\d+) \| (\d+) \|",
                        output, re.MULTILINE)
        if not row:
            problems.append("no row of the case with its medians and its one failed run")
        reason = re.search(rf"^Runs that failed:\n- {re.escape(CASE)}: Quillet: {re.escape(reason_given)} "
                           rf"\(1x: run [1-{RUNS}] of {RUNS}\)$", output, re.MULTILINE)
        if not reason:
            problems.append("no line under the tables naming the failed run and why")
        displays = []
        if os.path.exists(calls):
            with open(calls, encoding="utf-8") as file:
                displays = file.read().split()
        if len(displays) != RUNS:
            problems.append(f"the stand-in ran {len(displays)} times, not {RUNS}")
        if display and set(displays) != {display}:
            problems.append(f"the editors ran on {sorted(set(displays))}, not on the chosen {display}")
        if problems:
            problems.append("the script's output:\n" + output)
        return problems


def main():
    build, quillet, editor, factor = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    missing = [tool for tool in ("xvfb-run", "metacity", "dbus-run-session") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        return SKIPPED
    failed = False
    for what, failing_call, choose_display, failing, reason_given in CASES:
        failing = failing.format(editor=editor, busy=BUSY_MS * factor)
        problems = run_case(build, quillet, failing_call, choose_display, failing, reason_given)
        print(f"{what}: {'ok' if not problems else 'FAILED'}")
        for problem in problems:
            print(f"  {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
