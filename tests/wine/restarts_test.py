#!/usr/bin/python3
"""The runs of a drawing program that stops partway (winerun.run_with_restarts, used by the
turning and shaping measurements): which points each new run is given, which are recorded as
"failed", when the measurement gives up and with what message; and a program that runs past its
time (winerun.run_or_time_out)."""

import sys
import unittest

import winerun


class FakeTool:
    """Gives a result per point in order; `stops` maps a point to the status of a run that dies
    when it reaches it (before its result), once. `status` is the status of a run that gives
    every result."""

    def __init__(self, stops=None, status=0):
        self.stops, self.status, self.calls = dict(stops or {}), status, []

    def __call__(self, todo):
        self.calls.append(list(todo))
        results = {}
        for c in todo:
            if c in self.stops:
                return self.stops.pop(c), results, b"died\n"
            results[c] = f"r{c}"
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
