"""bench/compare-editors.sh, run on Quillet alone through a stand-in that fails one of its runs:
the run ends with its tables, the case shows the median of the runs that went through and says
how many failed, and which run failed and why is named under the tables.

  compare-editors-failed-runs.py <build folder> <quillet executable>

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

# (what happens, the call of the stand-in that fails, whether the display is chosen)
CASES = [
    ("the first run fails", 1, False),
    ("a later run fails", RUNS, True),
]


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


def run_case(build, quillet, failing_call, choose_display):
    """The problems seen in one run of the script, as sentences."""
    with tempfile.TemporaryDirectory() as folder:
        programs = os.path.join(folder, "bin")
        os.mkdir(programs)
        # Found on the PATH, so that the script installs nothing; the filter never runs them.
        for other in ("featherpad", "mousepad"):
            write_program(os.path.join(programs, other), "#!/bin/sh\nexit 1\n")
        calls = os.path.join(folder, "calls")
        stand_in = os.path.join(programs, "quillet-stand-in")
        # Ends at once, before any window, on the failing call; is Quillet on the others.
        write_program(stand_in, f"""#!/bin/sh
echo "$DISPLAY" >> '{calls}'
[ "$(wc -l < '{calls}')" -eq {failing_call} ] && exit 3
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
        reason = re.search(rf"^Runs that failed:\n- {re.escape(CASE)}: Quillet: no window: it ended with status 3 "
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
    build, quillet = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ("xvfb-run", "metacity", "dbus-run-session") if shutil.which(tool) is None]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        return SKIPPED
    failed = False
    for what, failing_call, choose_display in CASES:
        problems = run_case(build, quillet, failing_call, choose_display)
        print(f"{what}: {'ok' if not problems else 'FAILED'}")
        for problem in problems:
            print(f"  {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
