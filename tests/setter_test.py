#!/usr/bin/env python3
"""End-to-end tests of a setter's daily work: numbers left after the last
case, case files left from an earlier run and --clean, --check over a set,
and the messages of the command line.

    setter_test.py --binary PATH --mistakes PATH [--emulator CMD]
                   [unittest options]

--mistakes names casegen_mistakes, which gives the mistakes' programs.
"""

import argparse
import ctypes
import fcntl
import glob
import os
import re
import subprocess
import sys
import shutil
import struct
import tempfile
import threading
import time
import unittest
import zipfile
from xml.etree import ElementTree

import harness as h
from harness import (FROZEN_SEED, CaseDirTest, line_end, message, read_dir,
                     reference_files, stream_of)
from harness import setUpModule, tearDownModule  # noqa: F401 (unittest's)

TRIPLES = [(5, 7, 100), (3, 10, 10**18)]


class SetterTest(CaseDirTest):
    def run_file(self, args, stream, cwd=None):
        """Runs casegen with standard input a plain file holding `stream`."""
        return h.run_file(cwd or self.dir, args, stream)[0]


class LeftoverInputTest(SetterTest):
    def test_numbers_after_the_last_case_of_a_file(self):
        cases = [
            ("", b""),
            ("7 7 7\n", message("warning: 3 numbers after the last case were "
                                "not read as cases (the case count is 2)")),
            ("\n 9", message("warning: 1 number after the last case was not "
                             "read as cases (the case count is 2)")),
            ("7 x\n", message("warning: 2 words after the last case were not "
                              "read as cases (the case count is 2)")),
            # Read only so far: a huge rest (a sparse file, say) is counted
            # in its first MiB. NULs are no numbers.
            ("1 " * (1 << 20), message(
                "warning: at least 524288 numbers after the last case were "
                "not read as cases (the case count is 2)")),
            ("\0" * (3 << 20), message(
                "warning: at least 1 word after the last case was not read "
                "as cases (the case count is 2)")),
        ]
        for rest, warning in cases:
            with self.subTest(rest=rest[:60]):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                result = self.run_file([], stream_of(TRIPLES) + rest)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", warning))
                # The files are as without the rest.
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, TRIPLES))

    def test_a_pipe_is_never_read_past_the_last_case(self):
        # A pipe that never ends: the run must still stop after case 2.
        yes = subprocess.Popen(["yes", "1"], stdout=subprocess.PIPE)
        try:
            result = subprocess.run(h.command(), stdin=yes.stdout,
                                    cwd=self.dir, capture_output=True,
                                    env=h.clock_env(), timeout=300)
        finally:
            yes.kill()
            yes.wait()
            yes.stdout.close()
        self.assertClean(result)
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [(1, 1, 1)]))
        # A pipe holding more than the cases: not a word about it.
        result = h.run(self.dir, stream_of(TRIPLES) + "7 7 7\n")
        self.assertClean(result)


class StalePairsTest(SetterTest):
    EARLIER = reference_files(FROZEN_SEED - 1, [(2, 3, 4)] * 4)
    OTHERS = {".3.in.bak": b"a", ".03.in": b"b", ".x.in": b"c",
              ".0.out": b"d"}

    def plant(self):
        self.put(self.EARLIER)
        self.put(self.OTHERS)
        os.mkdir(os.path.join(self.dir, ".5.in"))

    def test_stale_pairs_are_named_and_cleaned_exactly(self):
        self.plant()
        result = self.run_file([], stream_of(TRIPLES))
        self.assertEqual((result.returncode, result.stderr), (0, message(
            "warning: .3.in to .4.out are left from an earlier run; --clean "
            "removes them")))
        expected = {**self.EARLIER, **self.OTHERS, ".5.in": None,
                    **reference_files(FROZEN_SEED, TRIPLES)}
        self.assertEqual(read_dir(self.dir), expected)

        result = self.run_file(["--clean", "-v"], stream_of(TRIPLES))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(message("removed 4 case files left from an earlier "
                              "run"), result.stderr)
        self.assertNotIn(b"warning", result.stderr)
        for name in [".3.in", ".3.out", ".4.in", ".4.out"]:
            del expected[name]
        self.assertEqual(read_dir(self.dir), expected)

    def test_one_stale_file(self):
        self.put({".3.out": b"old"})
        result = self.run_file([], stream_of(TRIPLES))
        self.assertEqual(result.stderr, message(
            "warning: .3.out is left from an earlier run; --clean removes it"))


class CheckTest(SetterTest):
    SET = [(5, 7, 100), (0, 5, 9), (-2, 5, 9), (50, 10**12, 1000),
           (1000, 5000, 10**9), (40, 10**18, 10**18), (30, -1, 10)]

    def check(self, *args):
        result = h.run_casegen(["--check"] + list(args),
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.clock_env(), timeout=300)
        self.assertEqual(result.stdout, b"")
        return result

    def test_a_generated_set_holds(self):
        self.put(reference_files(FROZEN_SEED, self.SET))
        before = read_dir(self.dir)
        result = self.check()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = self.check("-v")
        self.assertEqual(result.returncode, 0)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), len(self.SET) + 1)
        self.assertEqual(lines[0], b"casegen: case 1: holds (5 values, "
                                   b"answer 1)")
        self.assertEqual(lines[-1], b"casegen: 7 cases checked, every pair "
                                    b"holds")
        self.assertEqual(read_dir(self.dir), before)

    def test_beside_a_run(self):
        # A run that writes meanwhile would show problems that do not exist
        # at rest: a check sees the pairs at rest, or says that a run is
        # writing; and it never makes the run fail.
        busy = message("another run is writing case files in this "
                       "directory: check again once it ends")
        # Many tiny cases, whose commits keep the directory changing.
        tiny = 200 if h.EMULATOR else 3000
        proc = self.start()
        proc.stdin.write(b"%d\n3 4 5\n" % (tiny + 1))
        proc.stdin.flush()
        self.wait_until(lambda: (".1.out" in os.listdir(self.dir) and
                                 not h.in_flight(self.dir, proc.pid)), proc)
        # The run waits for its next triple, holding the directory.
        result = self.check()
        self.assertEqual((result.returncode, result.stderr), (1, busy))
        proc.stdin.write(b"2 3 4\n" * tiny)
        proc.stdin.close()
        for _ in range(10):
            if proc.poll() is not None:
                break
            result = self.check()
            self.assertIn((result.returncode, result.stderr),
                          [(1, busy), (0, b"")])
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(proc.stderr.read(), b"")
        self.assertEqual((self.check().returncode), 0)

    def test_each_fault_is_one_line(self):
        good = reference_files(FROZEN_SEED, [(5, 7, 100)])
        good_in, good_out = good[".1.in"], good[".1.out"]
        header, values = good_in.split(line_end())
        le = line_end()
        other_le = b"\n" if le == b"\r\n" else b"\r\n"
        cases = [
            ("answer changed", {".1.out": b"2"},
             ".1.out: answer 2, expected 1"),
            ("value changed", {".1.in": header + le + b"37 61 66 45 8 "},
             ".1.out: answer 1, expected 0"),
            ("truncated", {".1.in": good_in[:-3]},
             ".1.in: not in casegen's format: value 4 of 5 is not followed "
             "by one blank"),
            ("a value short", {".1.in": header + le + b"37 61 66 45 "},
             ".1.in: not in casegen's format: the file ends before value 5 "
             "of 5"),
            ("text after", {".1.in": good_in + b"\n"},
             ".1.in: not in casegen's format: text after the last value"),
            ("value 0", {".1.in": header + le + b"37 61 0 45 1 "},
             ".1.in: not in casegen's format: value 3 of 5 is not a whole "
             "number from 1 to 2^63 - 1"),
            ("leading zero", {".1.in": header + le + b"37 061 66 45 1 "},
             ".1.in: not in casegen's format: value 2 of 5 is not a whole "
             "number from 1 to 2^63 - 1"),
            ("missing .out", {".1.out": None}, ".1.in: no .1.out"),
            ("missing .in", {".1.in": None}, ".1.out: no .1.in"),
            ("answer with a line end", {".1.out": b"1\n"},
             ".1.out: not in casegen's format: a line end after the answer"),
            ("answer with text after", {".1.out": b"1 x"},
             ".1.out: not in casegen's format: text after the answer"),
            ("two blanks in the header",
             {".1.in": b"5  7" + le + values},
             ".1.in: not in casegen's format: more than one blank after the "
             "value count in the header line"),
            ("an empty line after the header",
             {".1.in": header + le + le + values},
             ".1.in: not in casegen's format: an empty line after the header "
             "line"),
        ]
        for what, change, problem in cases:
            with self.subTest(what):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                files = {".1.in": good_in, ".1.out": good_out, **change}
                self.put({n: d for n, d in files.items() if d is not None})
                result = self.check()
                self.assertEqual((result.returncode, result.stderr),
                                 (1, message(problem)))
        # Either line end is the tool's format.
        for name in os.listdir(self.dir):
            os.remove(os.path.join(self.dir, name))
        self.put({".1.in": header + other_le + values, ".1.out": good_out})
        self.assertEqual(self.check().returncode, 0)

    def test_jobs_find_what_one_thread_finds(self):
        # Several threads read the cases; the lines, their order and the
        # status are those of one.
        files = reference_files(FROZEN_SEED, self.SET)
        files[".3.out"] = b"7"
        del files[".5.in"], files[".5.out"]
        files[".6.in"] = files[".6.in"][:-2]
        del files[".7.out"]
        self.put(files)
        one = self.check("-v")
        self.assertEqual(one.returncode, 1)
        self.assertEqual(len(one.stderr.splitlines()), 8, one.stderr)
        for jobs in ("2", "3", "0"):
            with self.subTest(jobs=jobs):
                result = self.check("-v", "--jobs=" + jobs)
                self.assertEqual((result.returncode, result.stderr),
                                 (one.returncode, one.stderr))

    def test_gaps_and_what_an_interrupted_run_left(self):
        # A set must be whole: numbers missing in between (or before the
        # first) and the leftovers of a killed run are problems, the
        # leftovers with what puts them right, and come first.
        files = reference_files(FROZEN_SEED, [(3, 4, 5)] * 6)
        for name in (".1.in", ".1.out", ".3.in", ".3.out", ".4.in",
                     ".4.out"):
            del files[name]
        files.update({".2.in.4242.0.tmp": b"x",
                      ".5.out.casegen-old": b"old",
                      ".casegen-lock": b"casegen lock\nabsent "
                      b"0000000000000000002 i-\n"})
        self.put(files)
        repair = (": left by an interrupted run; the next run that writes "
                  "cases here puts the directory right")
        result = self.check()
        self.assertEqual((result.returncode, result.stderr), (1, b"".join(
            message(line) for line in [
                ".casegen-lock" + repair,
                ".2.in.4242.0.tmp" + repair,
                ".5.out.casegen-old" + repair,
                "case 1 is missing: no .1.in or .1.out",
                "cases 3 to 4 are missing: no .3.in to .4.out"])))
        # A lock file of the user's is no leftover.
        os.remove(os.path.join(self.dir, ".2.in.4242.0.tmp"))
        os.remove(os.path.join(self.dir, ".5.out.casegen-old"))
        self.put({".casegen-lock": b"the user's own\n"})
        self.assertEqual(self.check().stderr, b"".join(
            message(line) for line in [
                "case 1 is missing: no .1.in or .1.out",
                "cases 3 to 4 are missing: no .3.in to .4.out"]))

    def test_files_that_are_not_read(self):
        self.put(reference_files(FROZEN_SEED, [(5, 7, 100)] * 3))
        outside = tempfile.mkdtemp(prefix="casegen-outside-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", outside]))
        with open(os.path.join(outside, "big"), "wb") as f:
            f.truncate(20000231)  # one byte past the largest case
        # A link to a good input file kept outside.
        os.rename(os.path.join(self.dir, ".1.in"),
                  os.path.join(outside, "good"))
        os.symlink(os.path.join(outside, "good"),
                   os.path.join(self.dir, ".1.in"))
        os.rename(os.path.join(outside, "big"),
                  os.path.join(self.dir, ".2.in"))
        os.remove(os.path.join(self.dir, ".3.out"))
        os.mkdir(os.path.join(self.dir, ".3.out"))
        result = self.check()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"".join([
            message(".1.in: not a plain file (a link, a directory or a "
                    "device): not read"),
            message(".2.in: larger than casegen writes (20000230 bytes at "
                    "most): not read"),
            message(".3.out: not a plain file (a link, a directory or a "
                    "device): not read"),
        ]))

    def test_check_in_another_directory_and_nothing_to_check(self):
        os.mkdir(os.path.join(self.dir, "set"))
        self.put({"set/.1.out": b"0"})
        result = self.check("-C", "set")
        self.assertEqual((result.returncode, result.stderr),
                         (1, message("set/.1.out: no set/.1.in")))
        result = self.check()
        self.assertEqual((result.returncode, result.stderr),
                         (1, message("no case files to check")))


