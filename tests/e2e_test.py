#!/usr/bin/env python3
"""End-to-end tests: run the built casegen with a frozen clock and compare
the case files it writes byte for byte.

    e2e_test.py --binary PATH [--emulator CMD] [unittest options]

With --emulator (such as wine for casegen.exe) every run goes through it and
the header line is expected to end in CR LF.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness as h
from harness import (FROZEN_SEED, OLD, CaseDirTest, line_end, read_dir,
                     reference_files, run, stream_of)
from harness import setUpModule, tearDownModule  # noqa: F401 (unittest's)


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
                # A negative value count is written as asked, with a word.
                warnings = b"".join(
                    b"casegen: warning: case %d: a value count of %d draws "
                    b"no values" % (number, count) + line_end()
                    for number, (count, _, _) in enumerate(triples, 1)
                    if count < 0)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", warnings))
                self.assertSameFiles(read_dir(self.dir),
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
        self.assertSameFiles(read_dir(self.dir),
                             reference_files(FROZEN_SEED, triples))

    def test_every_bound_past_the_largest_product_draws_alike(self):
        values = set()
        for bound in [1152815955785482241, 2**63 - 1,
                      -2**63]:
            result = run(self.dir, "1\n2000 0 %d\n" % bound)
            self.assertClean(result)
            values.add(read_dir(self.dir)[".1.in"].split(line_end(), 1)[1])
        self.assertEqual(len(values), 1)
        self.assertLessEqual(max(map(int, values.pop().split())),
                             1152815955785482241)

    def test_no_cases_writes_nothing(self):
        for stream in ["0", "-5 1 1 1", "-9223372036854775808\n"]:
            with self.subTest(stream=stream[:60]):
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
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        # Said, but not removed without --clean.
        self.assertEqual(result.stderr, b"casegen: warning: .3.in to .3.out "
                         b"are left from an earlier run; --clean removes "
                         b"them" + line_end())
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
        proc = subprocess.Popen(h.command(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.dir, env=h.clock_env("@" + h.FROZEN_AT))
        time.sleep(2.5)
        out, err = proc.communicate(b"1\n10 100 1000000\n", timeout=300)
        self.assertEqual((proc.returncode, out, err), (0, b"", b""))
        files = read_dir(self.dir)
        late = 4 if h.EMULATOR else 0
        seeds = [s for s in range(FROZEN_SEED, FROZEN_SEED + 4 + late)
                 if reference_files(s, [(10, 100, 1000000)]) == files]
        self.assertEqual(len(seeds), 1, "no seed in the range explains it")
        self.assertGreaterEqual(seeds[0], FROZEN_SEED + 1)


class InteractiveTest(CaseDirTest):
    def has(self, *names):
        """Whether the names stand and the commit that put them there is
        done."""
        return lambda: (set(names) <= set(os.listdir(self.dir)) and
                        not h.own_files(self.dir))

    def test_each_case_is_in_place_before_the_next_is_sent(self):
        proc = self.start()
        triples = [(5, 7, 100), (6, 9, 10), (2, 3, 4)]
        expected = reference_files(FROZEN_SEED, triples)
        proc.stdin.write(b"3\n5 7 100\n")
        proc.stdin.flush()
        self.wait_until(self.has(".1.in", ".1.out"), proc)
        # The lock file stands while the run lives, and goes with it; it
        # records the last commit that found no old files, and on Linux the
        # files it made unnamed: each one's inode number, last write and
        # size.
        if h.WINDOWS:
            record = b"absent 0000000000000000001 io\n"
        else:
            record = b"unnamed 0000000000000000001 io"
            for name in (".1.in", ".1.out"):
                info = os.stat(os.path.join(self.dir, name))
                record += b" %020d %020d %020d" % (
                    info.st_ino, info.st_mtime_ns, info.st_size)
            record += b"\n"
        self.assertEqual(read_dir(self.dir), {
            ".1.in": expected[".1.in"], ".1.out": expected[".1.out"],
            ".casegen-lock": b"casegen lock\n" + record})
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


class OneRunPerDirectoryTest(CaseDirTest):
    def test_runs_side_by_side_in_one_directory(self):
        # Three runs get their case counts together; whichever takes the
        # directory first writes, while it waits for its triples the other
        # two are turned away, and a run with no cases is not held up.
        procs = [self.start() for _ in range(3)]
        for proc in procs:
            proc.stdin.write(b"3\n")
            proc.stdin.flush()
        deadline = time.monotonic() + 120
        while sum(p.poll() is not None for p in procs) < 2:
            self.assertLess(time.monotonic(), deadline, "timed out")
            time.sleep(0.01)
        writer, = [p for p in procs if p.poll() is None]
        for proc in procs:
            if proc is not writer:
                self.assertEqual(proc.wait(), 1)
                self.assertEqual(proc.stdout.read(), b"")
                self.assertEqual(proc.stderr.read(), b"casegen: another run "
                                 b"is writing case files in this directory" +
                                 line_end())
        # Only the writer's lock file, which goes when the writer ends.
        self.assertEqual(os.listdir(self.dir), [".casegen-lock"])
        self.assertClean(run(self.dir, "0\n"))
        triples = [(2, j, 1) for j in range(3)]
        writer.stdin.write(b"".join(b"%d %d %d\n" % t for t in triples))
        writer.stdin.close()
        self.assertEqual(writer.wait(timeout=120), 0)
        self.assertEqual(writer.stderr.read(), b"")
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, triples))


    def test_runs_started_together_leave_no_lock_file(self):
        # However the starts of three runs interleave, the one that writes
        # knows the lock file for the tool's own (another run may have made
        # it a moment before) and removes it when it ends.
        triples = [(2, 5, 9)]
        for i in range(5 if h.EMULATOR else 40):
            with self.subTest(round=i):
                procs = [self.start() for _ in range(3)]
                for proc in procs:
                    proc.stdin.write(stream_of(triples).encode())
                    proc.stdin.close()
                statuses = sorted(proc.wait(timeout=120) for proc in procs)
                self.assertEqual(statuses[0], 0)
                self.assertLessEqual(set(statuses), {0, 1})
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, triples))


class OptionsTest(CaseDirTest):
    TRIPLES = [(5, 7, 100), (3, 10, 10**18)]

    def run_args(self, args, stream=None, faketime=h.FROZEN_AT):
        """Runs casegen with `args`, standard input a file holding `stream`
        (the parameters by default). Returns the result and how far the run
        read its standard input."""
        if stream is None:
            stream = stream_of(self.TRIPLES)
        return h.run_file(self.dir, args, stream, h.clock_env(faketime))

    def test_a_given_seed_replaces_the_clock(self):
        for args, seed in [(["-s0"], 0), (["--seed=1"], 1),
                           (["--seed", "4294967295"], 4294967295),
                           (["-s", "000042"], 42)]:
            with self.subTest(args=args):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                result, _ = self.run_args(args)
                self.assertClean(result)
                self.assertEqual(read_dir(self.dir),
                                 reference_files(seed, self.TRIPLES))

    def test_verbose_seed_rebuilds_the_run(self):
        portable = dict(h.clock_env(), CASEGEN_CPU="portable")
        result, _ = h.run_file(self.dir, ["-v"], stream_of(self.TRIPLES),
                               portable)
        le = line_end()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")
        # Checked by hand: only the last of case 1's values fits its limit,
        # and every value of case 2 is far above its limit.
        self.assertEqual(result.stderr,
                         b"casegen: seed %d" % FROZEN_SEED + le +
                         b"casegen: case 1: 5 values, raw count 1, answer 1" +
                         le +
                         b"casegen: case 2: 3 values, raw count 0, answer 0" +
                         le + b"casegen: 2 cases, %d bytes, processor level "
                         b"portable" % sum(map(len, reference_files(
                             FROZEN_SEED, self.TRIPLES).values())) + le)
        first = read_dir(self.dir)
        self.assertEqual(first, reference_files(FROZEN_SEED, self.TRIPLES))
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)
        # A day later, from the seed alone.
        result, _ = self.run_args(["--seed=%d" % FROZEN_SEED],
                                  faketime="2026-01-02 00:00:00")
        self.assertClean(result)
        self.assertEqual(read_dir(self.dir), first)
        # Every stretch of 50,000 values fits: the raw count passes the
        # modulus.
        result, _ = h.run_file(self.dir, ["-v"], "1\n50000 %d 10\n" % 10**12,
                               portable)
        self.assertEqual(result.stderr.splitlines()[1],
                         b"casegen: case 1: 50000 values, raw count "
                         b"1250025000, answer 250024993")

    def test_directory_option(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        result, _ = self.run_args(["-C", "sub"])
        self.assertClean(result)
        self.assertEqual(read_dir(os.path.join(self.dir, "sub")),
                         reference_files(FROZEN_SEED, self.TRIPLES))
        self.assertEqual(os.listdir(self.dir), ["sub"])

        result, offset = self.run_args(["--directory=missing"])
        self.assertClean(result, 1)
        message = result.stderr.decode()
        self.assertTrue(message.startswith(
            'casegen: cannot enter the directory "missing": '), message)
        self.assertEqual(message.count("\n"), 1, message)
        self.assertEqual(offset, 0)
        self.assertEqual(os.listdir(self.dir), ["sub"])

    def test_help_and_version_touch_nothing(self):
        for args, pattern in [(["--help"], rb"Usage: casegen \[OPTION\]"),
                              (["-h"], rb"Usage: casegen \[OPTION\]"),
                              (["--version"],
                               rb"casegen \d+\.\d+\.\d+" + line_end() +
                               rb"Copyright \(C\) 2026 The casegen developers"
                               + line_end() + rb"License: MIT [\s\S]*"
                               + rb"There is NO WARRANTY, to the extent "
                               rb"permitted by law\." + line_end() + rb"\Z")]:
            with self.subTest(args=args):
                result, offset = self.run_args(args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertRegex(result.stdout, b"\\A" + pattern)
                self.assertEqual(offset, 0)
                self.assertEqual(os.listdir(self.dir), [])

    def test_bad_arguments(self):
        cases = [
            (["42"], 'unexpected argument "42" (the parameters are read '
                     'from standard input)'),
            (["-x"], 'unknown option "-x"'),
            (["-vq"], 'unknown option "-q"'),
            (["--seeds=1"], 'unknown option "--seeds"'),
            (["--seed"], 'the option "--seed" needs a value'),
            (["-C"], 'the option "-C" needs a value'),
            (["-s", "4294967296"], 'the seed "4294967296" is not a whole '
                                   'number from 0 to 4294967295'),
            (["--seed=-1"], 'the seed "-1" is not a whole number from 0 to '
                            '4294967295'),
            (["-s", "12a"], 'the seed "12a" is not a whole number from 0 to '
                            '4294967295'),
            (["--seed="], 'the seed "" is not a whole number from 0 to '
                          '4294967295'),
        ]
        le = line_end()
        for args, message in cases:
            with self.subTest(args=args):
                result, offset = self.run_args(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr,
                                 b"casegen: " + message.encode() + le +
                                 b"Try 'casegen --help'." + le)
                self.assertEqual(offset, 0)
                self.assertEqual(os.listdir(self.dir), [])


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
        # Endless tokens end the run at once, shown as far as they were read.
        ("\0" * 100000, 2, 'expected the case count, got "' +
         "\\x00" * 10 + '..."', 0),
        ("1\n" + "0" * 100000 + "5 1 1\n", 2, 'case 1: the value count "' +
         "0" * 40 + '..." is longer than 40 characters', 0),
    ]

    def test_malformed_streams(self):
        for stream, status, message, written in self.CASES:
            with self.subTest(stream=stream[:60]):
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
                # Refused before anything is set aside: the other old file
                # stays as it was.
                expected.update({blocked: None, other: b"old"})
                self.assertEqual(files, expected)


class LockNameTest(CaseDirTest):
    """What stands at the lock file's name is never followed, truncated or
    removed unless the tool made it."""

    def test_what_stands_at_the_lock_name(self):
        outside = tempfile.mkdtemp(prefix="casegen-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        victim = os.path.join(outside, "victim")
        lock = os.path.join(self.dir, ".casegen-lock")
        refused = (b"casegen: cannot lock the directory: .casegen-lock is not "
                   b"a plain file (a link, a directory or a device); remove "
                   b"it" + line_end())

        def link():
            with open(victim, "wb") as f:
                f.write(b"precious")
            os.symlink(victim, lock)

        def user_file():
            with open(lock, "wb") as f:
                f.write(b"mine")

        def hard_link():
            with open(victim, "wb") as f:
                f.write(b"casegen lock\n")
            os.link(victim, lock)

        def mark_and_more():
            with open(lock, "wb") as f:
                f.write(b"casegen lock\n" + b"x" * 29 + b"\n")

        cases = [
            ("a link", link, 1, refused),
            ("a dangling link", lambda: os.symlink(victim, lock), 1, refused),
            ("a directory", lambda: os.mkdir(lock), 1, refused),
            ("a user's file", user_file, 0, b""),
            # Holding what the tool's own would, but not the tool's: another
            # name leads to it, or what follows the mark is no record.
            ("a hard link", hard_link, 0, b""),
            ("the mark and more", mark_and_more, 0, b""),
        ]
        for what, plant, status, stderr in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                for name in os.listdir(outside):
                    os.remove(os.path.join(outside, name))
                plant()
                with open(lock, "rb") if os.path.isfile(lock) else \
                        open(os.devnull, "rb") as f:
                    planted = f.read()
                result = run(self.dir, "1\n3 4 5\n")
                self.assertEqual((result.returncode, result.stderr),
                                 (status, stderr))
                names = sorted(os.listdir(self.dir))
                if status:
                    self.assertEqual(names, [".casegen-lock"])
                else:
                    self.assertEqual(names, [".1.in", ".1.out",
                                             ".casegen-lock"])
                    with open(lock, "rb") as f:
                        self.assertEqual(f.read(), planted)
                if what == "a link":
                    with open(victim, "rb") as f:
                        self.assertEqual(f.read(), b"precious")
                elif what == "a hard link":
                    with open(victim, "rb") as f:
                        self.assertEqual(f.read(), b"casegen lock\n")
                else:
                    self.assertEqual(os.listdir(outside), [])

    def test_a_lock_file_left_by_a_killed_run_goes(self):
        # Marked, or still empty: killed between making it and marking it.
        for left in [b"casegen lock\n", b""]:
            with self.subTest(left=left):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put({".casegen-lock": left})
                self.assertClean(run(self.dir, "1\n3 4 5\n"))
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, [(3, 4, 5)]))


class PlantedNamesTest(CaseDirTest):
    def test_names_the_tool_never_writes_are_untouched(self):
        planted = {".03.in": b"a", ".03.in.casegen-old": b"b",
                   ".03.in.1.1.tmp": b"c", ".00.out.casegen-old": b"d",
                   ".1.in.casegen-old.bak": b"e"}
        self.put(planted)
        os.mkdir(os.path.join(self.dir, ".3.in.casegen-old"))
        self.put({".3.in.7.0.tmp": b"left"})
        result = run(self.dir, stream_of([(3, 4, 5)] * 2))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"casegen: warning: .3.in.casegen-old "
                         b"is not a plain file: left as it is" + line_end())
        self.assertEqual(read_dir(self.dir), {
            **planted, ".3.in.casegen-old": None,
            **reference_files(FROZEN_SEED, [(3, 4, 5)] * 2)})


class ReplacedFileTest(CaseDirTest):
    def test_a_new_file_keeps_the_old_ones_mode(self):
        if h.WINDOWS:
            self.skipTest("POSIX modes")
        for mode in (0o600, 0o640, 0o444, 0o755):
            with self.subTest(mode=oct(mode)):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(OLD)
                os.chmod(os.path.join(self.dir, ".1.in"), mode)
                os.chmod(os.path.join(self.dir, ".1.out"), mode)
                self.assertClean(run(self.dir, "2\n3 4 5\n3 4 5\n"))
                for name in (".1.in", ".1.out"):
                    self.assertEqual(
                        os.stat(os.path.join(self.dir, name)).st_mode & 0o777,
                        mode, name)
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, [(3, 4, 5)] * 2))

    def test_a_new_file_keeps_the_old_ones_owner_where_allowed(self):
        if h.WINDOWS or os.geteuid() != 0:
            self.skipTest("giving a file away takes root")
        self.put(OLD)
        os.chown(os.path.join(self.dir, ".1.in"), 65534, 65534)
        os.chmod(os.path.join(self.dir, ".1.in"), 0o600)
        self.assertClean(run(self.dir, "2\n3 4 5\n3 4 5\n"))
        info = os.stat(os.path.join(self.dir, ".1.in"))
        self.assertEqual((info.st_uid, info.st_gid, info.st_mode & 0o777),
                         (65534, 65534, 0o600))
        # The old .2.in was the runner's, and so is the new one.
        self.assertEqual(os.stat(os.path.join(self.dir, ".2.in")).st_uid,
                         os.geteuid())

    def test_links_at_case_names_are_replaced_not_followed(self):
        if h.WINDOWS:
            self.skipTest("POSIX links and modes")
        outside = tempfile.mkdtemp(prefix="casegen-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        target = os.path.join(outside, "target")
        with open(target, "wb") as f:
            f.write(b"kept")
        os.symlink(target, os.path.join(self.dir, ".1.in"))
        os.link(target, os.path.join(self.dir, ".1.out"))
        self.assertClean(run(self.dir, "1\n3 4 5\n"))
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [(3, 4, 5)]))
        self.assertFalse(os.path.islink(os.path.join(self.dir, ".1.in")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"kept")

    def test_nothing_outside_the_directory_is_touched_through_a_link(self):
        # Natively a rename never follows a link, so a link at a case name
        # is set aside and replaced as any old file; wine would follow one,
        # so there a link at a case name is refused before anything moves.
        # A link at a set-aside name stops the commit on both; a link at a
        # stale case name is no case file for --clean.
        outside = tempfile.mkdtemp(prefix="casegen-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        victim = os.path.join(outside, "victim")
        le = line_end()
        refused = (b"casegen: cannot replace .1.in: the name is a link or "
                   b"another non-file, which casegen never follows" + le)
        in_the_way = (b"casegen: warning: .1.out.casegen-old is not a plain "
                      b"file: left as it is" + le +
                      b"casegen: cannot replace .1.out: .1.out.casegen-old "
                      b"is in the way" + le)
        new = reference_files(FROZEN_SEED, [(3, 4, 5)])
        # (what, the link's name, other files, arguments, status and
        # standard error natively, then under wine)
        cases = [
            ("a case name", ".1.in", {}, [], (0, b""), (1, refused)),
            ("a set-aside name", ".1.out.casegen-old", {".1.out": b"old"}, [],
             (1, in_the_way), (1, in_the_way)),
            ("a stale case name", ".7.in", {}, ["--clean"], (0, b""),
             (0, b"")),
        ]
        for what, name, others, args, native, wine in cases:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                with open(victim, "wb") as f:
                    f.write(b"precious")
                os.symlink(victim, os.path.join(self.dir, name))
                self.put(others)
                with tempfile.TemporaryFile() as stdin:
                    stdin.write(b"1\n3 4 5\n")
                    stdin.seek(0)
                    result = h.run_casegen(args, stdin=stdin, cwd=self.dir,
                                           env=h.clock_env(), timeout=300)
                status = wine if h.WINDOWS else native
                self.assertEqual((result.returncode, result.stderr), status)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"precious")
                self.assertEqual(os.listdir(outside), ["victim"])
                files = dict(others)
                if result.returncode == 0:
                    files.update(new)
                if not (name == ".1.in" and result.returncode == 0):
                    files[name] = b"precious"  # the link, read through
                self.assertEqual(read_dir(self.dir), files)

    def test_another_spelling_of_a_case_name_is_kept(self):
        # Under Windows (and wine) .1.IN and .1.in are one name to the
        # system: the user's .1.IN is refused, never overwritten, alone or
        # beside an old .1.in (a directory that tells case apart). Natively
        # they are two names, and .1.IN is no case file.
        users = {".1.IN": b"the user's own"}
        for start in (users, {**users, ".1.in": b"old 1.in",
                              ".1.out": b"old 1.out"}):
            with self.subTest(sorted(start)):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(start)
                result = run(self.dir, "1\n3 4 5\n")
                if h.WINDOWS:
                    self.assertEqual((result.returncode, result.stderr), (1, (
                        b"casegen: cannot replace .1.in: .1.IN stands under "
                        b"another spelling of that name\r\n")))
                    self.assertEqual(read_dir(self.dir), start)
                else:
                    self.assertClean(result)
                    self.assertEqual(read_dir(self.dir), {
                        **reference_files(FROZEN_SEED, [(3, 4, 5)]), **users})

    def test_a_read_only_old_file_is_refused(self):
        if not h.WINDOWS:
            self.skipTest("the read-only attribute of Windows")
        self.put(OLD)

        def attrib(flag):
            subprocess.run(h.EMULATOR + ["cmd", "/c", "attrib", flag,
                                         ".1.in"], cwd=self.dir, check=True,
                           capture_output=True, env=h.plain_env(), timeout=300)

        attrib("+r")
        result = run(self.dir, stream_of([(3, 4, 5)] * 2))
        self.assertEqual((result.returncode, result.stderr), (1, b"casegen: "
                         b"cannot replace .1.in: the file is read-only\r\n"))
        self.assertEqual(read_dir(self.dir), OLD)
        # Nothing was interrupted: once the attribute is cleared, the next
        # run writes as usual.
        attrib("-r")
        self.assertClean(run(self.dir, stream_of([(3, 4, 5)] * 2)))
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [(3, 4, 5)] * 2))


class LevelsTest(CaseDirTest):
    """Every processor level writes the same files: each CASEGEN_CPU cap,
    and (the native x86-64 build) processors without AVX-512 or without
    AVX2, emulated by qemu."""

    # Bounds of every formula (the 32-bit lanes of AVX2 stop below those of
    # AVX-512), limits that make the window run and that skip it.
    TRIPLES = [(20000, 10**6, 1000), (20000, 10**11, 10**9),
               (5000, 10**12, 10**18), (3000, 10**18, 2**63 - 1),
               (999, 100, 70000), (999, 10**6, 131075), (50, -1, 7),
               (7, 3, -2**63), (17, 10**5, 65539), (33, 10**9, 32767)]

    LEVELS = ("portable", "avx2", "avx512")

    def assertRunWritesTheReference(self, argv, env):
        """Runs argv with -v, checks the files it writes and returns the
        processor level its last line names."""
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)
        result = subprocess.run(argv + ["-v"],
                                input=stream_of(self.TRIPLES).encode(),
                                cwd=self.dir, capture_output=True, env=env,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertSameFiles(read_dir(self.dir),
                             reference_files(FROZEN_SEED, self.TRIPLES))
        last = result.stderr.splitlines()[-1].decode()
        self.assertRegex(last, r", processor level (portable|avx2|avx512)$")
        return last.rsplit(" ", 1)[1]

    def test_every_level_writes_the_same_files(self):
        best = self.assertRunWritesTheReference(h.command(), h.clock_env())
        for level in self.LEVELS:
            with self.subTest(level=level):
                # A cap above what the processor has leaves the best.
                self.assertEqual(
                    self.assertRunWritesTheReference(
                        h.command(), dict(h.clock_env(), CASEGEN_CPU=level)),
                    min(level, best, key=self.LEVELS.index))
        result = run(self.dir, "1\n1 1 1\n", env=dict(h.clock_env(),
                                                       CASEGEN_CPU="avx3"))
        self.assertEqual((result.returncode, result.stderr), (2, (
            b'casegen: CASEGEN_CPU="avx3" is not one of portable, avx2, '
            b'avx512' + line_end())))

    def test_a_malformed_level_stops_every_mode_before_it_reads(self):
        # A set that holds, a hand-made case among its files, a -C
        # directory and an export destination that none may reach.
        files = reference_files(FROZEN_SEED, [(3, 4, 5)])
        self.put(files)
        env = dict(h.clock_env(), CASEGEN_CPU="avx3")
        for args in ([], ["-C", "absent"], ["--check"],
                     ["--check", "-C", "absent"], ["--report"],
                     ["--report", "-C", "absent"], ["--answer"],
                     ["--answer", ".1.in"], ["--export=plain", "dest"],
                     ["--export=plain", "-C", "absent", "dest"]):
            with self.subTest(args=args):
                result, read = h.run_file(self.dir, args, "3 4\n1 2 3\n",
                                          env)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr, read),
                    (2, b"", h.message('CASEGEN_CPU="avx3" is not one of '
                                       'portable, avx2, avx512'), 0))
                self.assertEqual(read_dir(self.dir), files)

    def test_emulated_processors_write_the_same_files(self):
        qemu = shutil.which("qemu-x86_64")
        if not h.QEMU_LEVELS or qemu is None:
            self.skipTest("the native x86-64 build under qemu-x86_64 "
                          "(--qemu-levels)")
        # Not under libfaketime, which qemu would load: the seed is given.
        env = h.plain_env()
        for cpu, level in (("qemu64", "portable"), ("Haswell-v4", "avx2")):
            with self.subTest(cpu=cpu):
                self.assertEqual(self.assertRunWritesTheReference(
                    [qemu, "-cpu", cpu, h.BINARY, "--seed=%d" % FROZEN_SEED],
                    env), level)


class Interrupting:
    """Interrupts a run and reads the line it leaves."""

    def interrupt(self, proc):
        proc.send_signal(signal.SIGINT)
        status = proc.wait(timeout=120)
        # Windows ends a process on Ctrl-C with STATUS_CONTROL_C_EXIT, whose
        # low byte wine passes on.
        self.assertEqual(status, 0xC000013A & 0xFF if h.WINDOWS
                         else -signal.SIGINT)
        return proc.stderr.read()

    def standing_after(self, line, several=False):
        """How many cases `line`, an interrupt's, says stand; checks its
        form, and that the cases it says were undone (one, or with
        `several` a range) come right after those."""
        undone = r"cases? (\d+)(?: to \d+)?" if several else r"case (\d+)"
        found = re.fullmatch(r"casegen: interrupted: (?:%s undone, )?"
                             r"(no case written|case 1 stands|"
                             r"cases 1 to (\d+) stand)\r?\n" % undone, line)
        self.assertIsNotNone(found, line)
        stand = (int(found.group(3)) if found.group(3) else
                 0 if found.group(2) == "no case written" else 1)
        if found.group(1):
            self.assertEqual(stand, int(found.group(1)) - 1, line)
        return stand


class InterruptTest(Interrupting, CaseDirTest):
    """The line an interrupt leaves, natively and under wine, where SIGINT
    reaches casegen.exe as Ctrl-C."""

    SMALL = (3, 4, 5)
    BIG = (1000000, 10**12, 10**18)

    def test_between_cases_the_cases_written_stand(self):
        proc = self.start()
        proc.stdin.write(b"5\n%d %d %d\n%d %d %d\n" % (self.SMALL + self.SMALL))
        proc.stdin.flush()
        self.wait_until(lambda: (".2.out" in os.listdir(self.dir) and
                                 not h.in_flight(self.dir, proc.pid) and
                                 (h.EMULATOR or h.waiting_for_input(proc))),
                        proc)
        line = self.interrupt(proc)
        stand = 2
        if h.EMULATOR and line == h.message(
                "interrupted: case 2 undone, case 1 stands"):
            # Under wine the process cannot be seen waiting for input: the
            # signal may come between case 2's last rename and its marking
            # as whole, and then case 2 is undone.
            stand = 1
        else:
            self.assertEqual(line,
                             h.message("interrupted: cases 1 to 2 stand"))
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [self.SMALL] * stand))

    def test_in_mid_case_the_case_is_undone(self):
        proc = self.start()
        proc.stdin.write(b"5\n%d %d %d\n" % self.SMALL +
                         b"%d %d %d\n" % self.BIG * 4)
        proc.stdin.flush()
        self.wait_until(lambda: h.in_flight(self.dir, proc.pid), proc)
        line = self.interrupt(proc).decode()
        # Whichever case was in flight when the signal came, if one was
        # (under wine the signal may land between two cases).
        stand = self.standing_after(line)
        self.assertEqual(line[-2:] == "\r\n", h.WINDOWS)
        files = read_dir(self.dir)
        self.assertEqual(sorted(files), sorted(
            ".%d.%s" % (k, role) for k in range(1, stand + 1)
            for role in ("in", "out")), line)
        if stand > 0:
            self.assertEqual(files[".1.in"], reference_files(
                FROZEN_SEED, [self.SMALL])[".1.in"])


class JobsTest(Interrupting, CaseDirTest):
    """-j N writes what a run of one case at a time writes: the files, the
    lines of -v and the failure that ends the run."""

    # Cases worth a thread of their own, small ones among them and first,
    # a negative count and an empty case.
    TRIPLES = [(3, 4, 5), (20000, 10**6, 1000), (30000, 10**12, 10**18),
               (-2, 5, 5), (0, 1, 1), (17000, 10**9, 10**9), (5, 10, 3),
               (25000, 10**11, 2**40), (40000, 10**18, 2**63 - 1), (1, 1, 1)]

    def test_every_number_of_jobs_writes_the_same(self):
        stream = stream_of(self.TRIPLES)
        expected = reference_files(FROZEN_SEED, self.TRIPLES)
        one, _ = h.run_file(self.dir, ["-v"], stream)
        self.assertEqual(one.returncode, 0, one.stderr)
        self.assertSameFiles(read_dir(self.dir), expected)
        for jobs in ("2", "3", "0", "16"):
            with self.subTest(jobs=jobs):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                result, _ = h.run_file(self.dir, ["-v", "-j", jobs], stream)
                self.assertEqual((result.returncode, result.stderr),
                                 (0, one.stderr))
                self.assertSameFiles(read_dir(self.dir), expected)

    def test_batches_of_tiny_cases_write_the_same(self):
        # Runs of cases small enough to be written in batches, broken by
        # cases at and past the batches' size, a negative count and an
        # empty case; synced (each batch's files together) and not.
        triples = ([(3, 4, 5)] * 70 + [(4095, 10**6, 1000), (1, 1, 1),
                                        (4096, 10**9, 10**9)] +
                   [(2, 10**18, 2**63 - 1)] * 40 + [(-2, 5, 5), (0, 1, 1),
                                                     (20000, 10**6, 1000)] +
                   [(7, 20, 9)] * 33)
        stream = stream_of(triples)
        expected = reference_files(FROZEN_SEED, triples)
        one, _ = h.run_file(self.dir, ["-v"], stream)
        self.assertEqual(one.returncode, 0, one.stderr)
        self.assertSameFiles(read_dir(self.dir), expected)
        for jobs in ("2", "3", "16"):
            for sync in ([], ["--no-sync"]):
                with self.subTest(jobs=jobs, sync=sync):
                    shutil.rmtree(self.dir)
                    os.mkdir(self.dir)
                    result, _ = h.run_file(self.dir, ["-v", "-j", jobs] + sync,
                                           stream)
                    self.assertEqual((result.returncode, result.stderr),
                                     (0, one.stderr))
                    self.assertSameFiles(read_dir(self.dir), expected)

    def test_jobs_0_on_a_host_of_more_processors_than_pairs_at_once(self):
        # A host that reports 300 processors, and a first case that takes
        # long enough for every other thread to finish its own and hold it
        # until its turn to commit.
        cc = shutil.which("cc")
        if h.WINDOWS or h.EMULATOR or cc is None:
            self.skipTest("a native build and a C compiler for the shim")
        build = tempfile.mkdtemp(prefix="casegen-cpus-")
        self.addCleanup(shutil.rmtree, build, True)
        source = os.path.join(build, "cpus.c")
        with open(source, "w") as f:
            f.write("#define _GNU_SOURCE\n#include <dlfcn.h>\n"
                    "#include <unistd.h>\n"
                    "int get_nprocs(void) { return 300; }\n"
                    "int get_nprocs_conf(void) { return 300; }\n"
                    "long sysconf(int name) {\n"
                    "  if (name == _SC_NPROCESSORS_ONLN ||\n"
                    "      name == _SC_NPROCESSORS_CONF) return 300;\n"
                    "  long (*next)(int) = (long (*)(int))dlsym(RTLD_NEXT,"
                    " \"sysconf\");\n"
                    "  return next(name);\n}\n")
        shim = os.path.join(build, "cpus.so")
        subprocess.run([cc, "-shared", "-fPIC", "-o", shim, source, "-ldl"],
                       check=True, timeout=300)
        stream = stream_of([(1000000, 10**12, 10**18)] + [(3, 4, 5)] * 399)
        one, _ = h.run_file(self.dir, [], stream)
        self.assertEqual(one.returncode, 0, one.stderr)
        expected = read_dir(self.dir)
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)
        env = h.clock_env()
        env["LD_PRELOAD"] = shim + ":" + env["LD_PRELOAD"]
        result, _ = h.run_file(self.dir, ["-j", "0"], stream, env)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertSameFiles(read_dir(self.dir), expected)

    def test_a_malformed_triple_stops_the_run_as_one_at_a_time_does(self):
        # Case 7 of 8 malformed, after cases that run on threads.
        stream = "8\n" + stream_of(self.TRIPLES[:6]).split("\n", 1)[1] + \
            "5 x 3\n"
        one, _ = h.run_file(self.dir, [], stream)
        written = read_dir(self.dir)
        self.assertEqual(one.returncode, 2, one.stderr)
        shutil.rmtree(self.dir)
        os.mkdir(self.dir)
        three, _ = h.run_file(self.dir, ["-j", "3"], stream)
        self.assertEqual((three.returncode, three.stderr),
                         (one.returncode, one.stderr))
        self.assertSameFiles(read_dir(self.dir), written)

    def test_cases_go_in_place_without_waiting_for_the_next_triple(self):
        triples = [(3, 4, 5)] + [(30000, 10**12, 10**18)] * 5
        proc = self.start(args=["-j", "3"])
        proc.stdin.write(b"9\n" + stream_of(triples).split("\n", 1)[1]
                         .encode())
        proc.stdin.flush()
        # Every case that came stands while the run, holding the lock,
        # waits for the rest.
        self.wait_until(lambda: (".6.out" in os.listdir(self.dir) and
                                 not h.in_flight(self.dir, proc.pid)), proc)
        files = read_dir(self.dir)
        self.assertIn(".casegen-lock", files)
        del files[".casegen-lock"]
        self.assertSameFiles(files, reference_files(FROZEN_SEED, triples))
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=120), 2)
        self.assertEqual(proc.stderr.read(), h.message(
            "case 7: expected the value count, got end of input"))

    def test_an_interrupt_undoes_every_case_in_flight(self):
        triples = [(3, 4, 5)] + [(400000, 10**12, 10**18)] * 8
        proc = self.start(args=["-j", "3"])
        # More cases than come: the run waits for the rest rather than end
        # before several cases' files are seen begun at once.
        proc.stdin.write(b"30\n" + stream_of(triples).split("\n", 1)[1]
                         .encode())
        proc.stdin.flush()
        self.wait_until(lambda: len(h.in_flight(self.dir, proc.pid)) >= 3,
                        proc)
        stand = self.standing_after(self.interrupt(proc).decode(),
                                    several=True)
        # Only whole pairs stand, the draws' own, and nothing else.
        self.assertSameFiles(read_dir(self.dir),
                             reference_files(FROZEN_SEED, triples[:stand]))


class BothBuildsTest(CaseDirTest):
    def test_a_native_run_and_a_windows_run_take_one_lock(self):
        if not h.WINDOWS or h.PEER is None:
            self.skipTest("no native casegen given with --peer")
        native = [h.PEER]
        for first, second in [(h.command(), native), (native, h.command())]:
            with self.subTest(first=first[-1]):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                proc = subprocess.Popen(first, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=self.dir,
                                        env=h.clock_env())
                self.addCleanup(self.finish, proc)
                proc.stdin.write(b"2\n3 4 5\n")
                proc.stdin.flush()
                self.wait_until(lambda: ".1.out" in os.listdir(self.dir), proc)
                other = subprocess.run(second, input=b"1\n3 4 5\n",
                                       cwd=self.dir, capture_output=True,
                                       env=h.clock_env(), timeout=300)
                self.assertEqual(other.returncode, 1)
                self.assertIn(b"another run is writing case files in this "
                              b"directory", other.stderr)
                proc.stdin.write(b"3 4 5\n")
                proc.stdin.close()
                self.assertEqual(proc.wait(timeout=120), 0)
                # Every pair is the first run's own, whole.
                expected = reference_files(FROZEN_SEED, [(3, 4, 5)] * 2)
                if first is native:
                    expected = {n: d.replace(b"\r\n", b"\n")
                                for n, d in expected.items()}
                self.assertEqual(read_dir(self.dir), expected)

    def test_each_build_puts_right_a_batch_record(self):
        # A lock file whose record names a batch (named pairs, as the
        # Windows build writes them, and an unnamed one, as Linux does),
        # left with its pairs at different steps: either build takes it for
        # the tool's own and puts every pair right alike.
        if not h.WINDOWS or h.PEER is None:
            self.skipTest("no native casegen given with --peer")
        unnamed = b"unnamed 0000000000000000003 --" + b" %020d" % 1 * 6
        left = {
            ".casegen-lock": b"casegen lock\n"
                             b"absent 0000000000000000001 io\n"
                             b"absent 0000000000000000002 --\n" + unnamed +
                             b"\n",
            # No old files: the new input placed, the answer's temporary
            # standing.
            ".1.in": b"new 1.in", ".1.out.7.0.tmp": b"new 1.out",
            # The old input set aside, both temporaries standing.
            ".2.in.casegen-old": b"old 2.in", ".2.out": b"old 2.out",
            ".2.in.7.0.tmp": b"new 2.in", ".2.out.7.0.tmp": b"new 2.out",
            # Nothing moved yet.
            ".3.in": b"old 3.in", ".3.out": b"old 3.out",
        }
        for build in (h.command(), [h.PEER]):
            with self.subTest(build=build[-1]):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(left)
                result = subprocess.run(build, input=b"1\nx\n", cwd=self.dir,
                                        capture_output=True,
                                        env=h.clock_env(), timeout=300)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(read_dir(self.dir), {
                    ".2.in": b"old 2.in", ".2.out": b"old 2.out",
                    ".3.in": b"old 3.in", ".3.out": b"old 3.out"})


if __name__ == "__main__":
    h.main()
