#!/usr/bin/env python3
"""End-to-end tests of plans: the cases of a plan file, each from its own
line and seed, the manifest beside them and --verify.

    plan_set_test.py --binary PATH [--emulator CMD] [--peer PATH]
                     [unittest options]
"""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import xml.etree.ElementTree as ET

import harness as h
from harness import (CaseDirTest, line_end, message, read_dir,
                     reference_files)
from harness import setUpModule, tearDownModule  # noqa: F401 (unittest's)

PLAN = """# every shape and tied limit
salt=t1
constraints count=1..1000 value=1..10^18 limit=-10..10^18
5 100 10
8 total 10 sorted
8 total-3 10 reversed
6 max 10 equal
300 min-1 10 spikes
7 50 1000 ramp
9 10^18 2^53 near=2^53 repeat=2
4 10 7 seed=42
"""


def plain_count(values, limit):
    count = 0
    for i in range(len(values)):
        total = 0
        for value in values[i:]:
            total += value
            if total <= limit:
                count += 1
    return count % h.MODULUS


def manifest_of(directory):
    """The manifest's plan lines {line: words} and its cases, in order, as
    (number, line, seed, input digest, answer digest)."""
    with open(os.path.join(directory, "casegen.manifest"), "rb") as f:
        text = f.read().decode()
    lines = {}
    cases = []
    for row in text.splitlines():
        words = row.split(" ")
        if words[0] == "plan":
            lines[int(words[1])] = " ".join(words[2:])
        elif words[0] == "case":
            cases.append((int(words[1]), int(words[3]), int(words[5]),
                          words[7], words[9]))
    return lines, cases


def by_line(directory):
    """Each case's pair, keyed by its line's words and its copy."""
    lines, cases = manifest_of(directory)
    files = read_dir(directory)
    pairs = {}
    for number, line, _, _, _ in cases:
        copy = 1
        while (lines[line], copy) in pairs:
            copy += 1
        pairs[(lines[line], copy)] = (files[".%d.in" % number],
                                      files[".%d.out" % number])
    return pairs


# Why the binary cannot make plans (a cross build without a digest
# library), or None; asked once.
NO_DIGEST = []


def no_digest():
    if not NO_DIGEST:
        # Refused before anything is written, for want of a digest or of
        # case 2.
        probe = h.run_casegen(["--plan=-", "--only=2"], input=b"1 1 1\n",
                              env=h.plain_env(), timeout=300)
        NO_DIGEST.append(probe.stderr if b"no SHA-256" in probe.stderr
                         else None)
    return NO_DIGEST[0]


class PlannedSetTest(CaseDirTest):
    """A set directory, "set", that plans are made in; skipped where the
    build has no digest."""

    def setUp(self):
        if no_digest():
            self.skipTest(no_digest().decode().strip())
        super().setUp()
        self.set = os.path.join(self.dir, "set")
        os.mkdir(self.set)

    def plan(self, text, args=(), name="plan.txt"):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)
        return h.run_casegen(["--plan=" + name, "-C", "set"] + list(args),
                             cwd=self.dir, env=h.plain_env(), timeout=300)


