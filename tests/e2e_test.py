#!/usr/bin/env python3
"""End-to-end tests: run the built casegen with a frozen clock and compare
the case files it writes byte for byte.

    e2e_test.py --binary PATH [--emulator CMD] [unittest options]

With --emulator (such as wine for casegen.exe) every run goes through it and
the header line is expected to end in CR LF.
"""

import argparse
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
EMULATOR = []
WINDOWS = False

# 2026-01-01 00:00:00 UTC: the seed of every frozen run.
FROZEN_AT = "2026-01-01 00:00:00"
FROZEN_SEED = 1767225600
MODULUS = 1000000007


def libfaketime():
    paths = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")) + sorted(
        glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not paths:
        raise RuntimeError("libfaketime not found: install the faketime package")
    return paths[0]


def clock_env(faketime=FROZEN_AT):
    """The environment of a run whose clock stands at `faketime` (with a
    leading @ it ticks on from there)."""
    env = dict(os.environ)
    env.update({
        "LD_PRELOAD": libfaketime(),
        "FAKETIME": faketime,
        "TZ": "UTC",
        # Without it wine sees its own files as changed at every start.
        "NO_FAKE_STAT": "1",
        "WINEDEBUG": "-all",
    })
    return env


def command():
    return EMULATOR + [BINARY]


def run(cwd, stream, faketime=FROZEN_AT, **kwargs):
    if isinstance(stream, str):
        stream = stream.encode()
    return subprocess.run(command(), input=stream, cwd=cwd,
                          capture_output=True, env=clock_env(faketime),
                          timeout=300, **kwargs)


def line_end():
    return b"\r\n" if WINDOWS else b"\n"


def reference_files(seed, triples):
    """The case files of a run, computed the obvious way: the runtime's
    rand, four draws and four remainders per value, and a window count."""
    state = seed & 0xFFFFFFFF

    def draw():
        nonlocal state
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        return (state >> 16) & 0x7FFF

    files = {}
    for number, (count, limit, bound) in enumerate(triples, 1):
        m = abs(bound)
        values = []
        for _ in range(max(count, 0)):
            t = draw() % m + 1
            for _ in range(3):
                t = t * draw() % m + 1
            values.append(t)
        answer = 0
        if limit >= 0:
            left = total = 0
            for right, value in enumerate(values, 1):
                total += value
                while total > limit:
                    total -= values[left]
                    left += 1
                answer = (answer + right - left) % MODULUS
        header = b"%d %d" % (count, limit) + line_end()
        files[".%d.in" % number] = header + b"".join(
            b"%d " % v for v in values)
        files[".%d.out" % number] = b"%d" % answer
    return files


def stream_of(triples):
    return "%d\n" % len(triples) + "".join(
        "%d %d %d\n" % t for t in triples)


def read_dir(path):
    files = {}
    for name in os.listdir(path):
        full = os.path.join(path, name)
        if os.path.isfile(full):
            with open(full, "rb") as f:
                files[name] = f.read()
        else:
            files[name] = None  # a directory or other non-file
    return files


class CaseDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="casegen-e2e-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def put(self, files):
        for name, data in files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def start(self, preexec_fn=None):
        """Starts casegen on a pipe, with the frozen clock; it is killed at
        the test's end if still running."""
        proc = subprocess.Popen(command(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.dir, env=clock_env(),
                                preexec_fn=preexec_fn)
        self.addCleanup(self.finish, proc)
        return proc

    def finish(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=60)
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            stream.close()

    def wait_until(self, condition, proc):
        """Waits for condition() while proc keeps running."""
        deadline = time.monotonic() + 120
        while not condition():
            self.assertIsNone(proc.poll(), "casegen ended early")
            self.assertLess(time.monotonic(), deadline, "timed out")
            time.sleep(0.0005)

    def assertClean(self, result, status=0):
        """The run ended with `status`, printed nothing to standard output,
        and wrote to standard error only when it failed."""
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, b"")
        if status == 0:
            self.assertEqual(result.stderr, b"")