def same_input(case, same_as, directory="set/"):
    """--check's warning of an input that is an earlier case's; none from a
    build without a SHA-256 library, which does not look."""
    if "sha256" in build_lacks():
        return b""
    return message("warning: %s.%d.in is the same input as %s.%d.in" %
                   (directory, case, directory, same_as))


class SameInputTest(SetterTest):
    # Repeated rules that draw no value give the same input; a copy of a
    # case with values another; one byte apart is not the same.
    SET = [(3, 10, 5), (0, 5, 9), (0, 5, 9), (-2, -3, 5), (0, 5, 9)]

    def put_set(self):
        os.mkdir(os.path.join(self.dir, "set"))
        files = reference_files(FROZEN_SEED, self.SET)
        files[".6.in"], files[".6.out"] = files[".1.in"], files[".1.out"]
        files[".7.in"], files[".7.out"] = b"1 5" + line_end() + b"3 ", b"1"
        files[".8.in"], files[".8.out"] = b"1 5" + line_end() + b"4 ", b"1"
        # The same input beside an answer that does not hold.
        files[".9.in"], files[".9.out"] = files[".1.in"], b"7"
        self.put({"set/" + name: data for name, data in files.items()})

    def test_check_warns_of_each_and_keeps_its_status(self):
        self.put_set()
        same = [(3, 2), (5, 2), (6, 1)]
        expected = b"".join(same_input(*pair) for pair in same) + message(
            "set/.9.out: answer 7, expected %s" %
            reference_files(FROZEN_SEED, self.SET)[".1.out"].decode()) + \
            same_input(9, 1)
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                result = h.run_casegen(["--check", "-C", "set", "-j", jobs],
                                       stdin=subprocess.DEVNULL, cwd=self.dir,
                                       env=h.clock_env(), timeout=300)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (1, b"", expected))
        os.remove(os.path.join(self.dir, "set", ".9.out"))
        os.remove(os.path.join(self.dir, "set", ".9.in"))
        result = h.run_casegen(["--check", "-C", "set"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.clock_env(), timeout=300)
        self.assertEqual((result.returncode, result.stderr),
                         (0, expected[:expected.index(b"casegen: set/.9")]))

    def test_larger_inputs_of_one_size(self):
        # Past the size digested at once: a copy, and an input of the same
        # size one digit apart, beside one of another size.
        files = reference_files(FROZEN_SEED, [(1000, 10**6, 10**9),
                                              (1200, 10**6, 10**9)])
        self.assertGreater(len(files[".1.in"]), 8192)
        header, values = files[".1.in"].split(line_end(), 1)
        digit = b"1" if values[:1] != b"1" else b"2"
        files[".3.in"] = files[".1.in"]
        files[".4.in"] = header + line_end() + digit + values[1:]
        files[".3.out"] = files[".4.out"] = files[".1.out"]
        self.put(files)
        result = h.run_casegen(["--check"], stdin=subprocess.DEVNULL,
                               cwd=self.dir, env=h.clock_env(), timeout=300)
        self.assertEqual(b"".join(line for line in
                                  result.stderr.splitlines(True)
                                  if b"warning" in line),
                         same_input(3, 1, directory=""))

    def test_report_lists_them(self):
        self.put_set()
        result = h.run_casegen(["--report", "-C", "set"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.clock_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        sections = result.stdout.decode().replace("\r\n", "\n").split("\n\n")
        if "sha256" in build_lacks():
            self.assertEqual(len(sections), 2)
            return
        self.assertEqual(len(sections), 3)
        self.assertEqual(sections[2], "case same_input_as\n"
                                      "   3 2\n"
                                      "   5 2\n"
                                      "   6 1\n"
                                      "   9 1\n")
        # Nothing said of them on standard error: the table lists them.
        self.assertNotIn(b"same input", result.stderr)


class MessagesTest(SetterTest):
    def bad(self, args):
        result = self.run_file(args, stream_of(TRIPLES))
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(os.listdir(self.dir), [])
        return result.stderr

    def test_option_messages(self):
        cases = [
            (["--verbose=3"], "option '--verbose' takes no value"),
            (["--help=x"], "option '--help' takes no value"),
            (["--version=1"], "option '--version' takes no value"),
            (["--verb=1"], "option '--verbose' takes no value"),
            (["--ver"], "option '--ver' is ambiguous: --verbose, --verify, "
             "--version"),
            (["--c"], "option '--c' is ambiguous: --clean, --check, "
             "--count-range"),
            (["--nope"], 'unknown option "--nope"'),
            (["--check", "--seed=1"],
             "--check writes nothing: --seed has no use with it"),
            (["--answer", "-j", "2"],
             "--answer reads the files named: --jobs has no use with it"),
            (["--check", "--jobs=x"],
             '--jobs takes a whole number from 0 to 256, not "x"'),
            (["--check", "-j", "257"],
             '--jobs takes a whole number from 0 to 256, not "257"'),
            (["--at=2"], "--at is an option of --add"),
            (["--check", "--timed"], "--timed is an option of --report"),
            (["--replace"], "--replace is an option of --add"),
            (["--add"], "--add takes one or more hand-made case files"),
            (["--add", "--seed=1", "x"],
             "--add writes the hand-made cases named: --seed has no use "
             "with it"),
            (["--add", "--at=0", "x"], "--at takes a case number from 1 to "
             '9223372036854775807, not "0"'),
            (["--check", "--start=2"],
             "--check writes nothing: --start has no use with it"),
            (["--start=x"], "--start takes a case number from 1 to "
             '9223372036854775807, not "x"'),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertEqual(self.bad(args), message(text) +
                                 b"Try 'casegen --help'." + line_end())

    def test_failing_output_of_help_and_version(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run(h.command() + args, stdout=full,
                                        stderr=subprocess.PIPE,
                                        env=h.plain_env(), timeout=300)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, message(
                    "write error: No space left on device"))

    def test_help_fits_help2man(self):
        result = self.run_file(["--help"], "")
        text = result.stdout.decode()
        for line in text.splitlines():
            self.assertLessEqual(len(line), 76, line)
            # No word broken across lines.
            self.assertFalse(line.endswith("-"), line)
        for status in ("  0  ", "  1  ", "  2  "):
            self.assertIn(status, text)

    def test_verbose_summary(self):
        result = self.run_file(["-v", "-C", "."], stream_of(TRIPLES))
        size = sum(map(len, reference_files(FROZEN_SEED, TRIPLES).values()))
        self.assertRegex(result.stderr, (
            "2 cases, %d bytes, processor level [a-z0-9]+%s$" %
            (size, line_end().decode())).encode())



class AnswerTest(SetterTest):
    def test_answers_of_hand_made_and_generated_cases(self):
        # The answer of each file in turn, the tool's own input files too
        # (whose header may end in CR LF); one line for each file that is
        # no case, and exit 1.
        files = reference_files(FROZEN_SEED, [(50, 10**12, 1000),
                                              (5, 7, 100)])
        files.update({"sample": b"5 5\n2 3 1 4 1\n",
                      "crlf": b"5\t5\r\n2 3 1 4 1",
                      "broken": b"3 5\n1 2\n"})
        self.put(files)
        result = h.run_casegen(["--answer", ".1.in", "sample", ".2.in",
                                "crlf"], stdin=subprocess.DEVNULL,
                               cwd=self.dir, env=h.clock_env(), timeout=300)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, le_lines(
            [files[".1.out"], b"9", files[".2.out"], b"9"]))
        result = h.run_casegen(["--answer", "broken", "missing", "sample"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.clock_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, le_lines([b"9"]))
        self.assertEqual(result.stderr.splitlines()[0],
                         b"casegen: broken:2: expected value 3 of 3, got end "
                         b"of input")
        self.assertTrue(result.stderr.splitlines()[1].startswith(
            b"casegen: cannot open missing: "))
        # Standard input where no file is named.
        result = self.run_file(["--answer"], "5 5\n2 3 1 4 1\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, le_lines([b"9"]), b""))


def case_bytes(count, limit, values):
    """A case's files as a run writes them: the header line, each value
    followed by one blank; the answer counted the plain way."""
    answer = sum(sum(values[i:j + 1]) <= limit for i in range(len(values))
                 for j in range(i, len(values))) % h.MODULUS
    return (b"%d %d" % (count, limit) + line_end() +
            b"".join(b"%d " % v for v in values), b"%d" % answer)


class AddTest(SetterTest):
    # Hand-made cases in any layout, and the case each one is.
    LAYOUTS = [
        (b"5 7\n3 1 4 1 5\n", (5, 7, [3, 1, 4, 1, 5])),
        (b"5\t7\r\n3 1 4 1 5", (5, 7, [3, 1, 4, 1, 5])),
        (b"\n\n +3  005\n\n2\n+3\n01 \n", (3, 5, [2, 3, 1])),
        (b"0 5\n", (0, 5, [])),
        (b"-3 4", (-3, 4, [])),
        (b"3 -1\n1 2 3\n", (3, -1, [1, 2, 3])),
        (b"2 9223372036854775807 9223372036854775807 1",
         (2, 2**63 - 1, [2**63 - 1, 1])),
    ]
    SLIPS = [b"3 5\n1 2\n", b"2 5\n1 0\n", b"1 5 2 3", b"x 1", b"",
             b"1000011 5\n", b"1 99999999999999999999 1"]

    def add(self, args, cwd=None):
        return h.run_casegen(["--add"] + args, stdin=subprocess.DEVNULL,
                             cwd=cwd or self.dir, env=h.clock_env(),
                             timeout=300)

    def hand(self, files):
        """Writes hand-made cases beside the set, which is in set/."""
        for name, data in files.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        return list(files)

    def set_files(self):
        return read_dir(os.path.join(self.dir, "set"))

    def setUp(self):
        super().setUp()
        os.mkdir(os.path.join(self.dir, "set"))

    def test_layouts_in_casegens_form(self):
        names = self.hand({"h%d" % k: text for k, (text, _) in
                           enumerate(self.LAYOUTS)})
        result = self.add(["-C", "set"] + names)
        self.assertClean(result)
        expected = {}
        for k, (_, case) in enumerate(self.LAYOUTS, 1):
            expected[".%d.in" % k], expected[".%d.out" % k] = case_bytes(*case)
        self.assertSameFiles(self.set_files(), expected)
        result = h.run_casegen(["--check", "-C", "set"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.clock_env(), timeout=300)
        # The first two layouts are one case.
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", same_input(2, 1)))

    def test_a_slip_writes_nothing(self):
        # Each slip is --answer's line, and not one pair is written, not
        # even those of the good files before it.
        self.hand({"good": self.LAYOUTS[0][0]})
        for slip in self.SLIPS:
            with self.subTest(slip=slip):
                self.hand({"slip": slip})
                result = self.add(["-C", "set", "good", "slip", "good"])
                answered = h.run_casegen(["--answer", "slip"],
                                         stdin=subprocess.DEVNULL,
                                         cwd=self.dir, env=h.clock_env(),
                                         timeout=300)
                self.assertEqual(answered.returncode, 1)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (1, b"", answered.stderr))
                self.assertEqual(self.set_files(), {})
        result = self.add(["-C", "set", "good", "missing", "slip"])
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.splitlines()
        self.assertTrue(lines[0].startswith(b"casegen: cannot open missing: "))
        self.assertEqual(lines[1], b'casegen: slip:1: the sum limit '
                         b'"99999999999999999999" is not a whole number in '
                         b'the signed 64-bit range')
        self.assertEqual(len(lines), 2)
        self.assertEqual(self.set_files(), {})

    def test_numbering_at_and_replace(self):
        names = self.hand({"a": b"2 3\n1 2", "b": b"1 1\n1"})
        a, b = case_bytes(2, 3, [1, 2]), case_bytes(1, 1, [1])
        run = reference_files(FROZEN_SEED, TRIPLES)
        self.put({"set/" + n: data for n, data in run.items()})
        # The next pairs after the highest one present.
        self.assertClean(self.add(["-C", "set"] + names))
        expected = {**run, ".3.in": a[0], ".3.out": a[1],
                    ".4.in": b[0], ".4.out": b[1]}
        self.assertSameFiles(self.set_files(), expected)
        # A pair that stands is refused, either file of it, before any
        # pair is written.
        self.put({"set/.7.out": b"a lone answer"})
        expected[".7.out"] = b"a lone answer"
        for at, name in (("2", ".2.in"), ("6", ".7.out")):
            with self.subTest(at=at):
                result = self.add(["-C", "set", "--at=" + at, "a", "b"])
                self.assertEqual((result.returncode, result.stderr), (1, message(
                    "set/%s stands; --replace replaces its pair" % name)))
                self.assertSameFiles(self.set_files(), expected)
        # The lone .7.out is named, as --check names it, while it is
        # out of the add's way.
        lone = message("warning: set/.7.out: no set/.7.in")
        for args in (["--at=2", "--replace", "b"], ["--at=8", "a", "b"],
                     ["a"]):
            result = self.add(["-C", "set"] + args)
            self.assertEqual((result.returncode, result.stdout,
                              result.stderr), (0, b"", lone))
        expected.update({".2.in": b[0], ".2.out": b[1], ".8.in": a[0],
                         ".8.out": a[1], ".9.in": b[0], ".9.out": b[1],
                         ".10.in": a[0], ".10.out": a[1]})
        self.assertSameFiles(self.set_files(), expected)
        # Past the last case number: refused, nothing written.
        result = self.add(["-C", "set", "--at=9223372036854775807", "a", "b"])
        self.assertEqual((result.returncode, result.stderr), (2, message(
            "--at=9223372036854775807 with 2 cases numbers cases past "
            "9223372036854775807")))
        self.assertSameFiles(self.set_files(), expected)

    def test_a_gap_past_the_end_is_refused(self):
        names = self.hand({"a": b"2 3\n1 2"})
        a = case_bytes(2, 3, [1, 2])
        cases = [
            ({}, "2", "--at=2 would leave case 1 missing: the set has no "
             "case"),
            ({".1.in": a[0], ".1.out": a[1], ".2.out": a[1]}, "5",
             "--at=5 would leave cases 3 to 4 missing: the set's last case "
             "is 2"),
        ]
        for files, at, line in cases:
            with self.subTest(at=at):
                shutil.rmtree(os.path.join(self.dir, "set"))
                os.mkdir(os.path.join(self.dir, "set"))
                self.put({"set/" + n: data for n, data in files.items()})
                for replace in ([], ["--replace"]):
                    result = self.add(["-C", "set", "--at=" + at] + replace +
                                      names)
                    self.assertEqual((result.returncode, result.stdout,
                                      result.stderr), (1, b"", message(line)))
                    self.assertSameFiles(self.set_files(), files)
        # Into the set, or right after its last case, is taken.
        self.assertClean(self.add(["-C", "set", "--at=2", "--replace"] +
                                  names))
        self.assertClean(self.add(["-C", "set", "--at=3"] + names))
        # A lone input file is named, and numbered past.
        self.put({"set/.9.in": a[0]})
        result = self.add(["-C", "set"] + names)
        self.assertEqual((result.returncode, result.stderr),
                         (0, message("warning: set/.9.in: no set/.9.out")))
        self.assertEqual(self.set_files()[".10.in"], a[0])

    def test_the_case_after_the_largest_number_is_refused(self):
        # The set, not the command line, is at fault.
        self.put({"set/.9223372036854775807.in": b"0 0\n",
                  "set/.9223372036854775807.out": b"0"})
        names = self.hand({"a": b"2 3\n1 2"})
        result = self.add(["-C", "set"] + names)
        self.assertEqual((result.returncode, result.stderr), (1, message(
            "the case after set/.9223372036854775807.in would be past "
            "9223372036854775807")))

    def test_start_keeps_hand_cases_and_draws_as_from_one(self):
        names = self.hand({"a": b"2 3\n1 2", "b": b"1 1\n1"})
        self.assertClean(self.add(["-C", "set"] + names))
        hand = self.set_files()

        def shifted(triples):
            return {".%d.%s" % (int(n.split(".")[1]) + 2, n.split(".")[2]):
                    data for n, data in
                    reference_files(FROZEN_SEED, triples).items()}

        # Cases large enough for -j's threads to take them.
        triples = TRIPLES + [(20000, 10**9, 10**9)] * 3
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                result = self.run_file(["-C", "set", "--start=3", "-j", jobs],
                                       stream_of(triples))
                self.assertClean(result)
                self.assertSameFiles(self.set_files(),
                                     {**hand, **shifted(triples)})
        # Only numbers past the run's last case are stale; --clean takes
        # them and leaves the hand cases.
        result = self.run_file(["-C", "set", "--start=3"], stream_of(TRIPLES))
        self.assertEqual((result.returncode, result.stderr), (0, message(
            "warning: set/.5.in to set/.7.out are left from an earlier run; "
            "--clean removes them")))
        self.assertClean(self.run_file(["-C", "set", "--start=3", "--clean"],
                                       stream_of(TRIPLES)))
        self.assertSameFiles(self.set_files(), {**hand, **shifted(TRIPLES)})
        # A last case past the largest number: refused, nothing written.
        result = self.run_file(["-C", "set", "--start=9223372036854775807"],
                               stream_of(TRIPLES))
        self.assertEqual((result.returncode, result.stderr), (2, message(
            "--start=9223372036854775807 with a case count of 2 numbers "
            "cases past 9223372036854775807")))
        self.assertSameFiles(self.set_files(), {**hand, **shifted(TRIPLES)})

    def test_hand_and_generated_cases_make_one_set(self):
        names = self.hand({"sample1": b"5 7\n3 1 4 1 5\n",
                           "sample2": b"3 5 2 3 1"})
        self.assertClean(self.add(["-C", "set"] + names))
        self.assertClean(self.run_file(["-C", "set", "--start=3"],
                                       stream_of(ReportTest.SET[:4])))
        for args in (["--check"], ["--report"], ["--export=plain", "out"]):
            with self.subTest(args=args):
                result = h.run_casegen(args + ["-C", "set"],
                                       stdin=subprocess.DEVNULL, cwd=self.dir,
                                       env=h.clock_env(), timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                # --report's warnings of mistakes no case catches alone.
                for line in result.stderr.splitlines():
                    self.assertTrue(line.startswith(
                        b"casegen: warning: no case catches "), line)
        self.assertEqual(len(os.listdir(os.path.join(self.dir, "out"))), 12)


class ExportTest(SetterTest):
    SET = [(5, 7, 100), (0, 5, 9), (4, 10, 1000)]

    def export(self, *args):
        return h.run_casegen(list(args), stdin=subprocess.DEVNULL,
                             cwd=self.dir, env=h.clock_env(), timeout=300)

    def make_set(self, triples=None):
        source = os.path.join(self.dir, "set")
        os.mkdir(source)
        files = reference_files(FROZEN_SEED, triples or self.SET)
        for name, data in files.items():
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        return files

    def tree(self, top):
        found = {}
        for root, _, names in os.walk(os.path.join(self.dir, top)):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, os.path.join(self.dir, top))
                          .replace(os.sep, "/")] = f.read()
        return found

    def test_each_layout(self):
        files = self.make_set()
        # The judge's form: LF only, the values on their own line without a
        # blank after the last, the answer and a line end.
        le = line_end()
        one = files[".1.in"].replace(le, b"\n", 1)[:-1] + b"\n"
        two = files[".2.in"].replace(le, b"\n", 1)
        three = files[".3.in"].replace(le, b"\n", 1)[:-1] + b"\n"
        ans = [files[".%d.out" % n] + b"\n" for n in (1, 2, 3)]
        layouts = {
            "plain": {"01.in": one, "01.out": ans[0], "02.in": two,
                      "02.out": ans[1], "03.in": three, "03.out": ans[2]},
            "problemtools": {
                "data/secret/01.in": one, "data/secret/01.ans": ans[0],
                "data/secret/02.in": two, "data/secret/02.ans": ans[1],
                "data/secret/03.in": three, "data/secret/03.ans": ans[2]},
            "polygon": {"tests/01": one, "tests/01.a": ans[0],
                        "tests/02": two, "tests/02.a": ans[1],
                        "tests/03": three, "tests/03.a": ans[2]},
            "cms": {"input/input0.txt": one, "output/output0.txt": ans[0],
                    "input/input1.txt": two, "output/output1.txt": ans[1],
                    "input/input2.txt": three, "output/output2.txt": ans[2]},
        }
        self.assertEqual(two, b"0 5\n")
        for layout, expected in layouts.items():
            with self.subTest(layout):
                result = self.export("--export=" + layout, "-C", "set",
                                     "out-" + layout)
                self.assertEqual((result.returncode, result.stdout), (0, b""))
                self.assertEqual(left_out_only(result.stderr), b"")
                tree = self.tree("out-" + layout)
                # The input validator: validator_test.py runs it.
                validator = {"problemtools":
                             "input_validators/validator/validator.cpp",
                             "polygon": "files/validator.cpp"}.get(layout)
                if validator:
                    self.assertIn(b"int main()", tree.pop(validator))
                self.assertEqual(cases_of(tree), expected)
        # Samples and the first number.
        result = self.export("--export=problemtools", "--samples=1,3",
                             "--first=9", "-C", "set", "pkg")
        self.assertEqual((result.returncode, left_out_only(result.stderr)),
                         (0, b""))
        self.assertEqual(sorted(cases_of(self.tree("pkg"))), [
            "data/sample/09.ans", "data/sample/09.in", "data/sample/11.ans",
            "data/sample/11.in", "data/secret/10.ans", "data/secret/10.in"])
        self.assertEqual(sorted(os.listdir(self.dir)), [
            "out-cms", "out-plain", "out-polygon", "out-problemtools", "pkg",
            "set"])

    def test_jobs_write_what_one_thread_writes(self):
        self.make_set([(5, 7, 100), (0, 5, 9), (40000, 10**12, 10**18),
                       (4, 10, 1000), (30000, 10**6, 1000)])
        result = self.export("--export=plain", "-C", "set", "one")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = self.export("--export=plain", "-j", "3", "-C", "set",
                             "three")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.tree("three"), self.tree("one"))

    def test_what_is_refused(self):
        files = self.make_set()
        os.mkdir(os.path.join(self.dir, "full"))
        with open(os.path.join(self.dir, "full", "x"), "wb") as f:
            f.write(b"mine")
        os.mkdir(os.path.join(self.dir, "empty"))
        result = self.export("--export=plain", "-C", "set", "full")
        self.assertEqual((result.returncode, result.stderr), (1, message(
            "cannot export into full: it must be absent or an empty "
            "directory")))
        self.assertEqual(self.tree("full"), {"x": b"mine"})
        # An empty directory is taken.
        result = self.export("--export=plain", "-C", "set", "empty")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(len(self.tree("empty")), 6)
        # A set that does not hold: --check's lines, and nothing written.
        with open(os.path.join(self.dir, "set", ".2.out"), "wb") as f:
            f.write(b"7")
        result = self.export("--export=plain", "-C", "set", "out")
        self.assertEqual((result.returncode, result.stderr), (1, (
            message("set/.2.out: answer 7, expected 0") +
            message("nothing exported: the set does not hold"))))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out")))
        result = self.export("--export=zip", "out")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.splitlines()[0], b'casegen: --export '
                         b'takes plain, problemtools, polygon, cms or '
                         b'domjudge, not "zip"')
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["empty", "full", "set"])
        del files

    def test_an_export_killed_midway_leaves_nothing(self):
        # Killed at some moment of its writing: the destination is absent,
        # and what was half written goes with the next export.
        self.make_set([(200000, 10**12, 10**18)] * (2 if h.EMULATOR else 6))
        result = self.export("--export=plain", "-C", "set", "whole")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        whole = self.tree("whole")
        shutil.rmtree(os.path.join(self.dir, "whole"))
        for i in range(3):
            with self.subTest(round=i):
                proc = subprocess.Popen(
                    h.command() + ["--export=plain", "-C", "set", "out"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, cwd=self.dir, env=h.clock_env())
                self.addCleanup(self.finish_quietly, proc)
                self.wait_until(lambda: "out.casegen-export" in
                                os.listdir(self.dir), proc)
                time.sleep(0.01 * i)
                proc.kill()
                out = os.path.join(self.dir, "out")
                proc.wait(timeout=120)
                # Whole, where the kill came after the last rename (under
                # wine, whose exit takes longer, it often comes while the
                # process ends); else absent.
                if os.path.exists(out):
                    self.assertEqual(self.tree("out"), whole)
                    shutil.rmtree(out)
                result = self.export("--export=plain", "-C", "set", "out")
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(sorted(os.listdir(self.dir)), ["out", "set"])
                shutil.rmtree(os.path.join(self.dir, "out"))

    def finish_quietly(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=60)
        proc.stdout.close()
        proc.stderr.close()

    # What a killed export leaves: its lock file, marked, and no lock held.
    LOCK = ".casegen-export-lock"
    MARK = b"casegen export\n"

    def snapshot(self, top):
        """Every name under `top`: a file's bytes, a link's target, or
        "dir"; links are not followed."""
        found = {}
        for root, dirs, names in os.walk(top):
            for name in dirs + names:
                path = os.path.join(root, name)
                key = os.path.relpath(path, top).replace(os.sep, "/")
                if os.path.islink(path):
                    found[key] = ("link", os.readlink(path))
                elif os.path.isdir(path):
                    found[key] = "dir"
                else:
                    with open(path, "rb") as f:
                        found[key] = f.read()
        return found

    def test_what_stands_in_the_way(self):
        self.make_set()
        self.assertClean(self.export("--export=plain", "-C", "set", "whole"))
        whole = self.snapshot(os.path.join(self.dir, "whole"))
        temp = "out.casegen-export"

        def notes(w):
            os.mkdir(os.path.join(w, temp))
            self.write(w, temp + "/notes.txt", b"notes")

        def plain_file(w):
            self.write(w, temp, b"mine")

        def link(w):
            os.mkdir(os.path.join(w, "mine"))
            self.write(w, "mine/notes.txt", b"notes")
            os.symlink(os.path.join(w, "mine"), os.path.join(w, temp))

        def foreign_lock(w):
            os.mkdir(os.path.join(w, temp))
            self.write(w, temp + "/" + self.LOCK, b"mine\n")
            self.write(w, temp + "/01.in", b"mine")

        def leftover(w):
            os.makedirs(os.path.join(w, temp, "sub", "deeper"))
            self.write(w, temp + "/" + self.LOCK, self.MARK)
            self.write(w, temp + "/01.in", b"half")
            self.write(w, temp + "/sub/deeper/x", b"x")

        def empty(w):
            os.mkdir(os.path.join(w, temp))

        def held(w):
            leftover(w)
            fd = os.open(os.path.join(w, temp, self.LOCK), os.O_RDWR)
            self.addCleanup(os.close, fd)
            # An open file description's lock, as casegen's own: a process
            # lock would go with the first file of ours closed.
            fcntl.fcntl(fd, fcntl.F_OFD_SETLK,
                        struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 1, 0))

        def source_named_temp(w):
            os.rename(os.path.join(w, "set"), os.path.join(w, temp))

        def empty_here(w):
            os.mkdir(os.path.join(w, "here"))

        in_the_way = ("cannot export into out: out.casegen-export is in the "
                      "way, and is not what an interrupted export left")
        # What is planted, the export's arguments after --export=plain and
        # the directory it runs in, and its line (None: it exports).
        rows = [
            ("a directory of notes", notes, ["-C", "set", "out"], ".",
             in_the_way),
            ("a file", plain_file, ["-C", "set", "out"], ".", in_the_way),
            ("a link to a directory", link, ["-C", "set", "out"], ".",
             in_the_way),
            ("a lock file of another's", foreign_lock, ["-C", "set", "out"],
             ".", in_the_way),
            ("a live export's", held, ["-C", "set", "out"], ".",
             "cannot export into out: another export into it is running"),
            ("the source itself", source_named_temp,
             ["-C", temp, "out"], ".",
             "cannot export into out: out.casegen-export holds the set"),
            ("the source as the destination", None, ["-C", "set", "set"],
             ".", "cannot export into set: it is the set"),
            ("a destination inside the source", None,
             ["-C", "set", "set/.6.in"], ".",
             "cannot export into set/.6.in: it is inside the set"),
            ("a destination holding the source", None, ["-C", "set", "."],
             ".", "cannot export into .: it holds the set"),
            ("a killed export's leftover", leftover, ["-C", "set", "out"],
             ".", None),
            ("an empty directory", empty, ["-C", "set", "out"], ".", None),
            ("the current directory, empty", empty_here,
             ["-C", "../set", "."], "here", None),
        ]
        for what, plant, args, cwd, line in rows:
            with self.subTest(what):
                w = tempfile.mkdtemp(dir=self.dir)
                shutil.copytree(os.path.join(self.dir, "set"),
                                os.path.join(w, "set"))
                if plant:
                    plant(w)
                before = self.snapshot(w)
                result = h.run_casegen(
                    ["--export=plain"] + args, stdin=subprocess.DEVNULL,
                    cwd=os.path.join(w, cwd), env=h.clock_env(), timeout=300)
                after = self.snapshot(w)
                if line is not None:
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, message(line)))
                    self.assertEqual(after, before)
                    continue
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                out = "here" if cwd == "here" else "out"
                self.assertEqual(
                    self.snapshot(os.path.join(w, out)), whole)
                def others(tree):
                    return {k: v for k, v in tree.items()
                            if k.split("/")[0] not in (out, temp)}
                self.assertEqual(others(after), others(before))
                self.assertNotIn(temp, after)

    def write(self, top, name, data):
        with open(os.path.join(top, name), "wb") as f:
            f.write(data)

    def test_two_exports_at_once(self):
        # Started together or a little apart into one destination: one
        # exports the whole set, the other is refused, and no exit 0 leaves
        # a part of a copy.
        self.make_set([(200000, 10**12, 10**18)] * (2 if h.EMULATOR else 6))
        self.assertClean(self.export("--export=plain", "-C", "set", "whole"))
        refusals = [message("cannot export into out: " + reason) for reason in
                    ("another export into it is running",
                     "it must be absent or an empty directory")]
        for i in range(4 if h.EMULATOR else 12):
            with self.subTest(round=i):
                for left in ("out", "out.casegen-export"):
                    shutil.rmtree(os.path.join(self.dir, left), True)
                procs = []
                for k in range(2):
                    if k:
                        time.sleep(0.01 * (i % 4))
                    procs.append(subprocess.Popen(
                        h.command() + ["--export=plain", "-C", "set", "out"],
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, cwd=self.dir,
                        env=h.clock_env()))
                    self.addCleanup(self.finish_quietly, procs[-1])
                ends = sorted((p.wait(timeout=300), p.stderr.read())
                              for p in procs)
                self.assertEqual(ends[0], (0, b""))
                self.assertEqual(ends[1][0], 1, ends)
                self.assertIn(ends[1][1], refusals)
                self.assertEqual(subprocess.run(
                    ["diff", "-r", "whole", "out"], cwd=self.dir).returncode,
                    0)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["out", "set", "whole"])

    def test_a_directory_swapped_for_a_link_while_a_leftover_goes(self):
        # While a killed export's leftover is removed, each directory in it
        # is swapped again and again with a link to a directory outside
        # whose files have the same names: nothing outside is removed.
        self.make_set()
        libc = ctypes.CDLL(None, use_errno=True)
        exchange = 2  # RENAME_EXCHANGE
        at_cwd = -100
        temp = os.path.join(self.dir, "out.casegen-export")
        outside = os.path.join(self.dir, "outside")
        count = 300 if h.EMULATOR else 2000
        os.mkdir(outside)
        for k in range(count):
            self.write(outside, "f%d" % k, b"keep")
        for i in range(3):
            for left in ["out", temp] + glob.glob(
                    os.path.join(self.dir, "link*")):
                if os.path.islink(left):
                    os.remove(left)
                else:
                    shutil.rmtree(os.path.join(self.dir, left), True)
            os.mkdir(temp)
            self.write(temp, self.LOCK, self.MARK)
            pairs = []
            for d in range(10):
                sub = os.path.join(temp, "sub%d" % d)
                link = os.path.join(self.dir, "link%d" % d)
                os.mkdir(sub)
                os.symlink(outside, link)
                pairs.append((sub.encode(), link.encode()))
                for k in range(count):
                    self.write(sub, "f%d" % k, b"")
            stop = threading.Event()
            swapping = threading.Event()

            def swap():
                while not stop.is_set():
                    for sub, link in pairs:
                        if libc.renameat2(at_cwd, sub, at_cwd, link,
                                          exchange) == 0:
                            swapping.set()

            swapper = threading.Thread(target=swap)
            swapper.start()
            try:
                self.assertTrue(swapping.wait(timeout=60))
                result = self.export("--export=plain", "-C", "set", "out")
            finally:
                stop.set()
                swapper.join()
            self.assertIn(result.returncode, (0, 1), result.stderr)
            kept = set(os.listdir(outside))
            self.assertEqual(len(kept), count, "removed outside: %r" % sorted(
                {"f%d" % k for k in range(count)} - kept)[:5])

    def test_first_number_in_range(self):
        self.make_set()
        top = 2**63 - 1
        rows = [
            (top, 2, message("--first=%d would number case 2 past %d" %
                             (top, top)), []),
            (top - 2, 0, b"", ["%d.%s" % (n, x) for n in range(top - 2, top + 1)
                               for x in ("in", "out")]),
            (top + 1, 2, message(
                '--first takes a whole number from 0 to %d, not "%d"' %
                (top, top + 1)) + b"Try 'casegen --help'." + line_end(),
             None),
        ]
        for first, status, stderr, names in rows:
            with self.subTest(first=first):
                shutil.rmtree(os.path.join(self.dir, "out"), True)
                result = self.export("--export=plain", "--first=%d" % first,
                                     "-C", "set", "out")
                self.assertEqual((result.returncode, result.stderr),
                                 (status, stderr))
                out = os.path.join(self.dir, "out")
                self.assertEqual(sorted(os.listdir(out))
                                 if os.path.exists(out) else [], names or [])
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["out", "set"] if names else ["set"])


