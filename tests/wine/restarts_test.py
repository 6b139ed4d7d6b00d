#!/usr/bin/python3
"""The runs of a drawing program that stops partway (winerun.run_with_restarts, used by the
turning and shaping measurements): which points each new run is given, which are recorded as
"failed", when the measurement gives up and with what message, which stops under Wine are
Wine's (no reason given) and followed by a run from the same character; and a program that runs
past its time (winerun.run_or_time_out)."""

import contextlib
import io
import sys
import unittest

import winerun


class FakeTool:
    """Gives a result per point in order; `stops` maps a point to the status of a run that dies
    when it reaches it (before its result), once, saying "died" on stderr; `silent` maps a point
    to the statuses of the runs that die there without a word, one per run. `status` is the
    status of a run that gives every result, `statuses` those of the first such runs."""

    def __init__(self, stops=None, status=0, silent=None, statuses=()):
        self.stops, self.status, self.calls = dict(stops or {}), status, []
        self.silent = {c: list(s) for c, s in (silent or {}).items()}
        self.statuses = list(statuses)

    def __call__(self, todo):
        self.calls.append(list(todo))
        results = {}
        for c in todo:
            if self.silent.get(c):
                return self.silent[c].pop(0), results, b""
            if c in self.stops:
                return self.stops.pop(c), results, b"died\n"
            results[c] = f"r{c}"
        if self.statuses:
            return self.statuses.pop(0), results, b""
        return self.status, results, b"ended\n"


def ended(status, err):
    return f"ended {status}: {err.decode()}"


def stopped(left):
    return f"stopped; left {left}"


class RestartTest(unittest.TestCase):
    POINTS = [1, 2, 3, 4, 5]

    def test_table(self):
        # (what, the stops, restarts allowed, the runs' points, the points recorded as failed)
        cases = [
            ("one run gives every result", {}, 2, [[1, 2, 3, 4, 5]], []),
            ("a stop in the middle", {3: 3}, 2, [[1, 2, 3, 4, 5], [4, 5]], [3]),
            ("a stop at the first point", {1: 3}, 2, [[1, 2, 3, 4, 5], [2, 3, 4, 5]], [1]),
            ("a stop at the last point ends the runs", {5: 3}, 2, [[1, 2, 3, 4, 5]], [5]),
            ("two stops", {2: 3, 4: 124}, 2, [[1, 2, 3, 4, 5], [3, 4, 5], [5]], [2, 4]),
            ("as many stops as restarts allowed and the last point", {2: 3, 5: 3}, 1,
             [[1, 2, 3, 4, 5], [3, 4, 5]], [2, 5]),
        ]
        for what, stops, restarts, runs, failed in cases:
            with self.subTest(what):
                tool = FakeTool(stops)
                restarted = []
                found = winerun.run_with_restarts(tool, self.POINTS, restarts, ended, stopped,
                                                  lambda c, s: restarted.append((c, s)))
                self.assertEqual(tool.calls, runs)
                self.assertEqual(sorted(found), self.POINTS)
                self.assertEqual(sorted(c for c, r in found.items() if r == "failed"), failed)
                self.assertTrue(all(found[c] == f"r{c}" for c in self.POINTS if c not in failed))
                self.assertEqual([c for c, _ in restarted], failed)
                self.assertEqual([s for _, s in restarted], [stops[c] for c in failed])

    def test_gives_up_after_the_restarts(self):
        tool = FakeTool({1: 3, 2: 3, 3: 3})
        with self.assertRaises(winerun.Failed) as raised:
            winerun.run_with_restarts(tool, self.POINTS, 2, ended, stopped)
        self.assertEqual(str(raised.exception), "stopped; left [4, 5]")
        self.assertEqual(tool.calls, [[1, 2, 3, 4, 5], [2, 3, 4, 5], [3, 4, 5]])

    def test_every_result_but_a_failed_status(self):
        tool = FakeTool(status=1)
        with self.assertRaises(winerun.Failed) as raised:
            winerun.run_with_restarts(tool, self.POINTS, 2, ended, stopped)
        self.assertEqual(str(raised.exception), "ended 1: ended\n")
        self.assertEqual(len(tool.calls), 1)

    def test_nothing_to_draw(self):
        tool = FakeTool()
        self.assertEqual(winerun.run_with_restarts(tool, [], 2, ended, stopped), {})
        self.assertEqual(tool.calls, [])