class GoldenTest(CaseDirTest):
    def test_pinned_files_for_the_frozen_seed(self):
        # Checked by hand: seed 1767225600 draws 37 61 66 45 1 under bound
        # 100, and only the last fits a limit of 7.
        result = run(self.dir, "1\n5 7 100\n")
        self.assertClean(result)
        self.assertEqual(read_dir(self.dir), {
            ".1.in": b"5 7" + line_end() + b"37 61 66 45 1 ",
            ".1.out": b"1",
        })

    def test_streams_match_the_reference(self):
        streams = [
            [(5, 7, 100), (0, 5, 9), (-3, 4, 0), (12, -1, 1000),
             (10, 0, 50), (8, 3, 1), (20, 10**18, -2**63),
             (30, 2**63 - 1, 2**63 - 1), (25, 2**63 - 1, 1152815955785482241)],
            # Crosses the modulus with real values, in several cases.
            [(3000, 10**12, 10**9), (50000, 2**62, 32768), (4000, 5000, 1000)],
        ]
        for triples in streams:
            with self.subTest(triples=triples[:2]):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                result = run(self.dir, stream_of(triples))
                self.assertClean(result)
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, triples))

    def test_all_ones_past_the_modulus(self):
        result = run(self.dir, "1\n44721 9223372036854775807 1\n")
        self.assertClean(result)
        files = read_dir(self.dir)
        self.assertEqual(files[".1.in"], b"44721 9223372036854775807" +
                         line_end() + b"1 " * 44721)
        self.assertEqual(files[".1.out"], b"6274")

    def test_full_table(self):
        triples = [(1000010, 10**12, 10**18)]
        result = run(self.dir, stream_of(triples))
        self.assertClean(result)
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, triples))

    def test_no_cases_writes_nothing(self):
        for stream in ["0", "-5 1 1 1", "-9223372036854775808\n"]:
            with self.subTest(stream=stream):
                result = run(self.dir, stream)
                self.assertClean(result)
                self.assertEqual(os.listdir(self.dir), [])

    def test_seed_follows_the_clock(self):
        run(self.dir, "1\n10 100 1000000\n")
        first = read_dir(self.dir)
        run(self.dir, "1\n10 100 1000000\n", faketime="2026-01-01 00:00:01")
        self.assertNotEqual(read_dir(self.dir)[".1.in"], first[".1.in"])
        self.assertEqual(read_dir(self.dir), reference_files(
            FROZEN_SEED + 1, [(10, 100, 1000000)]))

    def test_rerun_replaces_reused_names_only(self):
        self.put({".1.in": b"old", ".1.out": b"old", ".3.in": b"keep",
                  ".3.out": b"keep", "other": b"keep"})
        result = run(self.dir, "2\n4 10 5\n4 10 5\n")
        self.assertClean(result)
        expected = reference_files(FROZEN_SEED, [(4, 10, 5), (4, 10, 5)])
        expected.update({".3.in": b"keep", ".3.out": b"keep",
                         "other": b"keep"})
        self.assertEqual(read_dir(self.dir), expected)


