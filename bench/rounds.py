"""The timing loop of the whole-run benchmarks (whole_run.py, font_growth.py): rounds of runs of
the check's programs, each run in a fresh working directory and required to end with status 0
and leave the four files."""

import shutil

FILES = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"}


def run_rounds(rounds, plan, timed_run, samples):
    """Runs rounds + 1 rounds; round 0 warms up and is not counted. plan(round number) gives the
    round's runs in order, each (key, what, working directory, command, environment);
    timed_run(command, cwd, env) -> (status, figure, ...). The figures of each counted run that
    succeeded are appended to samples[key]; a run that failed is printed with `what`. The working
    directory is made before the run and removed after it. Returns the number of failed runs."""
    failures = 0
    for round_number in range(rounds + 1):
        for key, what, cwd, command, env in plan(round_number):
            cwd.mkdir(parents=True)
            status, *figures = timed_run(command, cwd, env)
            files = {p.name for p in cwd.iterdir()}
            if status != 0 or files != FILES:
                print(f"FAIL: {what} run {round_number} ended with status {status} and files "
                      f"{sorted(files)}", flush=True)
                failures += 1
            elif round_number > 0:
                samples[key].append(tuple(figures))
            shutil.rmtree(cwd)
    return failures