class UnexplainedStopTest(unittest.TestCase):
    """Under Wine (`explained` given), a run that stops with a status other than 0 and nothing
    on stderr is followed by one from the same character, which is not recorded as failed, at
    most twice; a timed-out run, a run that says why, and the stand-in's runs are restarted after
    the character as before."""

    POINTS = [1, 2, 3, 4, 5]

    def measure(self, tool, explained=winerun.said_why, restarts=2):
        with contextlib.redirect_stdout(io.StringIO()) as printed:
            found = winerun.run_with_restarts(tool, self.POINTS, restarts, ended, stopped,
                                              explained=explained)
        return found, printed.getvalue()

    def failed(self, found):
        return sorted(c for c, r in found.items() if r == "failed")

    def test_table(self):
        # (what, tool, explained, the runs' points, the points recorded as failed, notes)
        cases = [
            ("a silent stop at the start", FakeTool(silent={1: [1]}), winerun.said_why,
             [[1, 2, 3, 4, 5], [1, 2, 3, 4, 5]], [], 1),
            ("a silent stop in the middle, twice", FakeTool(silent={3: [1, 1]}),
             winerun.said_why, [[1, 2, 3, 4, 5], [3, 4, 5], [3, 4, 5]], [], 2),
            ("a third silent stop is a stop", FakeTool(silent={3: [1, 1, 1]}), winerun.said_why,
             [[1, 2, 3, 4, 5], [3, 4, 5], [3, 4, 5], [4, 5]], [3], 2),
            ("silent stops share the two runs again", FakeTool(silent={2: [1], 4: [5, 1]}),
             winerun.said_why, [[1, 2, 3, 4, 5], [2, 3, 4, 5], [4, 5], [5]], [4], 2),
            ("every result, then a silent status", FakeTool(statuses=[1]), winerun.said_why,
             [[1, 2, 3, 4, 5], [1, 2, 3, 4, 5]], [], 1),
            ("a timed-out run is a stop", FakeTool(silent={3: [winerun.TIMED_OUT]}),
             winerun.said_why, [[1, 2, 3, 4, 5], [4, 5]], [3], 0),
            ("a stop that says why is a stop", FakeTool({3: 1}), winerun.said_why,
             [[1, 2, 3, 4, 5], [4, 5]], [3], 0),
            ("on the stand-in a silent stop is a stop", FakeTool(silent={3: [1]}), None,
             [[1, 2, 3, 4, 5], [4, 5]], [3], 0),
        ]
        for what, tool, explained, runs, failed, notes in cases:
            with self.subTest(what):
                found, printed = self.measure(tool, explained)
                self.assertEqual(tool.calls, runs)
                self.assertEqual(sorted(found), self.POINTS)
                self.assertEqual(self.failed(found), failed)
                self.assertTrue(all(found[c] == f"r{c}" for c in self.POINTS if c not in failed))
                self.assertEqual(printed.count("without giving a reason"), notes)

    def test_runs_again_do_not_use_up_the_restarts(self):
        tool = FakeTool({2: 3}, silent={4: [1, 1]})
        found, _ = self.measure(tool, restarts=1)
        self.assertEqual(self.failed(found), [2])
        self.assertEqual(tool.calls, [[1, 2, 3, 4, 5], [3, 4, 5], [4, 5], [4, 5]])

    def test_every_result_and_silent_statuses_to_the_end(self):
        tool = FakeTool(statuses=[1, 1, 1])
        with self.assertRaises(winerun.Failed) as raised:
            self.measure(tool)
        self.assertEqual(str(raised.exception), "ended 1: ")
        self.assertEqual(len(tool.calls), 3)


class TimeOutTest(unittest.TestCase):
    def test_status_and_output(self):
        script = "import sys, time; print('part', flush=True); sys.stderr.write('e'); " \
                 "sys.stderr.flush(); time.sleep(float(sys.argv[1])); sys.exit(7)"
        self.assertEqual(winerun.run_or_time_out([sys.executable, "-c", script, "0"], None,
                                                 None, 30), (7, b"part\n", b"e"))
        status, out, err = winerun.run_or_time_out([sys.executable, "-c", script, "30"], None,
                                                   None, 1)
        self.assertEqual((status, out, err), (124, b"part\n", b"e"))


if __name__ == "__main__":
    unittest.main()
