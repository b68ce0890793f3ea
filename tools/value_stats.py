#!/usr/bin/env python3
"""Prints the README's table of what the values look like, measured from
casegen itself: each case of a parameter file (one case per bound) is run
alone with the same seed, so that each row stands on its own.

    value_stats.py CASEGEN [PARAMETERS [SEED]]

PARAMETERS defaults to examples/distribution.txt, SEED to 12345.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shown_bound(bound):
    if bound == 2**63 - 1:
        return "2^63 − 1"
    text = str(bound)
    if text.startswith("1") and set(text[1:]) == {"0"} and bound > 1000:
        return "10^%d" % (len(text) - 1)
    return text


def shown_share(share):
    return "%.1f%%" % (100 * share)


def shown_ratio(ratio):
    return "%.3f" % ratio if ratio >= 0.01 else "%.4f" % ratio


def main():
    binary = sys.argv[1]
    params = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        HERE, "examples", "distribution.txt")
    seed = sys.argv[3] if len(sys.argv) > 3 else "12345"
    with open(params) as f:
        numbers = [int(w) for w in f.read().split()]
    triples = [numbers[1 + 3 * i:4 + 3 * i] for i in range(numbers[0])]
    print("| largest value | mean / largest | median / largest | values in "
          "the lowest 1% | in the lowest 10% | largest drawn / largest |")
    print("| --- | --- | --- | --- | --- | --- |")
    for count, limit, bound in triples:
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run([binary, "--seed=" + seed, "-C", directory],
                           input=b"1\n%d %d %d\n" % (count, limit, bound),
                           check=True)
            with open(os.path.join(directory, ".1.in"), "rb") as f:
                values = sorted(map(int, f.read().split()[2:]))
        m = abs(bound)
        n = len(values)
        mean = sum(values) / n / m
        median = values[n // 2] / m
        low1 = sum(1 for v in values if v <= m / 100) / n
        low10 = sum(1 for v in values if v <= m / 10) / n
        print("| %s | %s | %s | %s | %s | %s |" % (
            shown_bound(bound), shown_ratio(mean), shown_ratio(median),
            shown_share(low1), shown_share(low10),
            shown_ratio(values[-1] / m)))


if __name__ == "__main__":
    main()