class SeedTimingTest(CaseDirTest):
    def test_seed_is_taken_after_the_case_count(self):
        # The clock ticks on from the frozen moment and the case count
        # arrives 2.5 s after the start, so the run seeds from second 2 (a
        # second less when the start itself was slow, a few more where an
        # emulator starts slowly), never from second 0.
        proc = subprocess.Popen(command(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.dir, env=clock_env("@" + FROZEN_AT))
        time.sleep(2.5)
        out, err = proc.communicate(b"1\n10 100 1000000\n", timeout=300)
        self.assertEqual((proc.returncode, out, err), (0, b"", b""))
        files = read_dir(self.dir)
        late = 4 if EMULATOR else 0
        seeds = [s for s in range(FROZEN_SEED, FROZEN_SEED + 4 + late)
                 if reference_files(s, [(10, 100, 1000000)]) == files]
        self.assertEqual(len(seeds), 1, "no seed in the range explains it")
        self.assertGreaterEqual(seeds[0], FROZEN_SEED + 1)


class InteractiveTest(CaseDirTest):
    def has(self, *names):
        return lambda: set(names) <= set(os.listdir(self.dir))

    def test_each_case_is_in_place_before_the_next_is_sent(self):
        proc = self.start()
        triples = [(5, 7, 100), (6, 9, 10), (2, 3, 4)]
        expected = reference_files(FROZEN_SEED, triples)
        proc.stdin.write(b"3\n5 7 100\n")
        proc.stdin.flush()
        self.wait_until(self.has(".1.in", ".1.out"), proc)
        self.assertEqual(read_dir(self.dir), {
            ".1.in": expected[".1.in"], ".1.out": expected[".1.out"]})
        proc.stdin.write(b"6 9 10\n")
        proc.stdin.flush()
        self.wait_until(self.has(".2.in", ".2.out"), proc)
        self.assertEqual(read_dir(self.dir)[".2.out"], expected[".2.out"])
        # Still waiting for the third triple, not for the end of input.
        self.assertIsNone(proc.poll())
        proc.stdin.write(b"2 3 4\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(read_dir(self.dir), expected)


OLD = {".1.in": b"old 1.in", ".1.out": b"old 1.out",
       ".2.in": b"old 2.in", ".2.out": b"old 2.out"}


class MalformedStreamTest(CaseDirTest):
    # (stream, exit status, message, cases written before the failure)
    CASES = [
        ("", 2, "expected the case count, got end of input", 0),
        ("x\n", 2, 'expected the case count, got "x"', 0),
        ("2\n3 4 5\n", 2, "case 2: expected the value count, got end of input",
         1),
        ("2\n3 4 5\n3 4", 2,
         "case 2: expected the largest value, got end of input", 1),
        ("2\n3 4 5\n3 5x 5\n", 2, 'case 2: expected the sum limit, got "5x"',
         1),
        ("2\n3 4 5\n3 4 0x10\n", 2,
         'case 2: expected the largest value, got "0x10"', 1),
        ("1\n3 99999999999999999999 5\n", 2,
         'case 1: the sum limit "99999999999999999999" is outside the signed '
         '64-bit range', 0),
        ("2\n3 4 5\n1000011 4 5\n", 2,
         "case 2: the value count 1000011 is above the most a case may hold, "
         "1000010", 1),
        ("2\n3 4 5\n3 4 0\n", 2,
         "case 2: the largest value is 0, but a case with values needs at "
         "least 1", 1),
    ]

    def test_malformed_streams(self):
        for stream, status, message, written in self.CASES:
            with self.subTest(stream=stream):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(OLD)
                result = run(self.dir, stream)
                self.assertClean(result, status)
                self.assertEqual(result.stderr,
                                 b"casegen: " + message.encode() + line_end())
                expected = dict(OLD)
                expected.update(reference_files(
                    FROZEN_SEED, [(3, 4, 5)] * written))
                self.assertEqual(read_dir(self.dir), expected)


class UnwritableTest(CaseDirTest):
    def test_directory_in_the_way(self):
        for blocked in [".2.out", ".2.in"]:
            with self.subTest(blocked=blocked):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                os.mkdir(os.path.join(self.dir, blocked))
                other = ".2.in" if blocked == ".2.out" else ".2.out"
                self.put({other: b"old"})
                result = run(self.dir, "3\n3 4 5\n3 4 5\n3 4 5\n")
                self.assertClean(result, 1)
                message = result.stderr.decode()
                self.assertTrue(message.startswith(
                    "casegen: cannot replace %s: " % blocked), message)
                self.assertTrue(message.endswith(line_end().decode()))
                self.assertEqual(message.count("\n"), 1, message)
                files = read_dir(self.dir)
                expected = reference_files(FROZEN_SEED, [(3, 4, 5)])
                expected[blocked] = None
                if blocked == ".2.out":
                    # The old answer is the last thing removed before the
                    # new pair is put in place.
                    expected[other] = b"old"
                self.assertEqual(files, expected)


def setUpModule():
    if not EMULATOR:
        return
    # A wineserver or wine service born under a frozen clock never exits and
    # holds the tests' pipes open: start them on the real clock and keep the
    # server alive for the whole suite.
    # They get no pipe of ours either, or they would hold it open after the
    # suite ends.
    quiet = dict(env=dict(os.environ, WINEDEBUG="-all"),
                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)
    subprocess.run(["wineserver", "-p"], check=True, **quiet)
    subprocess.run(EMULATOR + ["cmd", "/c", "exit"], check=True, timeout=300,
                   **quiet)


def tearDownModule():
    if EMULATOR:
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    global BINARY, EMULATOR, WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--emulator", default="",
                        help="command (CMake list or shell words) to run it")
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    EMULATOR = [w for w in args.emulator.replace(";", " ").split() if w]
    WINDOWS = BINARY.lower().endswith(".exe")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