class PackageTest(SetterTest):
    # Cases that catch several mistakes: a negative limit, sums past 2^31
    # and 2^63, values past 2^31.
    SET = [(5, 7, 100), (0, 5, 9), (3, -1, 10), (20, 10**18, 2**40),
           (30, 2**62, 2**62), (60000, 10**12, 10**7)]
    export = ExportTest.export
    make_set = ExportTest.make_set
    tree = ExportTest.tree

    def numbered(self, layout, cases, *args):
        self.make_set([(1, 5, 9)] * cases)
        result = self.export("--export=" + layout, *args, "-C", "set", "out")
        self.assertEqual((result.returncode, left_out_only(result.stderr)),
                         (0, b""))
        tree = self.tree("out")
        shutil.rmtree(os.path.join(self.dir, "out"))
        shutil.rmtree(os.path.join(self.dir, "set"))
        return tree

    def test_numbering_each_importer_reads(self):
        # Polygon and plain at %02d, never padded to the widest; cms from 0;
        # problemtools padded to the widest, so that the names sort.
        def names(layout, n):
            return {"plain": "%02d.in" % n, "polygon": "tests/%02d" % n,
                    "cms": "input/input%d.txt" % (n - 1)}[layout]
        for cases in (1, 99, 100, 120):
            for layout in ("plain", "polygon", "cms"):
                with self.subTest(layout=layout, cases=cases):
                    tree = self.numbered(layout, cases)
                    inputs = sorted(p for p in cases_of(tree)
                                    if not p.endswith((".a", ".out")) and
                                    not p.startswith("output/"))
                    self.assertEqual(inputs, sorted(
                        names(layout, n) for n in range(1, cases + 1)))
            with self.subTest(layout="problemtools", cases=cases):
                tree = self.numbered("problemtools", cases)
                width = max(2, len(str(cases)))
                self.assertIn("data/secret/%0*d.in" % (width, cases), tree)
        tree = self.numbered("polygon", 100, "--samples=2,100")
        xml = ElementTree.fromstring(tree["problem.xml"])
        testset = xml.find("judging/testset")
        self.assertEqual(testset.find("test-count").text, "100")
        samples = [n + 1 for n, test in enumerate(testset.iter("test"))
                   if test.get("sample") == "true"]
        self.assertEqual(samples, [2, 100])
        tree = self.numbered("cms", 3, "--samples=1,3")
        self.assertIn(b'public_testcases: "0,2"\n', tree["task.yaml"])

    def test_a_first_number_the_importer_skips_is_refused(self):
        self.make_set()
        for layout, first, reason in (
                ("polygon", "0", b"--export=polygon numbers the tests from 1"),
                ("polygon", "2", b"--export=polygon numbers the tests from 1"),
                ("cms", "1", b"--export=cms numbers the tests from 0")):
            with self.subTest(layout=layout, first=first):
                result = self.export("--export=" + layout, "--first=" + first,
                                     "-C", "set", "out")
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith(b"casegen: " +
                                                         reason))
                self.assertFalse(os.path.exists(os.path.join(self.dir,
                                                             "out")))

    def test_metadata(self):
        self.make_set()
        result = self.export("--export=problemtools", "--name=bounded",
                             "--title=Bounded \"Stretches\"",
                             "--time-limit=2.5", "--memory-limit=512",
                             "--samples=1", "-C", "set", "bounded")
        self.assertEqual(result.returncode, 0)
        tree = self.tree("bounded")
        # Only keys both the legacy and the 2023-07 format take.
        yaml = tree["problem.yaml"].decode().splitlines()
        self.assertEqual(yaml[0], 'name: "Bounded \\"Stretches\\""')
        if "sha256" not in build_lacks():
            self.assertRegex(yaml.pop(1), r"^uuid: [0-9a-f]{8}-[0-9a-f]{4}-"
                             r"8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
        self.assertEqual(yaml[1:], ["limits:", "  memory: 512"])
        self.assertEqual(tree[".timelimit"], b"2.5\n")
        self.assertIn(b"\\problemname{Bounded \"Stretches\"}",
                      tree["problem_statement/problem.en.tex"])
        self.assertIn("data/sample/01.in", tree)
        result = self.export("--export=polygon", "--time-limit=2.5",
                             "--memory-limit=512", "-C", "set", "poly")
        xml = ElementTree.fromstring(self.tree("poly")["problem.xml"])
        judging = xml.find("judging")
        self.assertEqual((judging.get("input-file"),
                          judging.get("output-file")), ("", ""))
        testset = judging.find("testset")
        self.assertEqual(
            [testset.find(k).text for k in (
                "time-limit", "memory-limit", "test-count",
                "input-path-pattern", "answer-path-pattern")],
            ["2500", str(512 << 20), str(len(self.SET)), "tests/%02d",
             "tests/%02d.a"])
        checker = xml.find("assets/checker")
        self.assertEqual((checker.get("type"), checker.get("name")),
                         ("testlib", "std::wcmp.cpp"))
        # The validator the package carries, named where Polygon reads it.
        validator = xml.find("assets/validators/validator/source")
        self.assertEqual(validator.get("path"), "files/validator.cpp")
        self.assertIn("files/validator.cpp", self.tree("poly"))
        tags = [s.get("tag") for s in xml.iter("solution")]
        self.assertEqual(tags.count("main"), 1)
        result = self.export("--export=cms", "--time-limit=2.5",
                             "--samples=2", "-C", "set", "task")
        task = self.tree("task")
        self.assertEqual(task["task.yaml"].decode().splitlines(), [
            'name: "stretches"', 'title: "Bounded Stretches"',
            "time_limit: 2.5", "memory_limit: 256",
            "n_input: %d" % len(self.SET), 'infile: ""', 'outfile: ""',
            "primary_language: en", 'public_testcases: "1"',
            "token_mode: disabled"])
        if "pdf" in build_lacks():
            self.assertNotIn("statement/statement.pdf", task)
            self.assertIn(b"lacks statement/statement.pdf", result.stderr)
        else:
            self.assertTrue(task["statement/statement.pdf"]
                            .startswith(b"%PDF-"))
        for bad in ("--name=Big", "--name=", "--time-limit=0",
                    "--time-limit=1.2345", "--memory-limit=8"):
            with self.subTest(bad):
                result = self.export("--export=problemtools", bad, "-C",
                                     "set", "refused")
                self.assertEqual(result.returncode, 2)

    def test_the_statement_gives_the_declared_ranges(self):
        self.make_set()
        declared = [
            "\\item $0 \\le n \\le 60\\,000$",
            "\\item $1 \\le a_k \\le "
            "4\\,611\\,686\\,018\\,427\\,387\\,904$",
            "\\item $-1 \\le L \\le "
            "4\\,611\\,686\\,018\\,427\\,387\\,904$"]
        for layout, statement in (
                ("problemtools", "problem_statement/problem.en.tex"),
                ("polygon", "statements/english/problem.tex"),
                ("polygon", "statement-sections/english/input.tex")):
            with self.subTest(layout=layout, statement=statement):
                out = "out-" + layout
                if not os.path.exists(os.path.join(self.dir, out)):
                    result = self.export(
                        "--export=" + layout, "--count-range=0..60000",
                        "--value-range=1..2^62", "--limit-range=-1..2^62",
                        "-C", "set", out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                text = self.tree(out)[statement].decode()
                lines = [line for line in text.splitlines()
                         if line.startswith("\\item $")]
                self.assertEqual(lines, declared)

    def test_a_second_export_is_the_same_bytes(self):
        self.make_set()
        for layout in ("problemtools", "polygon", "cms"):
            with self.subTest(layout):
                for out in ("a", "b"):
                    result = self.export("--export=" + layout, "--samples=1",
                                         "-C", "set", out)
                    self.assertEqual(result.returncode, 0)
                self.assertEqual(self.tree("a"), self.tree("b"))
                shutil.rmtree(os.path.join(self.dir, "a"))
                shutil.rmtree(os.path.join(self.dir, "b"))

    def test_what_each_build_lacks(self):
        # Debian packages every library natively, and no zip or PDF library
        # for mingw-w64 (whose SHA-256 is Windows' own).
        if not h.EMULATOR:
            self.assertEqual(build_lacks(), set())
        elif h.WINDOWS:
            self.assertEqual(build_lacks(), {"pdf", "zip"})

    def test_zip(self):
        self.make_set()
        if "zip" in build_lacks():
            result = self.export("--export=problemtools", "-C", "set",
                                 "p.zip")
            self.assertEqual(result.returncode, 2)
            self.assertIn(b"this build has no zip library", result.stderr)
            self.assertEqual(sorted(os.listdir(self.dir)), ["set"])
            return
        self.export("--export=problemtools", "-C", "set", "stretches")
        tree = self.tree("stretches")
        for layout, prefix in (("problemtools", "stretches/"),
                               ("domjudge", "")):
            with self.subTest(layout):
                for out in ("a.zip", "b.zip"):
                    result = self.export("--export=" + layout, "-C", "set",
                                         out)
                    self.assertEqual(result.returncode, 0)
                with open(os.path.join(self.dir, "a.zip"), "rb") as f:
                    first = f.read()
                with open(os.path.join(self.dir, "b.zip"), "rb") as f:
                    self.assertEqual(f.read(), first)
                with zipfile.ZipFile(os.path.join(self.dir, "a.zip")) as z:
                    files = {i.filename[len(prefix):]: z.read(i)
                             for i in z.infolist() if not i.is_dir()}
                    self.assertTrue(all(i.filename.startswith(prefix)
                                        for i in z.infolist()))
                self.assertEqual(files, tree)
                result = self.export("--export=" + layout, "-C", "set",
                                     "a.zip")
                self.assertEqual(result.returncode, 1)
                os.remove(os.path.join(self.dir, "a.zip"))
                os.remove(os.path.join(self.dir, "b.zip"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["set", "stretches"])

    def test_only_a_zip_or_a_pdf_loads_its_library(self):
        # Loading libzip (and libcrypto) and libhpdf (and libpng) costs a
        # run more than a small set takes to write: only the runs that
        # write an archive or a statement load them.
        if h.EMULATOR:
            self.skipTest("the native dynamic loader's own lines")
        self.make_set()
        env = dict(h.clock_env(), LD_DEBUG="libs")
        for args, stream, wanted in (
                ([], stream_of([(3, 5, 9)]), set()),
                (["--check", "-C", "set"], "", set()),
                (["--export=domjudge", "-C", "set", "d.zip"], "", {b"zip"}),
                (["--export=cms", "-C", "set", "c"], "", {b"hpdf"})):
            with self.subTest(args):
                result = h.run_casegen(args, input=stream.encode(),
                                       cwd=self.dir, env=env, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                loaded = set(re.findall(rb"find library=lib(zip|hpdf)\b",
                                        result.stderr))
                self.assertEqual(loaded, wanted)

    @unittest.skipUnless(shutil.which("gcc") and shutil.which("g++"),
                         "needs gcc and g++ to build the solutions")
    def test_each_placed_program_gets_its_verdict(self):
        files = self.make_set()
        result = self.export("--export=problemtools", "-C", "set", "pt")
        self.assertEqual(result.returncode, 0)
        result = self.export("--export=polygon", "-C", "set", "poly")
        self.assertEqual(result.returncode, 0)
        tree = self.tree("pt")
        xml = ElementTree.fromstring(self.tree("poly")["problem.xml"])
        polygon = {os.path.basename(s.find("source").get("path")):
                   s.get("tag") for s in xml.iter("solution")}
        inputs = [tree["data/secret/%02d.in" % n]
                  for n in range(1, len(self.SET) + 1)]
        answers = [files[".%d.out" % n] + b"\n"
                   for n in range(1, len(self.SET) + 1)]
        allowed = {"accepted": {"AC"}, "wrong_answer": {"AC", "WA"},
                   "run_time_error": {"AC", "RE"}}
        needed = {"accepted": "AC", "wrong_answer": "WA",
                  "run_time_error": "RE"}
        placed = [p for p in tree if p.startswith("submissions/")]
        self.assertIn("submissions/accepted/main.cpp", placed)
        self.assertGreater(len(placed), 1)
        self.assertFalse(any("time_limit" in p for p in placed))
        build = os.path.join(self.dir, "build")
        os.mkdir(build)
        for path in placed:
            folder, name = path.split("/")[1:]
            with self.subTest(name):
                source = os.path.join(build, name)
                with open(source, "wb") as f:
                    f.write(tree[path])
                compiler = ["gcc", "-std=gnu17"] if name.endswith(".c") else \
                    ["g++", "-std=gnu++17"]
                subprocess.run(compiler + ["-O2", "-w", "-o", source + ".bin",
                                           source], check=True, timeout=300)
                verdicts = []
                for data, answer in zip(inputs, answers):
                    run = subprocess.run([source + ".bin"], input=data,
                                         capture_output=True, timeout=60)
                    verdicts.append("RE" if run.returncode != 0 else
                                    "AC" if run.stdout == answer else "WA")
                self.assertLessEqual(set(verdicts), allowed[folder])
                self.assertIn(needed[folder], verdicts)
                tag = {"accepted": "main", "wrong_answer": "wrong-answer",
                       "run_time_error": "rejected"}[folder]
                self.assertEqual(polygon[name], tag)


class ReportTest(SetterTest):
    # The overflow regions of each mistake, and cases past the modulus and
    # 2^31 stretches.
    SET = [(5, 7, 100), (0, 5, 9), (3, -1, 10), (20, 10**18, 2**40),
           (70000, 10**9, 1000), (30, 2**63 - 1, 2**63 - 1),
           (50000, 10**12, 2**33), (40, 2**62, 2**62)]
    # Cases made by hand after them: a stretch that sums to the limit
    # exactly, and window and prefix sums that pass 2^63 - 1.
    HAND_MADE = [b"2 5\n2 3 ", b"2 4611686018427387904\n" +
                 b"4611686018427387904 " * 2,
                 b"4 9223372036854775807\n" + b"4611686018427387904 " * 4]
    HAND_MADE_ANSWERS = [b"3", b"2", b"4"]

    def put_set(self):
        files = reference_files(FROZEN_SEED, self.SET)
        for k, (text, answer) in enumerate(zip(self.HAND_MADE,
                                               self.HAND_MADE_ANSWERS)):
            number = len(self.SET) + 1 + k
            files[".%d.in" % number] = text
            files[".%d.out" % number] = answer
        self.put(files)
        return files

    def mistakes(self):
        """The table of the mistakes as casegen_mistakes gives it: each
        one's name, verdict and whole C program, in the report's order."""
        build = tempfile.mkdtemp(prefix="casegen-mistakes-")
        self.addCleanup(shutil.rmtree, build, True)
        for args in (["list"], ["programs", "."]):
            result = subprocess.run(h.EMULATOR + [MISTAKES_TOOL] + args,
                                    cwd=build, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=300)
            if h.failed_to_start(result):
                result = subprocess.run(
                    h.EMULATOR + [MISTAKES_TOOL] + args, cwd=build,
                    capture_output=True, stdin=subprocess.DEVNULL,
                    timeout=300)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            if args == ["list"]:
                listed = [line.split(" ", 1) for line in
                          result.stdout.decode().splitlines()]
        table = []
        for name, verdict in listed:
            with open(os.path.join(build, name + ".c")) as f:
                table.append((name, verdict, f.read()))
        return table

    def report(self):
        result = h.run_casegen(["--report"], stdin=subprocess.DEVNULL,
                               cwd=self.dir, env=h.clock_env(), timeout=300)
        # Text lines: CR LF on Windows.
        table, mistakes = result.stdout.decode().replace(
            "\r\n", "\n").split("\n\n")
        rows = [line.split() for line in table.splitlines()]
        return result, rows, [line.split() for line in mistakes.splitlines()]

    def test_the_table(self):
        files = self.put_set()
        result, rows, mistakes = self.report()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(rows[0], ["case", "values", "limit", "smallest",
                                   "largest", "total", "raw", "answer",
                                   "quadratic_steps", "brute_steps",
                                   "catches"])
        for number, row in enumerate(rows[1:len(self.SET) + 1], 1):
            values = [int(v) for v in
                      files[".%d.in" % number].split(line_end(), 1)[1].split()]
            self.assertEqual(row[:8], [
                str(number), str(self.SET[number - 1][0]),
                str(self.SET[number - 1][1]),
                str(min(values)) if values else "-",
                str(max(values)) if values else "-", str(sum(values)),
                row[6], files[".%d.out" % number].decode()])
            self.assertEqual(int(row[6]) % h.MODULUS, int(row[7]))
            # The steps of quadratic and brute: none under a negative limit,
            # where their programs return at once.
            n, limit = len(values), self.SET[number - 1][1]
            self.assertEqual(row[8:10], ["0", "0"] if limit < 0 else [
                str(n * (n + 1) // 2), str(int(row[6]) + n)])
        self.assertEqual([m[0] for m in mistakes[1:]],
                         [name for name, _, _ in self.mistakes()])
        # Each mistake that no case catches is named.
        # As the manual's programs bear out (the next test).
        self.assertEqual([m[1] for m in mistakes[1:]], [
            "5", "5", "7,10,11", "7,10,11", "9,10", "10,11", "10,11", "3",
            "3", "5", "5"])
        uncaught = [m[0] for m in mistakes[1:] if m[1] == "-"]
        self.assertEqual(result.stderr, b"".join(
            message("warning: no case catches " + m) for m in uncaught))

    def test_timed_report_adds_the_seconds(self):
        # Far from the limit the seconds agree with the steps: the timed
        # table is the plain one with two columns more.
        self.put(reference_files(FROZEN_SEED, [(1000000, 1000, 1000),
                                               (5, 7, 100)]))
        plain, rows, _ = self.report()
        # On the running clock: a frozen one would time every step at 0.
        result = h.run_casegen(["--report", "--timed"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual((plain.returncode, result.returncode), (0, 0))
        self.assertEqual(result.stderr, plain.stderr)
        timed = [line.split() for line in result.stdout.decode().replace(
            "\r\n", "\n").split("\n\n")[0].splitlines()]
        self.assertEqual(timed[0][9], "quadratic_s")
        self.assertEqual(timed[0][11], "brute_s")
        self.assertGreater(float(timed[1][9]), 20)
        self.assertLess(float(timed[2][9]), 0.001)
        self.assertEqual([r[:9] + r[10:11] + r[12:] for r in timed], rows)
        self.assertIn("quadratic", rows[1][-1])
        self.assertNotIn("brute", rows[1][-1])

    def test_the_timed_report_agrees_with_runs_of_the_manuals_programs(self):
        # --run of the manual's quadratic and brute with the 2 seconds the
        # timed report judges by, on a case well within them and one well
        # past them. A case the report is not sure of (past its noise
        # margin, "quadratic?") asserts nothing.
        if h.WINDOWS or h.EMULATOR:
            self.skipTest("the programs are timed on the build machine")
        with open(h.BINARY, "rb") as f:
            if b"AddressSanitizer" in f.read():
                self.skipTest("a sanitized build's loops are not those of "
                              "an optimized one")
        cc = shutil.which("cc")
        if cc is None:
            self.skipTest("no C compiler")
        def timed():
            result = h.run_casegen(["--report", "--timed"],
                                   stdin=subprocess.DEVNULL, cwd=self.dir,
                                   env=h.plain_env(), timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            table = result.stdout.decode().split("\n\n")[0]
            return [line.split() for line in table.splitlines()][1:]
        # Every stretch fits: each program's steps are n(n+1)/2, near
        # enough, at the cost of a step the report measures.
        probe = 20000
        self.put(reference_files(FROZEN_SEED, [(probe, 10**18, 1000)]))
        seconds = float(timed()[0][9])
        sizes = [int(probe * (target / seconds) ** 0.5) for target in (0.4, 5)]
        self.put(reference_files(FROZEN_SEED, [(n, 10**18, 1000)
                                               for n in sizes]))
        catches = [row[-1].split(",") for row in timed()]
        build = tempfile.mkdtemp(prefix="casegen-timed-")
        self.addCleanup(shutil.rmtree, build, True)
        names = ["quadratic", "brute"]
        programs = {name: program for name, _, program in self.mistakes()}
        listed = os.path.join(build, "list.txt")
        with open(listed, "w") as f:
            for name in names:
                source = os.path.join(build, name + ".c")
                with open(source, "w") as c:
                    c.write(programs[name])
                subprocess.run([cc, "-O2", "-w", "-o",
                                os.path.join(build, name), source],
                               check=True, timeout=300)
                f.write("AC %s\n" % os.path.join(build, name))
        result = h.run_casegen(["--run=" + listed, "--time-limit=2"],
                               stdin=subprocess.DEVNULL, cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        rows = [line.split() for line in result.stdout.decode().splitlines()]
        sure = 0
        for name, row in zip(names, rows[1:]):
            for case, cell in enumerate(row[1:1 + len(sizes)]):
                if name + "?" in catches[case]:
                    continue
                sure += 1
                self.assertEqual(cell.split("/")[0] == "TLE",
                                 name in catches[case],
                                 "case %d: %s ran %s, the report says %s" %
                                 (case + 1, name, cell, catches[case]))
        if sure == 0:
            self.skipTest("the report was sure of no case: a noisy machine")

    def test_jobs_and_levels_report_what_one_thread_reports(self):
        # Totals past 2^63 over many blocks of the levels' searches too.
        cases = self.SET + [(3000, 10**12, 10**18), (700, 2**62, 2**62)]
        self.put(reference_files(FROZEN_SEED, cases))
        args = ["--report"]
        one = h.run_casegen(args, stdin=subprocess.DEVNULL, cwd=self.dir,
                            env=h.clock_env(), timeout=300)
        three = h.run_casegen(args + ["-j", "3"], stdin=subprocess.DEVNULL,
                              cwd=self.dir, env=h.clock_env(), timeout=300)
        self.assertEqual((three.returncode, three.stdout, three.stderr),
                         (one.returncode, one.stdout, one.stderr))
        # -v's last line names the level whose searches ran.
        levels = ("portable", "avx2", "avx512")
        best = h.run_casegen(args + ["-v"], stdin=subprocess.DEVNULL,
                             cwd=self.dir, env=h.clock_env(), timeout=300)
        reported = "%d cases reported, processor level " % len(cases)
        best_level = best.stderr.split()[-1].decode()
        self.assertIn(best_level, levels)
        self.assertEqual((best.returncode, best.stdout, best.stderr),
                         (one.returncode, one.stdout,
                          one.stderr + message(reported + best_level)))
        for level in ("portable", "avx2"):
            with self.subTest(level=level):
                capped = h.run_casegen(
                    args + ["-v"], stdin=subprocess.DEVNULL, cwd=self.dir,
                    env=dict(h.clock_env(), CASEGEN_CPU=level), timeout=300)
                self.assertEqual(
                    (capped.returncode, capped.stdout, capped.stderr),
                    (one.returncode, one.stdout, one.stderr + message(
                        reported + min(level, best_level, key=levels.index))))

    def test_the_manuals_programs_fail_where_the_report_says(self):
        cc = shutil.which("cc")
        if cc is None:
            self.skipTest("no C compiler")
        self.put_set()
        _, rows, _ = self.report()
        catches = {int(row[0]): row[10].split(",") for row in rows[1:]}
        build = tempfile.mkdtemp(prefix="casegen-mistakes-")
        self.addCleanup(shutil.rmtree, build, True)
        printing = [(name, program) for name, verdict, program in
                    self.mistakes() if verdict == "wrong answer"]
        self.assertTrue(printing)
        for name, program in printing:
            with self.subTest(name):
                source = os.path.join(build, name + ".c")
                with open(source, "w") as f:
                    f.write(program)
                binary = os.path.join(build, name)
                subprocess.run([cc, "-O2", "-fwrapv", "-w", "-o", binary,
                                source], check=True, timeout=300)
                for number in catches:
                    with open(os.path.join(self.dir, ".%d.in" % number),
                              "rb") as f:
                        printed = subprocess.run(
                            [binary], stdin=f, capture_output=True,
                            check=True, timeout=300).stdout
                    with open(os.path.join(self.dir, ".%d.out" % number),
                              "rb") as f:
                        answer = int(f.read())
                    self.assertEqual(int(printed) != answer,
                                     name in catches[number],
                                     "case %d: %s printed %s, the answer is "
                                     "%d" % (number, name, printed.strip(),
                                             answer))


def cases_of(tree):
    """The case files of an exported tree, its package files left out."""
    return {path: data for path, data in tree.items()
            if path.startswith(("data/", "tests/", "input/", "output/")) or
            "/" not in path and not path.startswith((".", "problem.",
                                                      "task."))}


# A build's warning that it lacks the library for a part of a package.
LACKS = {"sha256": b"no SHA-256 library", "pdf": b"no PDF library",
         "zip": b"no zip library"}
_lacks = None


def build_lacks():
    """The package parts this build writes none of, as its own lines say:
    the native build has every library; the Windows build no PDF or zip
    library, the aarch64 cross build none of the three."""
    global _lacks
    if _lacks is None:
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(os.path.join(tmp, "set"))
            for name, data in reference_files(FROZEN_SEED,
                                              [(3, 5, 9)]).items():
                with open(os.path.join(tmp, "set", name), "wb") as f:
                    f.write(data)
            said = b"".join(h.run_casegen(
                ["--export=" + layout, "-C", "set", out],
                stdin=subprocess.DEVNULL, cwd=tmp, env=h.clock_env(),
                timeout=300).stderr for layout, out in (
                    ("problemtools", "p"), ("cms", "c"),
                    ("problemtools", "z.zip")))
        _lacks = {part for part, line in LACKS.items() if line in said}
    return _lacks


def left_out_only(stderr):
    """Standard error without the lines on programs left out, nor those on
    a part the build lacks the library for."""
    lacking = [LACKS[part] for part in build_lacks()]
    return b"".join(line for line in stderr.splitlines(True) if not
                    line.startswith(b"casegen: warning: the package leaves "
                                    b"out ") and
                    not any(why in line for why in lacking))


def le_lines(lines):
    return b"".join(line + line_end() for line in lines)

# casegen_mistakes, which gives the table of the mistakes (--mistakes).
MISTAKES_TOOL = None

if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--mistakes", required=True)
    known, sys.argv[1:] = parser.parse_known_args()
    MISTAKES_TOOL = os.path.abspath(known.mistakes)
    h.main()