class PlanTest(PlannedSetTest):
    def verify(self, args=()):
        return h.run_casegen(["--verify", "-C", "set"] + list(args),
                             cwd=self.dir, env=h.plain_env(), timeout=300)

    def test_each_case_is_a_runs_bytes_and_the_manifest_its_digests(self):
        self.assertClean(self.plan(PLAN))
        lines, cases = manifest_of(self.set)
        self.assertEqual([c[0] for c in cases], list(range(1, 10)))
        files = read_dir(self.set)
        self.assertEqual(len(files), 2 * 9 + 1)
        for number, line, seed, digest_in, digest_out in cases:
            words = lines[line].split()
            data_in = files[".%d.in" % number]
            data_out = files[".%d.out" % number]
            self.assertEqual(hashlib.sha256(data_in).hexdigest(), digest_in)
            self.assertEqual(hashlib.sha256(data_out).hexdigest(), digest_out)
            header, text = data_in.split(line_end(), 1)
            count, limit = map(int, header.split(b" "))
            self.assertTrue(text.endswith(b" "))
            values = [int(v) for v in text.split(b" ")[:-1]]
            self.assertEqual(len(values), count)
            self.assertEqual(data_out, b"%d" % plain_count(values, limit))
            if len(words) == 3 or words[3].startswith("seed="):
                # A random case is what a run seeded with its seed writes.
                triple = (count, limit, int(words[2]))
                expected = reference_files(seed, [triple])
                self.assertEqual(data_in, expected[".1.in"])
                self.assertEqual(data_out, expected[".1.out"])
        self.assertEqual(cases[-1][2], 42)
        self.assertEqual(lines[5], "8 total 10 sorted")
        self.assertClean(self.verify())

    def test_other_lines_keep_their_cases(self):
        self.assertClean(self.plan(PLAN))
        before = by_line(self.set)
        rows = PLAN.splitlines()
        rows.remove("6 max 10 equal")
        rows.insert(3, "3 3 3 ramp")
        ramp = rows.index("7 50 1000 ramp")
        near = rows.index("9 10^18 2^53 near=2^53 repeat=2")
        rows[ramp], rows[near] = rows[near], rows[ramp]
        for name in os.listdir(self.set):
            os.remove(os.path.join(self.set, name))
        self.assertClean(self.plan("\n".join(rows) + "\n"))
        after = by_line(self.set)
        self.assertEqual(set(before) - set(after), {("6 max 10 equal", 1)})
        self.assertEqual(set(after) - set(before), {("3 3 3 ramp", 1)})
        for key in set(before) & set(after):
            self.assertEqual(before[key], after[key], key)
        _, cases = manifest_of(self.set)
        self.assertEqual(read_dir(self.set)[".1.in"],
                         b"3 3" + line_end() + b"1 2 3 ")
        # The copies of a repeated line are cases of their own.
        near = "9 10^18 2^53 near=2^53 repeat=2"
        self.assertNotEqual(after[(near, 1)][0], after[(near, 2)][0])
        self.assertNotEqual(cases[-3][2], cases[-4][2])

    def test_verify_names_the_case_that_changed(self):
        self.assertClean(self.plan(PLAN))
        path = os.path.join(self.set, ".3.in")
        with open(path, "rb") as f:
            data = bytearray(f.read())
        at = len(data) - 2  # a digit of the last value
        data[at] = ord("0") + (data[at] - ord("0") + 1) % 10
        with open(path, "wb") as f:
            f.write(data)
        with open(os.path.join(self.set, ".6.out"), "ab") as f:
            f.write(b"\n")
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(
            result.stderr,
            message("case 3: set/.3.in is not what plan line 6 makes") +
            message("case 6: set/.6.out is not what plan line 9 makes"))
        self.assertClean(self.verify(["--only=1,2,4"]))
        # Made again, the set verifies.
        self.assertClean(self.plan(PLAN, ["--only=3,6"]))
        self.assertClean(self.verify())
        os.remove(os.path.join(self.set, ".2.out"))
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(
            b"casegen: case 2: set/.2.out cannot be opened: "))
        self.assertEqual(result.stderr.count(b"\n"), 1)
        path = os.path.join(self.set, "casegen.manifest")
        with open(path, "rb") as f:
            manifest = f.read()
        with open(path, "wb") as f:
            f.write(manifest.replace(b"\nfirst 1\n", b"\nfirst one\n"))
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, message(
            "set/casegen.manifest:3: not a line of a casegen manifest"))

    def test_only_makes_those_cases(self):
        self.assertClean(self.plan(PLAN))
        whole = read_dir(self.set)
        other = os.path.join(self.dir, "other")
        os.mkdir(other)
        with open(os.path.join(self.dir, "plan.txt"), "rb") as f:
            plan = f.read()
        result = h.run_casegen(["--plan=-", "--only=2,8", "-C", "other"],
                               input=plan, cwd=self.dir, env=h.plain_env(),
                               timeout=300)
        self.assertClean(result)
        files = read_dir(other)
        self.assertEqual(sorted(files), [".2.in", ".2.out", ".8.in", ".8.out",
                                         "casegen.manifest"])
        for name in (".2.in", ".2.out", ".8.in", ".8.out"):
            self.assertEqual(files[name], whole[name])
        # The manifest is the whole plan's: the cases not written are named.
        self.assertEqual(manifest_of(other), manifest_of(self.set))
        result = h.run_casegen(["--verify", "-C", "other"], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.count(b"\n"), 7)
        self.assertTrue(result.stderr.startswith(
            b"casegen: case 1: other/.1.in cannot be opened: "))

    def test_a_refused_plan_writes_nothing(self):
        old = {".1.in": b"1 1" + line_end() + b"1 ", ".1.out": b"1",
               "casegen.manifest": b"kept"}
        for name, data in old.items():
            with open(os.path.join(self.set, name), "wb") as f:
                f.write(data)
        table = [
            ("5 5\n", "plan.txt:1: a case line is COUNT LIMIT BOUND, then "
             "its options"),
            ("# one\n5 5 5\n5 5 5 near=9\n",
             "plan.txt:3: near=9 is not from 1 to the bound"),
            ("5 5 5 sorted\n5 x 5\n",
             "plan.txt:2: the limit \"x\" is neither a number nor total, "
             "total-K, max, max-1 or min-1"),
            ("constraints value=1..9\n5 5 5\n5 5 10 equal\n",
             "plan.txt:3: case 2: the value 10 is outside value=1..9"),
            ("constraints limit=1..100 count=1..4\n5 total 50 equal\n",
             "plan.txt:2: case 1: the value count 5 is outside count=1..4"),
            ("constraints limit=1..100\n4 total 50 equal\n",
             "plan.txt:2: case 1: the limit 200 is outside limit=1..100"),
            ("group a score=60\ngroup b score=30 count=1..5\n5 5 5\n",
             "plan.txt:2: the groups' scores sum to 90, not 100"),
            ("group a score=100 depends=b\n5 5 5\n",
             "plan.txt:1: depends= names \"b\", which is no group declared "
             "above"),
            ("9 total 2^62 equal\n",
             "plan.txt:1: case 1: the limit is past the signed 64-bit "
             "range"),
        ]
        for text, reason in table:
            with self.subTest(text=text):
                result = self.plan(text)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, message(reason))
                self.assertEqual(read_dir(self.set), old)
        result = self.plan("5 5 5\n", ["--only=2"])
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr,
                         message("plan.txt: the plan has no case 2 (--only)"))
        result = h.run_casegen(["--plan=absent.txt"], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(
            b"casegen: cannot open absent.txt: "))
        self.assertEqual(read_dir(self.set), old)

    def test_options_refused_beside_a_plan(self):
        for args, reason in [
                (["--plan=p", "--seed=1"], "--plan makes the cases of its "
                 "file: --seed has no use with it"),
                (["--verify", "--check"], "--verify makes the cases of the "
                 "manifest: --check has no use with it"),
                (["--only=1"], "--only is an option of --plan and --verify"),
                (["--plan=p", "--only=0"], "--only takes case numbers from "
                 "1 separated by commas, not \"0\"")]:
            with self.subTest(args=args):
                result = h.run_casegen(args, cwd=self.dir, env=h.plain_env(),
                                       timeout=300)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, message(reason) +
                                 b"Try 'casegen --help'." + line_end())

    def test_start_numbers_the_plans_cases(self):
        self.assertClean(self.plan(PLAN))
        from_one = read_dir(self.set)
        os.rename(self.set, os.path.join(self.dir, "from_one"))
        os.mkdir(self.set)
        hand = {".1.in": b"1 1" + line_end() + b"1 ", ".1.out": b"1"}
        for name, data in hand.items():
            with open(os.path.join(self.set, name), "wb") as f:
                f.write(data)
        self.assertClean(self.plan(PLAN, ["--start=5"]))
        files = read_dir(self.set)
        expected = dict(hand)
        for number in range(1, 10):
            for end in (".in", ".out"):
                expected[".%d%s" % (number + 4, end)] = \
                    from_one[".%d%s" % (number, end)]
        expected["casegen.manifest"] = re.sub(
            rb"(?m)^(first|case) (\d+)",
            lambda m: m.group(1) + b" " + str(int(m.group(2)) + 4).encode(),
            from_one["casegen.manifest"])
        self.assertEqual(files, expected)
        self.assertClean(self.verify())
        # --only names the cases as numbered.
        os.remove(os.path.join(self.set, ".6.in"))
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"case 6: ", result.stderr)
        self.assertClean(self.plan(PLAN, ["--start=5", "--only=6"]))
        self.assertEqual(read_dir(self.set), expected)
        result = self.plan("1 1 1 repeat=2\n", ["--start=9223372036854775807"])
        self.assertEqual((result.returncode, result.stderr), (2, message(
            "plan.txt: its 2 cases numbered from 9223372036854775807 run "
            "past 9223372036854775807")))
        self.assertEqual(read_dir(self.set), expected)
        result = self.verify(["--start=5"])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"--start has no use with it", result.stderr)

    def test_jobs_write_what_one_thread_writes(self):
        plan = PLAN + "1000 total-1 10^9 sorted repeat=4\n1 1 1 repeat=9\n"
        sets = {}
        for jobs in ("1", "3", "0"):
            for only in ([], ["--only=2,9,12,13"]):
                with self.subTest(jobs=jobs, only=only):
                    if os.path.exists(self.set):
                        shutil.rmtree(self.set)
                    os.mkdir(self.set)
                    result = self.plan(plan, ["-j", jobs, "-v"] + only)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    made = (read_dir(self.set), result.stderr)
                    sets.setdefault(tuple(only), made)
                    self.assertEqual(made, sets[tuple(only)])
        self.assertEqual(len(sets[()][0]), 2 * 22 + 1)
        self.assertEqual(len(sets[("--only=2,9,12,13",)][0]), 2 * 4 + 1)

    def test_report_and_export_take_the_manifests_constraints(self):
        ranges = ["--count-range=1..50", "--value-range=1..1000",
                  "--limit-range=0..10^6"]
        self.assertClean(self.plan(
            "constraints count=1..50 value=1..1000 limit=0..10^6\n"
            "20 total 1000\n30 max-1 500 sorted\n"))

        def casegen(*args):
            return h.run_casegen(list(args) + ["-C", "set"], cwd=self.dir,
                                 env=h.plain_env(), timeout=300)
        declared = casegen("--report", *ranges)
        self.assertEqual(declared.returncode, 0, declared.stderr)

        # The same report, its bounds and warnings naming the manifest
        # where they named the options.
        def from_manifest(stdout, stderr):
            named = b"set/casegen.manifest"
            table = re.sub(rb"--(count|value|limit)-range ", named + b" ",
                           stdout)
            warnings = re.sub(rb"--(count|value|limit)-range=([-0-9.]+)",
                              rb"\1=\2 in " + named, stderr)
            return re.sub(rb" +", b" ", table), warnings
        # The manifest's ranges stand in for the options...
        found = casegen("--report")
        self.assertIn(b"no case reaches the smallest count of count=1..50 in "
                      b"set/casegen.manifest", found.stderr)
        self.assertEqual(
            (found.returncode, re.sub(rb" +", b" ", found.stdout),
             found.stderr),
            (0,) + from_manifest(declared.stdout, declared.stderr))
        verbose = casegen("--report", "-v")
        self.assertIn(message("constraints count=1..50 value=1..1000 "
                              "limit=0..1000000, from set/casegen.manifest"),
                      verbose.stderr)
        # ...and an option given puts all three aside.
        verbose = casegen("--report", "-v", "--value-range=1..10^4")
        self.assertIn(message(
            "constraints count=-9223372036854775808..1000010 value=1..10000 "
            "limit=-9223372036854775808..9223372036854775807, from the "
            "command line"), verbose.stderr)
        manifest = os.path.join(self.set, "casegen.manifest")
        with open(manifest, "rb") as f:
            kept = f.read()
        os.rename(manifest, manifest + ".aside")
        plain = casegen("--report", "-v")
        self.assertNotEqual(plain.stderr, verbose.stderr)
        self.assertNotIn(b"constraints", plain.stderr)
        # Fewer mistakes can be caught within the declared ranges: without
        # the manifest, the report warns of more.
        def uncaught(stderr):
            return [line for line in stderr.splitlines()
                    if b"no case catches" in line]
        self.assertGreater(len(uncaught(casegen("--report").stderr)),
                           len(uncaught(found.stderr)))
        os.rename(manifest + ".aside", manifest)

        # A hand case outside the manifest's values: the export refuses the
        # set, unless the command line's ranges hold it.
        with open(os.path.join(self.dir, "hand.in"), "wb") as f:
            f.write(b"3 10\n1 2 5000\n")
        result = casegen("--add", "hand.in")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = casegen("--export=plain", "out")
        self.assertEqual((result.returncode, result.stderr), (1, message(
            "case 3: value 3 of 3, 5000, is outside value=1..1000 in "
            "set/casegen.manifest")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out")))
        result = casegen("--export=plain", "--value-range=1..10^4", "out")
        self.assertEqual((result.returncode, result.stderr), (0, b""))

        with open(manifest, "wb") as f:
            f.write(kept.replace(b"\nfirst ", b"\nfirst x"))
        for mode in (["--report"], ["--export=plain", "again"]):
            with self.subTest(mode=mode):
                result = casegen(*mode)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr), (1, b"", message(
                                      "set/casegen.manifest:3: not a line "
                                      "of a casegen manifest")))
                self.assertFalse(os.path.exists(
                    os.path.join(self.dir, "again")))

    def generator(self, tree):
        """The package's generator, built with the flags of a judge's
        C++11 and run as a function of its arguments."""
        compiler = "x86_64-w64-mingw32-g++" if h.WINDOWS else "g++"
        if shutil.which(compiler) is None:
            self.skipTest("no " + compiler)
        build = tempfile.mkdtemp(prefix="casegen-generator-")
        self.addCleanup(shutil.rmtree, build, True)
        program = os.path.join(build, "generator" +
                               (".exe" if h.WINDOWS else ""))
        subprocess.run([compiler, "-std=c++11", "-O2", "-Wall", "-Wextra",
                        "-Wconversion", "-Wsign-conversion", "-Wshadow",
                        "-Werror", "-o", program, tree] +
                       (["-static"] if h.WINDOWS else []), check=True)

        def make(arguments):
            result = subprocess.run(list(h.EMULATOR if h.WINDOWS else ()) +
                                    [program] + arguments.split(),
                                    capture_output=True, timeout=300,
                                    env=h.plain_env())
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            return result.stdout
        return make

    def test_the_export_carries_the_plan(self):
        plan = PLAN + ("20 10^18 10^18\n30 10^18 2^62 reversed\n"
                       "1000 total-7 10^15 ramp\n1 max 1 ramp\n")
        self.assertClean(self.plan(plan))
        with open(os.path.join(self.dir, "hand.in"), "wb") as f:
            f.write(b"3 10\n1 2 5\n")

        def casegen(*args):
            result = h.run_casegen(list(args) + ["-C", "set"], cwd=self.dir,
                                   env=h.plain_env(), timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
        casegen("--add", "hand.in")
        lines, cases = manifest_of(self.set)
        hand = len(cases) + 1
        with open(os.path.join(self.set, "casegen.manifest"), "rb") as f:
            manifest = f.read()
        for layout in ("plain", "polygon", "cms", "problemtools"):
            casegen("--export=" + layout, layout)
        def tree(*path):
            return os.path.join(self.dir, *path)

        def read(*path):
            with open(tree(*path), "rb") as f:
                return f.read()
        make = self.generator(tree("polygon", "files", "generator.cpp"))
        for layout, path in [("plain", "casegen.manifest"),
                             ("polygon", "documents/casegen.manifest"),
                             ("cms", "gen/casegen.manifest"),
                             ("problemtools", "generators/casegen.manifest")]:
            with self.subTest(layout=layout):
                self.assertEqual(read(layout, path), manifest)
        for layout in ("cms", "problemtools"):
            with self.subTest(layout=layout):
                self.assertEqual(
                    read(layout, "gen" if layout == "cms" else "generators",
                         "generator.cpp"),
                    read("polygon", "files", "generator.cpp"))

        # Polygon: each planned test generated, its command making its
        # file's bytes; the hand case manual.
        xml = ET.parse(tree("polygon", "problem.xml")).getroot()
        tests = xml.findall("judging/testset/tests/test")
        self.assertEqual(len(tests), hand)
        self.assertEqual(
            [e.get("path") for e in xml.findall(
                "files/executables/executable/source")],
            ["files/generator.cpp"])
        for (number, line, _, _, _), test in zip(cases, tests):
            with self.subTest(test=number):
                self.assertEqual(test.get("method"), "generated")
                self.assertEqual(test.get("description"), "plan line %d: %s"
                                 % (line, lines[line]))
                command = test.get("cmd").split(" ", 1)
                self.assertEqual(command[0], "generator")
                self.assertEqual(make(command[1]),
                                 read("polygon", "tests", "%02d" % number))
        self.assertEqual(tests[-1].attrib, {"method": "manual"})

        # CMS: a GEN line for each test, in order; problemtools: the
        # planned tests' commands by input file.
        with open(tree("cms", "gen", "GEN")) as f:
            gen = f.read().splitlines()
        self.assertEqual(len(gen), hand)
        self.assertEqual(gen[-1], "#COPY: input/input%d.txt" % (hand - 1))
        with open(tree("problemtools", "generators", "tests.txt")) as f:
            listed = [row.split(" ", 1) for row in f.read().splitlines()]
        self.assertEqual(len(listed), hand - 1)
        for k, ((number, line, _, _, _), row) in enumerate(zip(cases, gen)):
            arguments, comment = row.split(" # ")
            self.assertEqual(comment, "plan line %d" % line)
            self.assertEqual(listed[k],
                             ["data/secret/%02d.in" % number, arguments])
            self.assertEqual(read("cms", "input", "input%d.txt" % k),
                             read("polygon", "tests", "%02d" % number))
            self.assertEqual(arguments, tests[k].get("cmd").split(" ", 1)[1])

        # A case changed since the plan made it is a file again, not a
        # command.
        casegen("--add", "--at=2", "--replace", "hand.in")
        casegen("--export=polygon", "again")
        xml = ET.parse(tree("again", "problem.xml")).getroot()
        tests = xml.findall("judging/testset/tests/test")
        self.assertEqual([t.get("method") for t in tests],
                         ["generated", "manual"] + ["generated"] * (hand - 3)
                         + ["manual"])

    def test_an_interrupted_plan_leaves_whole_pairs_and_no_manifest(self):
        if h.WINDOWS or h.EMULATOR:
            self.skipTest("a native build's signals")
        with open(os.path.join(self.dir, "plan.txt"), "w") as f:
            f.write("1000000 10^18 10^18 repeat=50\n")
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                if os.path.exists(self.set):
                    shutil.rmtree(self.set)
                os.mkdir(self.set)
                with open(os.path.join(self.set, "casegen.manifest"),
                          "wb") as f:
                    f.write(b"old")
                self.interrupt_plan(["-j", jobs])

    def interrupt_plan(self, args):
        proc = subprocess.Popen(h.command() + ["--plan=plan.txt", "-C", "set"]
                                + args, cwd=self.dir, env=h.plain_env(),
                                stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.finish, proc)
        self.wait_until(lambda: ".3.out" in os.listdir(self.set), proc)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, -signal.SIGTERM)
        told = re.match(rb"^casegen: interrupted: (cases? \d+( to \d+)? "
                        rb"undone, )?cases 1 to (\d+) stand\n$", err)
        self.assertIsNotNone(told, err)
        names = os.listdir(self.set)
        self.assertNotIn("casegen.manifest", names)
        self.assertEqual(h.own_files(self.set), [])
        self.assertEqual(len(names), 2 * int(told.group(3)))
        result = h.run_casegen(["--check", "-C", "set"], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_both_builds_make_one_set(self):
        if not h.WINDOWS or h.PEER is None:
            self.skipTest("no native casegen given with --peer")
        self.assertClean(self.plan(PLAN))
        native = os.path.join(self.dir, "native")
        os.mkdir(native)
        result = subprocess.run([h.PEER, "--plan=plan.txt", "-C", "native"],
                                cwd=self.dir, capture_output=True,
                                env=h.plain_env(), timeout=300)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        ours = read_dir(self.set)
        theirs = read_dir(native)
        self.assertEqual(sorted(ours), sorted(theirs))
        masked = re.compile(rb" in [0-9a-f]{64} ")
        for name in ours:
            if name == "casegen.manifest":
                self.assertEqual(masked.sub(b" in - ", ours[name]),
                                 masked.sub(b" in - ", theirs[name]))
            else:
                self.assertEqual(ours[name].replace(b"\r\n", b"\n"),
                                 theirs[name])
        # Each build verifies the other's set as far as the input's line end
        # allows: every answer file.
        result = subprocess.run([h.PEER, "--verify", "-C", "set"],
                                cwd=self.dir, capture_output=True,
                                env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b".out", result.stderr)


# Cases 1 and 2 in small, 3 and 4 in big, 5 in small and tiny, 6 in none.
GROUPS = """group small score=30 count=1..10
group big score=50 limit=1000..10^18 depends=small
group tiny score=20 value=1..1
5 50 100
8 max 100
50 1000 10^9
20 total 2^40
3 5 1 equal
30 10 100
"""
MEMBERS = {"small": [1, 2, 5], "big": [3, 4], "tiny": [5]}

# Score of a submission that fails exactly the cases named, by layout,
# when case 1 is the sample: problemtools and CMS have no dependencies,
# Polygon's big depends on small.
SCORES = [
    ([], 100, 100),
    ([6], 100, 100),
    ([4], 50, 50),
    ([5], 50, 0),
    ([1], 70, 20),
]


def read_tree(root):
    """Every file under root, by its path inside it with / between."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root).replace(os.sep, "/")] = (
                    f.read())
    return files


def yaml_of(text):
    """A testdata.yaml of `key: value` lines."""
    return dict(line.split(": ", 1) for line in text.decode().splitlines())


def problemtools_score(root, failed):
    """The legacy format's default grading (testdata.yaml's keys, each
    group's missing keys from its parent, the default grader's
    aggregations) of a submission that fails the inputs in `failed`."""
    defaults = {"on_reject": "break", "grader_flags": "",
                "accept_score": "1", "reject_score": "0"}

    def grade(directory, parent):
        config = dict(parent)
        name = os.path.join(directory, "testdata.yaml")
        if os.path.exists(name):
            with open(name, "rb") as f:
                config.update(yaml_of(f.read()))
        results = []
        for entry in sorted(os.listdir(directory)):
            path = os.path.join(directory, entry)
            if os.path.isdir(path):
                results.append(grade(path, config))
            elif entry.endswith(".in"):
                with open(path, "rb") as f:
                    ok = f.read() not in failed
                results.append(("AC" if ok else "WA", float(
                    config["accept_score" if ok else "reject_score"])))
            else:
                continue
            if results[-1][0] != "AC" and config["on_reject"] == "break":
                break
        scores = [score for _, score in results]
        flags = config["grader_flags"].split()
        score = min(scores) if "min" in flags else sum(scores)
        verdict = "AC" if all(v == "AC" for v, _ in results) else "WA"
        return verdict, score

    return grade(os.path.join(root, "data"), defaults)[1]


class GroupTest(PlannedSetTest):

    def export(self, layout, directory="set", dest=None):
        dest = dest or layout
        result = h.run_casegen(["--export=" + layout, "-C", directory,
                                "--samples=1", dest], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(self.dir, dest), result

    def flat(self, layout):
        """Each case's input and answer as the layout exports the set
        without its groups, by case number."""
        bare = os.path.join(self.dir, "bare")
        if not os.path.isdir(bare):
            shutil.copytree(self.set, bare)
            os.remove(os.path.join(bare, "casegen.manifest"))
        root, _ = self.export(layout, "bare", "flat-" + layout)
        files = read_tree(root)
        if layout == "polygon":
            return {n: (files["tests/%02d" % n], files["tests/%02d.a" % n])
                    for n in range(1, 7)}
        if layout == "cms":
            return {n: (files["input/input%d.txt" % (n - 1)],
                        files["output/output%d.txt" % (n - 1)])
                    for n in range(1, 7)}
        return {n: (files["data/%s/%02d.in" % (where, n)],
                    files["data/%s/%02d.ans" % (where, n)])
                for n in range(1, 7)
                for where in ["sample" if n == 1 else "secret"]}

    def setUp(self):
        super().setUp()
        self.assertClean(self.plan(GROUPS))

    def test_the_manifest_keeps_the_groups(self):
        lines, _ = manifest_of(self.set)
        self.assertEqual(lines[1], "group small score=30 count=1..10")
        self.assertEqual(lines[3], "group tiny score=20 value=1..1")

    def test_problemtools_groups(self):
        flat = self.flat("problemtools")
        root, _ = self.export("problemtools")
        files = read_tree(root)
        self.assertIn(b"\ntype: scoring\n", files["problem.yaml"])
        # Each group's directory holds its cases; a case of two groups is
        # in both, one of none stays in data/secret/ for no points, the
        # sample stays in data/sample/ too.
        expected = {"data/sample/01.in": flat[1][0],
                    "data/sample/01.ans": flat[1][1],
                    "data/secret/06.in": flat[6][0],
                    "data/secret/06.ans": flat[6][1]}
        for group, numbers in MEMBERS.items():
            for n in numbers:
                expected["data/secret/%s/%02d.in" % (group, n)] = flat[n][0]
                expected["data/secret/%s/%02d.ans" % (group, n)] = flat[n][1]
        self.assertEqual({k: v for k, v in files.items()
                          if k.startswith("data/")
                          and not k.endswith("testdata.yaml")}, expected)
        for group, score in [("small", "30"), ("big", "50"), ("tiny", "20")]:
            config = yaml_of(files["data/secret/%s/testdata.yaml" % group])
            self.assertEqual(config["range"], "0 " + score)
        for failed, score, _ in SCORES:
            with self.subTest(failed=failed):
                self.assertEqual(problemtools_score(
                    root, {flat[n][0] for n in failed}), score)

    def test_polygon_groups(self):
        flat = self.flat("polygon")
        root, _ = self.export("polygon")
        files = read_tree(root)
        testset = ET.fromstring(files["problem.xml"]).find("judging/testset")
        tests = testset.findall("tests/test")
        self.assertEqual(int(testset.find("test-count").text), len(tests))
        groups = {g.get("name"): g for g in testset.findall("groups/group")}
        by_group = {}
        for k, test in enumerate(tests, 1):
            # Each test in one group that is declared.
            self.assertIn(test.get("group"), groups)
            pair = (files["tests/%02d" % k], files["tests/%02d.a" % k])
            number = [n for n in flat if flat[n] == pair][0]
            by_group.setdefault(test.get("group"), []).append(
                (number, int(test.get("points")),
                 test.get("sample") == "true"))
        self.assertEqual(by_group["samples"], [(1, 0, True)])
        self.assertEqual(by_group["ungrouped"], [(6, 0, False)])
        for group, numbers in MEMBERS.items():
            self.assertEqual([n for n, _, _ in by_group[group]], numbers)
        self.assertEqual(len(tests), 1 + 1 + 6)
        for name, group in groups.items():
            policy = group.get("points-policy")
            self.assertIn(policy, ["complete-group", "each-test"])
            # A complete group's tests' points sum to its own.
            self.assertEqual(sum(p for _, p, _ in by_group[name]),
                             int(group.get("points")))
            for dependency in group.findall("dependencies/dependency"):
                self.assertIn(dependency.get("group"), groups)
        self.assertEqual(
            [d.get("group") for d in
             groups["big"].findall("dependencies/dependency")], ["small"])

        def score(failed):
            passed = {}
            for name in groups:  # declared before their dependants
                ok = all(n not in failed for n, _, _ in by_group[name])
                passed[name] = ok and all(
                    passed[d.get("group")] for d in
                    groups[name].findall("dependencies/dependency"))
            total = 0
            for name, group in groups.items():
                if group.get("points-policy") == "complete-group":
                    total += int(group.get("points")) if passed[name] else 0
                else:
                    total += sum(p for n, p, _ in by_group[name]
                                 if n not in failed)
            return total

        for failed, _, expected in SCORES:
            with self.subTest(failed=failed):
                self.assertEqual(score(failed), expected)

    def test_cms_groups(self):
        flat = self.flat("cms")
        root, _ = self.export("cms")
        files = read_tree(root)
        task = dict(line.split(": ", 1)
                    for line in files["task.yaml"].decode().splitlines())
        # gen/GEN as the italy_yaml loader reads it: "# ST: N" opens a
        # subtask, a line with text before any # or a "#COPY:" is a test,
        # no test before the first subtask, the points sum to 100, and
        # n_input is the tests' count.
        subtasks = []
        for line in files["gen/GEN"].decode().splitlines():
            test, _, comment = line.strip().partition("#")
            comment = comment.strip()
            if comment.startswith("ST:"):
                subtasks.append([int(comment[3:].strip()), 0])
            elif test.strip() or comment.startswith("COPY:"):
                self.assertTrue(subtasks)
                subtasks[-1][1] += 1
        self.assertEqual(sum(points for points, _ in subtasks), 100)
        self.assertEqual(int(task["n_input"]),
                         sum(count for _, count in subtasks))
        numbers = []
        for k in range(int(task["n_input"])):
            pair = (files["input/input%d.txt" % k],
                    files["output/output%d.txt" % k])
            numbers.append([n for n in flat if flat[n] == pair][0])
        self.assertEqual(task["public_testcases"], '"0"')
        self.assertEqual(numbers[0], 1)

        def score(failed):
            total, at = 0, 0
            for points, count in subtasks:
                ok = all(n not in failed for n in numbers[at:at + count])
                total += points if ok else 0
                at += count
            return total

        for failed, expected, _ in SCORES:
            with self.subTest(failed=failed):
                self.assertEqual(score(failed), expected)

    def test_report_names_each_groups_cases(self):
        result = h.run_casegen(["--report", "-C", "set"], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The Windows build's standard output ends its lines in CR LF.
        table = result.stdout.replace(b"\r\n", b"\n").decode().split("\n\n")
        self.assertEqual(len(table), 3)
        rows = [line.split() for line in table[2].splitlines()]
        self.assertEqual(rows[0], ["group", "score", "depends", "cases",
                                   "catches"])
        self.assertEqual([r[:4] for r in rows[1:]],
                         [["small", "30", "-", "1,2,5"],
                          ["big", "50", "small", "3,4"],
                          ["tiny", "20", "-", "5"]])
        # Without the manifest, the report is what it was.
        os.remove(os.path.join(self.set, "casegen.manifest"))
        bare = h.run_casegen(["--report", "-C", "set"], cwd=self.dir,
                             env=h.plain_env(), timeout=300)
        self.assertEqual(bare.stdout.replace(b"\r\n", b"\n"),
                         (table[0] + "\n\n" + table[1] + "\n").encode())
        self.assertEqual(bare.stderr, result.stderr)

    def test_a_group_without_cases_is_warned_of(self):
        text = GROUPS.replace("tiny score=20 value=1..1",
                              "tiny score=20 value=7..7")
        result = self.plan(text)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr,
                         message("warning: plan.txt:3: group tiny holds no "
                                 "case"))
        report = h.run_casegen(["--report", "-C", "set"], cwd=self.dir,
                               env=h.plain_env(), timeout=300)
        self.assertIn(message("warning: group tiny holds no case"),
                      report.stderr)
        root, result = self.export("polygon")
        self.assertIn(message("warning: group tiny holds no case"),
                      result.stderr)
        result = h.run_casegen(["--export=cms", "-C", "set", "cms"],
                               cwd=self.dir, env=h.plain_env(), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, message(
            "cannot export into cms: group tiny holds no case, and each "
            "CMS subtask must hold a test"))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "cms")))


if __name__ == "__main__":
    h.main()
