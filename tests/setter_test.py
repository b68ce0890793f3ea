#!/usr/bin/env python3
"""End-to-end tests of a setter's daily work: numbers left after the last
case, case files left from an earlier run and --clean, --check over a set,
and the messages of the command line.

    setter_test.py --binary PATH --mistakes PATH [--emulator CMD]
                   [unittest options]

--mistakes names casegen_mistakes, which gives the mistakes' programs.
"""

import argparse
import os
import subprocess
import sys
import shutil
import tempfile
import time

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
            (["--c"], "option '--c' is ambiguous: --clean, --check"),
            (["--nope"], 'unknown option "--nope"'),
            (["--check", "--seed=1"],
             "--check writes nothing: --seed has no use with it"),
            (["--answer", "-j", "2"],
             "--answer reads the files named: --jobs has no use with it"),
            (["--check", "--jobs=x"],
             '--jobs takes a whole number from 0 to 256, not "x"'),
            (["--check", "-j", "257"],
             '--jobs takes a whole number from 0 to 256, not "257"'),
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
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (0, b"", b""))
                self.assertEqual(self.tree("out-" + layout), expected)
        # Samples and the first number.
        result = self.export("--export=problemtools", "--samples=1,3",
                             "--first=9", "-C", "set", "pkg")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(self.tree("pkg")), [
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
                         b'takes plain, problemtools, polygon or cms, not '
                         b'"zip"')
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
