#!/usr/bin/python3
"""The agreement rule of drawings.compare: an edge placed 1 pixel apart is tolerated, a stroke
moved by 2 pixels, missing or added is not, in whichever of the two drawings it lies."""

import unittest

import drawings

W, B, G = (255, 255, 255), (0, 0, 0), (128, 128, 128)


def picture(columns, width=12, height=8, ink=B):
    """A vertical bar over the given columns, on white."""
    return [[ink if x in columns else W for x in range(width)] for _ in range(height)]


class CompareTest(unittest.TestCase):
    CASES = [
        # name, stand-in, other, interior mismatches expected (0: agrees)
        ("identical", picture({4, 5, 6}), picture({4, 5, 6}), False),
        ("edge 1 px apart", picture({4, 5, 6}), picture({5, 6, 7}), False),
        ("grey edge pixel", picture({4, 5, 6}), [[G if x == 3 else p for x, p in enumerate(r)]
                                                 for r in picture({4, 5, 6})], False),
        ("moved 2 px", picture({4, 5, 6}), picture({6, 7, 8}), True),
        ("stroke missing", picture({4, 5, 6}), picture(set()), True),
        ("stroke added", picture(set()), picture({4, 5, 6}), True),
        ("thin stroke added", picture(set()), picture({5}), True),
    ]

    def test_table(self):
        for name, a, b, differs in self.CASES:
            with self.subTest(name):
                for first, second in ((a, b), (b, a)):
                    self.assertEqual(drawings.compare(first, second).interior_mismatch > 0, differs)

    def test_shares(self):
        result = drawings.compare(picture({4, 5, 6}), picture({5, 6, 7}))
        self.assertEqual(result.pixels, 96)
        self.assertEqual(result.same_colour, 96 - 2 * 8)
        self.assertEqual(result.same_class, 96 - 2 * 8)


if __name__ == "__main__":
    unittest.main()
