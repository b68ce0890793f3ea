#!/usr/bin/env python3
"""Fault-injection tests: the built casegen meets a file-size limit, a
directory it may not write to, failing system calls, every catchable
signal, SIGKILL, and standard inputs that cannot be read or are not ready.
Each checks the exit status, the message, that every case stands as one
whole pair (old or new) and that none of the tool's own files is left.

    fault_test.py --binary PATH [unittest options]

Linux only: the faults are made with rlimits, signals, user ids and strace.
"""

import fcntl
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

import harness as h
from harness import (FROZEN_SEED, CaseDirTest, clock_env, in_flight, own_files,
                     plain_env, read_dir, reference_files, run, strace_env,
                     stream_of)

BIG = (1000000, 10**12, 10**18)
SMALL = (3, 4, 5)
OLD = {**h.OLD, ".3.in": b"old 3.in", ".3.out": b"old 3.out"}

# The signals that end a run after it has put its case back, and the ones
# it ignores.
CAUGHT = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM,
          signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF]

# A file of the user's at the lock's name: used for the lock, kept, and
# never written to.
USERS_LOCK = {".casegen-lock": b"the user's own\n"}

# What makes a run write its pairs under temporary names, as on a file
# system without O_TMPFILE: its first unnamed file (the lock file's) is
# refused, and it asks for none after. As strace arguments, the injection
# and the path it names, which any other injection's paths join.
NAMED = (["openat:error=EOPNOTSUPP:when=1"], ["."])


def no_tmpfile(slow_mark_in=None):
    """strace arguments to run casegen where the system cannot make unnamed
    files, as on file systems without O_TMPFILE: the lock file is then
    created under its name. With slow_mark_in (the case directory), a pause
    between creating it and marking it, so that runs started together meet
    that moment."""
    traced, injects, paths = ["openat"], list(NAMED[0]), list(NAMED[1])
    if slow_mark_in:
        # A descriptor is matched by its absolute path.
        traced.append("fchmod")
        paths.append(os.path.join(slow_mark_in, ".casegen-lock"))
        injects.append("fchmod:delay_exit=10000")
    return h.strace_argv(injects, paths, traced)


# Many tiny cases: most of such a run is spent committing pairs.
TINY = [(2, 3, 4)] * 3000
# Cases that -j writes on threads of their own, several in flight at once.
MID = [(20000, 10**9, 10**9)] * 60
JOBS = ["-j", "3"]


def no_core_dumps():
    """SIGQUIT and SIGXCPU would leave a core file in the case directory."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class FileSizeLimitTest(CaseDirTest):
    def test_limit_reached_in_the_middle_of_a_case(self):
        self.put(OLD)

        def limit_file_size():
            # SIGXFSZ stays at its default: casegen itself must ignore it
            # for the write to fail with EFBIG instead of killing it.
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        result = run(self.dir, stream_of([SMALL, SMALL, BIG]),
                     preexec_fn=limit_file_size)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr,
                         b"casegen: cannot write .3.in: File too large\n")
        expected = reference_files(FROZEN_SEED, [SMALL, SMALL])
        expected.update({".3.in": OLD[".3.in"], ".3.out": OLD[".3.out"]})
        self.assertEqual(read_dir(self.dir), expected)

    def test_limit_reached_on_a_thread_with_cases_in_flight(self):
        self.put(OLD)

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        # Case 3 fails on its thread while the cases after it are written;
        # they are undone, no small case after them is written on the
        # reading thread, and the run ends as one case at a time ends.
        triples = [SMALL, MID[0], BIG] + MID[:2] + [SMALL] * 20
        result = h.run_casegen(JOBS, input=stream_of(triples).encode(),
                               cwd=self.dir, env=h.clock_env(),
                               preexec_fn=limit_file_size, timeout=300)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr,
                         b"casegen: cannot write .3.in: File too large\n")
        expected = reference_files(FROZEN_SEED, [SMALL, MID[0]])
        expected.update({".3.in": OLD[".3.in"], ".3.out": OLD[".3.out"]})
        self.assertEqual(read_dir(self.dir), expected)


    def test_lock_file_that_cannot_take_its_mark(self):
        # Not even the lock file's mark fits: the run fails before any case
        # and leaves nothing, on both ways of making the lock file.
        def no_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))

        for way, argv in [("unnamed", []), ("named", no_tmpfile())]:
            with self.subTest(way):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                # Not under libfaketime, whose own writes at start-up would
                # meet the limit before casegen can ignore SIGXFSZ.
                env = dict(plain_env(), ASAN_OPTIONS="detect_leaks=0")
                result = subprocess.run(
                    argv + h.command() + ["--seed=1"],
                    input=stream_of([SMALL]).encode(), cwd=self.dir,
                    capture_output=True, env=env, preexec_fn=no_file_size,
                    timeout=300)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, b"casegen: cannot lock the "
                                 b"directory with .casegen-lock: File too "
                                 b"large\n")
                self.assertEqual(read_dir(self.dir), {})


class UnwritableDirectoryTest(CaseDirTest):
    def test_directory_the_user_may_not_write_to(self):
        self.put(OLD)
        argv = h.command()
        if os.geteuid() == 0:
            # Root may write anywhere: run as nobody, from a copy of the
            # binary that nobody may run wherever the build tree lives.
            holder = tempfile.mkdtemp(prefix="casegen-bin-")
            self.addCleanup(shutil.rmtree, holder, True)
            os.chmod(holder, 0o755)
            binary = os.path.join(holder, "casegen")
            shutil.copy(h.BINARY, binary)
            os.chmod(binary, 0o755)
            argv = ["setpriv", "--reuid=65534", "--regid=65534",
                    "--clear-groups", "--", binary]
        os.chmod(self.dir, 0o555)
        try:
            # In the directory, and from its parent with -C: the message
            # names the file as the user would find it.
            name = os.path.basename(self.dir)
            results = [
                (subprocess.run(argv + args, input=stream_of([SMALL]).encode(),
                                cwd=where, capture_output=True,
                                env=plain_env(), timeout=300), shown)
                for where, args, shown in [
                    (self.dir, [], b".1.in"),
                    (os.path.dirname(self.dir), ["-C", name],
                     name.encode() + b"/.1.in")]
            ]
        finally:
            os.chmod(self.dir, 0o755)
        for result, shown in results:
            self.assertClean(result, 1)
            self.assertEqual(result.stderr, b"casegen: cannot create " +
                             shown + b": Permission denied\n")
        self.assertEqual(read_dir(self.dir), OLD)




def refusing_unnamed_files(env):
    """The same refusal for a run in `env` under strace without paths
    (which match a rename by its first name only, never a temporary's
    placing): the lock file's open is counted among all the process's
    opens, as a run watched first shows them."""
    scratch = tempfile.mkdtemp(prefix="casegen-opens-")
    try:
        log = os.path.join(scratch, "opens")
        subprocess.run(["strace", "-f", "-o", log, "-e", "trace=openat"] +
                       h.command(), input=b"1\n0 1 1\n", cwd=scratch,
                       env=strace_env(env), capture_output=True, timeout=300,
                       check=True)
        with open(log) as f:
            opens = [line for line in f if "openat(" in line]
    finally:
        shutil.rmtree(scratch)
    first = next(i for i, line in enumerate(opens, 1) if "O_TMPFILE" in line)
    return "openat:error=EOPNOTSUPP:when=%d" % first


class FailingCallTest(CaseDirTest):
    def strace(self, inject, stream, path=None, env=None, named=False):
        """Runs casegen under strace with the system calls of `inject` (one
        or a list) failing, only those naming `path` (one or a list) where
        given, in `env` (by default with the clock frozen); with `named`,
        as where no unnamed file can be made (then `path` must be given)."""
        injects = [inject] if isinstance(inject, str) else list(inject)
        paths = [path] if isinstance(path, str) else list(path or [])
        if named and paths:
            injects += NAMED[0]
            paths += NAMED[1]
        elif named:
            injects.append(refusing_unnamed_files(env))
        argv = h.strace_argv(injects, paths) + h.command()
        return subprocess.run(argv, input=stream.encode(), cwd=self.dir,
                              capture_output=True, env=strace_env(env),
                              timeout=300)

    def test_each_move_of_a_commit_failing(self):
        # A one-case run over an old pair sets each old file aside, then
        # puts each new one in place: linked in from an unnamed file, or
        # renamed from its temporary.
        pair = [".1.in", ".1.out"]
        failing = [
            ("rename", 1, ".1.in", False), ("rename", 2, ".1.out", False),
            ("linkat", 1, ".1.in", False), ("linkat", 2, ".1.out", False),
            ("rename", 1, ".1.in", True), ("rename", 2, ".1.out", True),
            ("rename", 3, ".1.in", True), ("rename", 4, ".1.out", True),
        ]
        for call, when, name, named in failing:
            with self.subTest(call=call, when=when, named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(h.OLD)
                # Counted among all its calls, a run is not under
                # libfaketime, whose start-up varies.
                result = self.strace("%s:error=EIO:when=%d" % (call, when),
                                     stream_of([SMALL]),
                                     path=None if named else pair + ["."],
                                     named=named,
                                     env=plain_env() if named else None)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, b"casegen: cannot replace " +
                                 name.encode() + b": Input/output error\n")
                self.assertEqual(read_dir(self.dir), h.OLD)

    def test_a_pair_goes_on_named_where_its_answer_cannot_be_unnamed(self):
        # The input is made unnamed, the answer's unnamed file is refused
        # (the lock file's, the listing's and the input's open of "." come
        # first): the input takes its temporary name and the pair commits
        # as a named one.
        result = self.strace("openat:error=EOPNOTSUPP:when=4",
                             stream_of([SMALL] * 2), path=".")
        self.assertClean(result)
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [SMALL] * 2))

    def test_unnamed_files_that_cannot_be_linked(self):
        # Where the lock file's unnamed file cannot be linked in, neither
        # could the case files: the run writes them under temporary names.
        # The temporary is renamed into place: the first rename failing
        # shows it. (Counted among all calls, not under libfaketime.)
        result = self.strace(["linkat:error=EXDEV:when=1",
                              "rename:error=EIO:when=1"], stream_of([SMALL]),
                             env=plain_env())
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot replace .1.in: "
                         b"Input/output error\n")
        self.assertClean(run(self.dir, stream_of([SMALL])))

    def test_failing_mark_of_an_absent_old_file(self):
        # Under a lock file of the user's, which the run never writes, the
        # commit marks each absent old file with a file; the second mark
        # failing must take the first one away again.
        self.put(USERS_LOCK)
        result = self.strace("openat:error=ENOSPC", stream_of([SMALL]),
                             path=".1.out.casegen-absent")
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot replace .1.out: "
                         b"No space left on device\n")
        self.assertEqual(read_dir(self.dir), USERS_LOCK)

    def test_failing_record_of_a_commit(self):
        # Under its own lock file the run records a commit there, one write
        # before anything moves: every commit of unnamed files, and a named
        # commit that finds old files absent (case 3 here). That write
        # failing moves nothing.
        for named, failing in ((False, 1), (True, 3)):
            with self.subTest(named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(h.OLD)
                result = self.strace(
                    "pwrite64:error=ENOSPC", stream_of([SMALL] * 3),
                    path=os.path.join(self.dir, ".casegen-lock"), named=named)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, (
                    "casegen: cannot replace .%d.in and .%d.out: cannot write "
                    ".casegen-lock: No space left on device\n"
                    % (failing, failing)).encode())
                self.assertEqual(read_dir(self.dir), {
                    **h.OLD,
                    **reference_files(FROZEN_SEED, [SMALL] * (failing - 1))})

    def test_set_aside_file_that_cannot_be_removed(self):
        # The new pair stands whole; the set-aside old files are left for
        # the next run, which removes them before its first case.
        self.put(h.OLD)
        result = self.strace("unlink:error=EIO", stream_of([SMALL]))
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot remove the "
                         b"set-aside .1.in.casegen-old: Input/output error; "
                         b"the new .1.in and .1.out are in place; the next "
                         b"run in this directory puts it right\n")
        new = reference_files(FROZEN_SEED, [SMALL])
        self.assertEqual(read_dir(self.dir)[".1.in"], new[".1.in"])
        self.assertEqual(own_files(self.dir),
                         [".1.in.casegen-old", ".1.out.casegen-old"])
        self.assertClean(run(self.dir, stream_of([SMALL] * 2)))
        self.assertEqual(read_dir(self.dir),
                         {**h.OLD, **reference_files(FROZEN_SEED,
                                                     [SMALL] * 2)})


    def test_failed_undo_keeps_the_record_for_the_next_run(self):
        # The new answer cannot be put in place, and the undo cannot take
        # the new input away, whose old file was absent: each removal of it
        # fails (the undo is run again as the pair goes; a named pair's
        # undo first removes the answer, which is not there). The lock file
        # stays with its record, from which the next run knows that .1.in
        # is the new file: by its identity, or as the temporary is gone.
        # The clock is left alone where no path narrows the removals:
        # libfaketime may remove a file of its own at start-up, which would
        # count.
        rounds = [(False, "linkat:error=EIO:when=2", "unlink:error=EIO:when=1..2",
                   [".1.in", ".1.out", "."]),
                  (True, "rename:error=EIO:when=2", "unlink:error=EIO:when=2..3",
                   None)]
        for named, place, remove, paths in rounds:
            with self.subTest(named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                result = self.strace([place, remove], stream_of([SMALL]),
                                     path=paths, named=named, env=plain_env())
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, b"casegen: cannot replace "
                                 b".1.out: Input/output error; cannot remove "
                                 b"the new .1.in: Input/output error; the next "
                                 b"run in this directory puts it right\n")
                left = read_dir(self.dir)
                # A named pair's temporaries stay while the undo is not
                # done; an unnamed answer went with its descriptor.
                self.assertEqual(
                    sorted(n for n in left if not n.endswith(".tmp")),
                    [".1.in", ".casegen-lock"])
                self.assertEqual(len(left), 3 if named else 2)
                if named:
                    record = b"absent 0000000000000000001 io\n"
                else:
                    # The input's identity: its inode, last write and size.
                    info = os.stat(os.path.join(self.dir, ".1.in"))
                    record = b"unnamed 0000000000000000001 io %020d %020d %020d" % (
                        info.st_ino, info.st_mtime_ns, info.st_size)
                self.assertTrue(left[".casegen-lock"].startswith(
                    b"casegen lock\n" + record), left[".casegen-lock"])
                self.assertClean(run(self.dir, "1\nx\n"), 2)
                self.assertEqual(read_dir(self.dir), {})

    def test_failing_removal_of_an_absent_mark(self):
        # The marks go once the new pair stands.
        self.put(USERS_LOCK)
        result = self.strace("unlink:error=EIO", stream_of([SMALL]),
                             path=".1.out.casegen-absent")
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot remove the absent "
                         b"mark .1.out.casegen-absent: Input/output error; the "
                         b"new .1.in and .1.out are in place; the next run in "
                         b"this directory puts it right\n")
        self.assertClean(run(self.dir, stream_of([SMALL])))
        self.assertEqual(read_dir(self.dir),
                         {**reference_files(FROZEN_SEED, [SMALL]),
                          **USERS_LOCK})

    def test_clean_that_cannot_remove(self):
        # The cases stand; the stale file that would not go is named, and
        # the run fails.
        self.put({".5.in": b"stale", ".5.out": b"stale"})
        argv = (h.strace_argv(["unlink:error=EIO"], [".5.in"]) + h.command() +
                ["--clean"])
        result = subprocess.run(argv, input=stream_of([SMALL]).encode(),
                                cwd=self.dir, capture_output=True,
                                env=strace_env(), timeout=300)
        self.assertEqual(result.returncode, 1, result.stderr)
        # strace says how it resolved the path: only casegen's own lines.
        ours = [line for line in result.stderr.splitlines(True)
                if line.startswith(b"casegen:")]
        self.assertEqual(ours, [b"casegen: cannot remove .5.in: "
                                b"Input/output error\n"])
        files = read_dir(self.dir)
        self.assertEqual(files[".5.in"], b"stale")
        self.assertEqual(files[".1.in"],
                         reference_files(FROZEN_SEED, [SMALL])[".1.in"])

    def test_failing_lock(self):
        # Any failure but "not supported" is an error, not an unlocked run.
        self.put(h.OLD)
        self.put({".1.in.7.0.tmp": b"left by a killed run"})
        lock = os.path.join(self.dir, ".casegen-lock")
        result = self.strace("fcntl:error=EIO", stream_of([SMALL] * 2),
                             path=lock)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot lock the directory "
                         b"with .casegen-lock: Input/output error\n")
        # Nothing was touched, not even what recovery would put right; the
        # lock file made stays, marked as the tool's own, and the next run
        # takes it and removes it.
        self.assertEqual(read_dir(self.dir), {
            **h.OLD, ".1.in.7.0.tmp": b"left by a killed run",
            ".casegen-lock": b"casegen lock\n"})
        self.assertClean(run(self.dir, stream_of([SMALL] * 2)))
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [SMALL] * 2))

    def test_lock_not_supported(self):
        self.put(h.OLD)
        result = self.strace("fcntl:error=ENOLCK", stream_of([SMALL] * 2),
                             path=os.path.join(self.dir, ".casegen-lock"))
        self.assertEqual((result.returncode, result.stderr), (0, (
            b"casegen: warning: the file system cannot lock .casegen-lock: "
            b"running unlocked, so another run could mix its pairs with this "
            b"one's, and what a killed run left is not put right\n")))
        # The lock file made stays, though the run held no lock: another
        # run could be using it. Marked, it goes with the next locking run.
        self.assertEqual(read_dir(self.dir), {
            **reference_files(FROZEN_SEED, [SMALL] * 2),
            ".casegen-lock": b"casegen lock\n"})

    def test_a_library_that_cannot_be_loaded(self):
        # The zip and PDF libraries are loaded by the runs that write an
        # archive or a statement: one the system cannot open refuses the
        # archive, leaving nothing behind, and leaves the statement out.
        listed = subprocess.run(["ldconfig", "-p"], capture_output=True,
                                check=True).stdout.decode()
        os.mkdir(os.path.join(self.dir, "set"))
        self.put({"set/" + name: data for name, data in
                  reference_files(FROZEN_SEED, [SMALL]).items()})
        for pattern, args, status, said in (
                (r"libzip\.so\.\d+", ["--export=domjudge", "d.zip"], 2,
                 rb"casegen: cannot export into d\.zip: cannot load the zip "
                 rb"library \(libzip\.so\.\d+: cannot open shared object "
                 rb"file: No such file or directory\); export into a "
                 rb"directory and zip that\n"),
                (r"libhpdf-[\d.]+\.so", ["--export=cms", "c"], 0,
                 rb"casegen: warning: c lacks statement/statement\.pdf: "
                 rb"cannot load the PDF library \(libhpdf-[\d.]+\.so: "
                 rb"cannot open shared object file: No such file or "
                 rb"directory\)\n")):
            with self.subTest(args[0]):
                # The library where the loader's cache names it and in the
                # directories it searches by default, with /usr or without.
                found = re.findall(r"(?m)^\s(%s) .*=> (\S+)$" % pattern,
                                   listed)
                self.assertTrue(found, "no %s installed" % pattern)
                paths = set()
                for name, path in found:
                    folder = os.path.dirname(path)
                    bare = folder[4:] if folder.startswith("/usr/") else folder
                    paths |= {path, bare + "/" + name,
                              "/usr" + bare + "/" + name}
                argv = (h.strace_argv(["openat:error=ENOENT"], sorted(paths))
                        + h.command() + ["-C", "set"] + args)
                result = subprocess.run(argv, stdin=subprocess.DEVNULL,
                                        cwd=self.dir, capture_output=True,
                                        env=strace_env(), timeout=300)
                self.assertEqual(result.returncode, status, result.stderr)
                lines = [line + b"\n" for line in result.stderr.splitlines()
                         if b"leaves out" not in line]
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], said)
        self.assertEqual(sorted(os.listdir(self.dir)), ["c", "set"])
        self.assertNotIn("statement",
                         os.listdir(os.path.join(self.dir, "c")))

    def test_failing_poll_is_a_read_error(self):
        reader, writer = os.pipe()
        fcntl.fcntl(reader, fcntl.F_SETFL,
                    fcntl.fcntl(reader, fcntl.F_GETFL) | os.O_NONBLOCK)
        argv = h.strace_argv(["poll:error=EIO"]) + h.command()
        result = subprocess.run(argv, stdin=reader, cwd=self.dir,
                                capture_output=True, env=strace_env(),
                                timeout=300)
        os.close(reader)
        os.close(writer)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, b"casegen: cannot read standard "
                         b"input: Input/output error\n")

    def test_a_failed_undo_keeps_its_record_from_later_batches(self):
        # Tiny cases under -j 2: case 5's answer cannot be placed, nor its
        # new input taken away, so the run ends keeping its lock file with
        # the record that the next run needs; a batch after it, written
        # meanwhile, must not write its own record over that one. (Rounds,
        # as such a batch is not always in flight.)
        triples = [(2, 3, 4)] * 40
        for i in range(4):
            with self.subTest(i=i):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                result = subprocess.run(
                    h.strace_argv(["linkat:error=EIO:when=2",
                                   "unlink:error=EIO"], [".5.in", ".5.out"]) +
                    h.command() + ["-j", "2", "--seed=%d" % FROZEN_SEED],
                    input=stream_of(triples).encode(), cwd=self.dir,
                    capture_output=True, env=strace_env(plain_env()),
                    timeout=300)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, b"casegen: cannot replace "
                                 b".5.out: Input/output error; cannot remove "
                                 b"the new .5.in: Input/output error; the next "
                                 b"run in this directory puts it right\n")
                self.assertClean(run(self.dir, "1\nx\n"), 2)
                self.assertEqual(read_dir(self.dir),
                                 reference_files(FROZEN_SEED, triples[:4]))


class NamedLockFileTest(CaseDirTest):
    def test_runs_started_together_leave_no_lock_file(self):
        # Where the lock file is created under its name, another run may
        # lock it before it holds its mark; that run must wait for the mark
        # rather than take the file for a user's and leave it behind. Each
        # case takes long enough for the maker to finish its mark while
        # the other run still holds the lock.
        triples = [(300000, 10**9, 10**9)]
        expected = reference_files(FROZEN_SEED, triples)
        for i in range(20):
            with self.subTest(round=i):
                # Not under libfaketime: strace's pause would wait on the
                # frozen clock for ever. The seed is given.
                procs = [subprocess.Popen(
                    no_tmpfile(slow_mark_in=self.dir) + h.command() +
                    ["--seed=%d" % FROZEN_SEED], stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    cwd=self.dir,
                    env=dict(plain_env(), ASAN_OPTIONS="detect_leaks=0"))
                    for _ in range(4)]
                for proc in procs:
                    self.addCleanup(self.finish, proc)
                    proc.stdin.write(stream_of(triples).encode())
                    proc.stdin.close()
                statuses = sorted(proc.wait(timeout=120) for proc in procs)
                self.assertEqual(statuses[0], 0)
                self.assertLessEqual(set(statuses), {0, 1})
                self.assertEqual(read_dir(self.dir), expected)


class AppendOnlyDirectoryTest(CaseDirTest):
    def test_a_directory_that_forbids_removals(self):
        self.put(h.OLD)
        if subprocess.run(["chattr", "+a", self.dir],
                          capture_output=True).returncode != 0:
            self.skipTest("chattr +a is not available here")
        self.addCleanup(subprocess.run, ["chattr", "-a", self.dir])
        result = run(self.dir, stream_of([SMALL] * 2))
        subprocess.run(["chattr", "-a", self.dir], check=True)
        self.assertClean(result, 1)
        # Neither rename nor removal works there: the old pair stands. The
        # new files were unnamed, and went with their descriptors.
        self.assertEqual(result.stderr, b"casegen: cannot replace .1.in: "
                         b"Operation not permitted\n")
        self.assertEqual({n: d for n, d in read_dir(self.dir).items()
                          if n in h.OLD}, h.OLD)
        self.assertEqual(own_files(self.dir), [])
        # Once allowed, the next run puts everything right.
        self.assertClean(run(self.dir, stream_of([SMALL] * 2)))
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [SMALL] * 2))


class StandardInputTest(CaseDirTest):
    def test_unreadable_standard_input_is_an_error_not_a_hang(self):
        cases = [
            ("closed", None, b"Bad file descriptor"),
            ("a directory", self.dir, b"Is a directory"),
        ]
        for name, path, reason in cases:
            with self.subTest(stdin=name):
                fd = os.open(path, os.O_RDONLY) if path else None
                try:
                    result = subprocess.run(
                        h.command(), stdin=fd, cwd=self.dir,
                        capture_output=True, env=plain_env(), timeout=60,
                        preexec_fn=None if fd is not None else
                        (lambda: os.close(0)))
                finally:
                    if fd is not None:
                        os.close(fd)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr,
                                 b"casegen: cannot read standard input: " +
                                 reason + b"\n")
                self.assertEqual(os.listdir(self.dir), [])

    def test_non_blocking_pipe_is_waited_on(self):
        reader, writer = os.pipe()
        flags = fcntl.fcntl(reader, fcntl.F_GETFL)
        fcntl.fcntl(reader, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        proc = subprocess.Popen(h.command(), stdin=reader,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.dir, env=clock_env())
        os.close(reader)
        # The writer is slow: every number arrives after a pause.
        for piece in [b"2\n", b"5 7 ", b"100\n", b"3 4 5\n"]:
            time.sleep(0.2)
            os.write(writer, piece)
        os.close(writer)
        out, err = proc.communicate(timeout=120)
        self.assertEqual((proc.returncode, out, err), (0, b"", b""))
        self.assertEqual(read_dir(self.dir), reference_files(
            FROZEN_SEED, [(5, 7, 100), SMALL]))


class ManyCommits:
    """Runs of `triples` (TINY by default) with `args` over the files of an
    earlier run (one second earlier), each interrupted at a share of the
    time a whole run takes."""

    def __init__(self, test, triples=TINY, args=()):
        self.test = test
        self.args = list(args)
        self.cases = len(triples)
        self.old = reference_files(FROZEN_SEED - 1, triples)
        self.new = reference_files(FROZEN_SEED, triples)
        self.stream = stream_of(triples).encode()
        self.measure()

    def measure(self):
        """Times a whole run over the old files."""
        shutil.rmtree(self.test.dir)
        os.mkdir(self.test.dir)
        self.test.put(self.old)
        start = time.monotonic()
        self.test.assertClean(h.run_casegen(
            self.args, input=self.stream, cwd=self.test.dir,
            env=h.clock_env(), timeout=300))
        self.whole_run = time.monotonic() - start

    def interrupted(self, share, interrupt):
        """Starts a run over the old files, calls interrupt(process) after
        `share` of a whole run's time, and returns the exit status."""
        shutil.rmtree(self.test.dir)
        os.mkdir(self.test.dir)
        self.test.put(self.old)
        proc = self.test.start(preexec_fn=no_core_dumps, args=self.args)
        proc.stdin.write(self.stream)
        proc.stdin.close()
        time.sleep(self.whole_run * share)
        interrupt(proc)
        return proc.wait(timeout=120)


class SignalTest(CaseDirTest):
    def signal_in_the_second_case(self, proc, signal_number):
        """Completes case 1 of three, starts the large case 2 and signals
        the process while case 2's temporary file exists."""
        proc.stdin.write(b"3\n%d %d %d\n" % SMALL)
        proc.stdin.flush()
        self.wait_until(lambda: ".1.out" in os.listdir(self.dir), proc)
        proc.stdin.write(b"%d %d %d\n" % BIG)
        proc.stdin.flush()
        self.wait_until(lambda: in_flight(self.dir, proc.pid), proc)
        proc.send_signal(signal_number)

    def test_signal_in_the_middle_of_writing_a_case(self):
        for signal_number in CAUGHT:
            with self.subTest(signal=signal_number.name):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put({".2.in": OLD[".2.in"], ".2.out": OLD[".2.out"]})
                proc = self.start(preexec_fn=no_core_dumps)
                self.signal_in_the_second_case(proc, signal_number)
                # Python reports death by signal N as -N; a shell, 128 + N.
                self.assertEqual(proc.wait(timeout=120), -signal_number)
                self.assertEqual(proc.stderr.read(), b"casegen: interrupted: "
                                 b"case 2 undone, case 1 stands\n")
                expected = reference_files(FROZEN_SEED, [SMALL])
                expected.update({".2.in": OLD[".2.in"],
                                 ".2.out": OLD[".2.out"]})
                self.assertEqual(read_dir(self.dir), expected)

    def test_signal_at_any_moment_of_many_commits(self):
        # Unsynced, so that the commits, not the waits for the disk, fill
        # the run's time and most signals land among them.
        run_tiny = ManyCommits(self, args=["--no-sync"])
        interrupted = 0
        for i, signal_number in enumerate(CAUGHT * 2):
            with self.subTest(signal=signal_number.name, i=i):
                status = run_tiny.interrupted(
                    (i + 1) / 20, lambda p: p.send_signal(signal_number))
                self.assertIn(status, (0, -signal_number))
                new_cases = self.assertWholePairs(run_tiny.old, run_tiny.new)
                interrupted += status != 0 and 0 < new_cases < len(TINY)
        # Most signals met the run half done, not before or after it.
        self.assertGreater(interrupted, len(CAUGHT))

    def assertSignalsLandMidway(self, runs):
        """Sends each caught signal at a share of a whole run's time, and
        checks that only whole pairs are left, until more than half of a
        round's signals met the run midway: at most three rounds, each
        timing a whole run again, as the machine's load moves it."""
        for _ in range(3):
            interrupted = 0
            for i, signal_number in enumerate(CAUGHT):
                status = runs.interrupted(
                    (i + 1) / 10, lambda p: p.send_signal(signal_number))
                self.assertIn(status, (0, -signal_number))
                new_cases = self.assertWholePairs(runs.old, runs.new)
                interrupted += status != 0 and 0 < new_cases < runs.cases
            if interrupted > len(CAUGHT) // 2:
                return
            runs.measure()
        self.fail("too few signals met a run midway: %d of %d" %
                  (interrupted, len(CAUGHT)))

    def test_signal_at_any_moment_with_cases_in_flight(self):
        # Unsynced, as above.
        self.assertSignalsLandMidway(
            ManyCommits(self, MID, list(JOBS) + ["--no-sync"]))

    def test_signal_at_any_moment_of_batched_commits(self):
        # Tiny cases under -j go in batches, each batch's files written,
        # then synced together, then put in place in turn: unsynced, most
        # signals meet commits; synced, waits for the disk.
        for args in (JOBS + ["--no-sync"], JOBS):
            with self.subTest(args=args):
                self.assertSignalsLandMidway(ManyCommits(self, TINY, args))

    def test_two_signals_back_to_back(self):
        # As GNU timeout sends them (to the process, then to its group), or
        # a script that kills twice: the second waits for the first's undo.
        run_tiny = ManyCommits(self)

        def twice(signal_number):
            def send(proc):
                os.kill(proc.pid, signal_number)
                os.kill(proc.pid, signal_number)
            return send

        for i, signal_number in enumerate(CAUGHT * 3):
            with self.subTest(signal=signal_number.name, i=i):
                status = run_tiny.interrupted((i % 12 + 1) / 14,
                                              twice(signal_number))
                self.assertIn(status, (0, -signal_number))
                self.assertWholePairs(run_tiny.old, run_tiny.new)

    def test_under_gnu_timeout(self):
        run_tiny = ManyCommits(self)
        for i in range(12):
            with self.subTest(i=i):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(run_tiny.old)
                seconds = run_tiny.whole_run * (i + 1) / 14
                result = subprocess.run(
                    ["timeout", "%.3f" % seconds] + h.command(),
                    input=run_tiny.stream, cwd=self.dir, capture_output=True,
                    env=clock_env(), timeout=300, preexec_fn=no_core_dumps)
                self.assertIn(result.returncode, (0, 124))
                self.assertWholePairs(run_tiny.old, run_tiny.new)

    def test_signal_to_process_one_ends_the_run(self):
        # As a container's entry point casegen is process 1 of its PID
        # namespace, which never receives a signal at its default action
        # from within: the run must end all the same once its case is put
        # back, with the status a shell shows for that signal.
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("a PID namespace takes root and unshare")
        self.put({".2.in": OLD[".2.in"], ".2.out": OLD[".2.out"]})
        proc = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--kill-child"] + h.command(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=self.dir, env=clock_env())
        self.addCleanup(self.finish, proc)
        children = "/proc/%d/task/%d/children" % (proc.pid, proc.pid)

        def child():
            with open(children) as f:
                return f.read().split()

        self.wait_until(child, proc)
        casegen = int(child()[0])
        proc.stdin.write(b"3\n%d %d %d\n" % SMALL)
        proc.stdin.flush()
        self.wait_until(lambda: ".1.out" in os.listdir(self.dir), proc)
        proc.stdin.write(b"%d %d %d\n" % BIG)
        proc.stdin.flush()
        self.wait_until(lambda: in_flight(self.dir, casegen), proc)
        os.kill(casegen, signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=120), 128 + signal.SIGTERM)
        self.assertEqual(proc.stderr.read(), b"casegen: interrupted: case 2 "
                         b"undone, case 1 stands\n")
        expected = reference_files(FROZEN_SEED, [SMALL])
        expected.update({".2.in": OLD[".2.in"], ".2.out": OLD[".2.out"]})
        self.assertEqual(read_dir(self.dir), expected)

    def test_signal_between_cases_says_what_stands(self):
        # Waiting for its next triple, nothing is in mid-commit.
        proc = self.start()
        proc.stdin.write(b"5\n%d %d %d\n%d %d %d\n" % (SMALL + SMALL))
        proc.stdin.flush()
        self.wait_until(lambda: (".2.out" in os.listdir(self.dir) and
                                 h.waiting_for_input(proc)), proc)
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(timeout=120), -signal.SIGINT)
        self.assertEqual(proc.stderr.read(),
                         b"casegen: interrupted: cases 1 to 2 stand\n")
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [SMALL] * 2))

    def test_signal_ignored_at_start_stays_ignored(self):
        proc = self.start(
            preexec_fn=lambda: signal.signal(signal.SIGTERM, signal.SIG_IGN))
        self.signal_in_the_second_case(proc, signal.SIGTERM)
        proc.stdin.write(b"%d %d %d\n" % SMALL)
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertSameFiles(read_dir(self.dir),
                             reference_files(FROZEN_SEED, [SMALL, BIG, SMALL]))


class KillTest(CaseDirTest):
    def test_sigkill_between_the_two_placements(self):
        # Killed with the new input in place and the new answer not: the
        # next run must take away a new file whose old one was absent
        # (told by the run's record, or by absent marks under a lock file
        # of the user's) and put back one that was set aside. A record left
        # by an earlier killed run is no guide to a later commit.
        stale_lock = {".casegen-lock":
                      b"casegen lock\nabsent 0000000000000000001 io\n"}
        starts = [
            ("record, no old files", {}),
            ("record, old answer only", {".1.out": b"old 1.out"}),
            ("record, old input only", {".1.in": b"old 1.in"}),
            ("stale record, old pair", {**h.OLD, **stale_lock}),
            ("marks, no old files", USERS_LOCK),
            ("marks, old answer only", {".1.out": b"old 1.out", **USERS_LOCK}),
        ]
        for what, start in starts:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(start)
                # Each old file is renamed aside, then the new input and
                # the new answer are put in place: linked in from unnamed
                # files under a lock file of the run's own, renamed from
                # their temporaries under the user's. The answer's placing
                # fails and the run is killed at once.
                if start.get(".casegen-lock") != USERS_LOCK[".casegen-lock"]:
                    # The first link is the lock file's, made or not.
                    kill = "linkat:error=EIO:signal=SIGKILL:when=3"
                else:
                    renames = sum(name in (".1.in", ".1.out")
                                  for name in start) + 2
                    kill = "rename:error=EIO:signal=SIGKILL:when=%d" % renames
                argv = h.strace_argv([kill]) + h.command()
                killed = subprocess.run(argv, input=stream_of([SMALL]).encode(),
                                        cwd=self.dir, capture_output=True,
                                        env=clock_env(), timeout=300)
                self.assertEqual(killed.returncode, -signal.SIGKILL,
                                 killed.stderr)
                new = reference_files(FROZEN_SEED, [SMALL])
                self.assertEqual(read_dir(self.dir)[".1.in"], new[".1.in"])
                result = run(self.dir, "1\nx\n")
                self.assertClean(result, 2)
                expected = {name: data for name, data in start.items()
                            if name != ".casegen-lock"}
                if start.get(".casegen-lock") == USERS_LOCK[".casegen-lock"]:
                    expected.update(USERS_LOCK)
                self.assertEqual(read_dir(self.dir), expected)

    def test_a_file_placed_after_the_kill_is_kept(self):
        # Killed as case 3's new input was about to go in, over no old pair:
        # the record says the old files were absent, and the temporaries
        # stand, or the unnamed files went with the run. A .3.in the user
        # puts there next is not the killed run's to take away, though it
        # may be given the number of the unnamed input that went.
        rounds = [
            (False, h.strace_argv(["linkat:error=EIO:signal=SIGKILL:when=1"],
                                  [".3.in", ".3.out", "."])),
            (True, h.strace_argv(["rename:error=EIO:signal=SIGKILL:when=5",
                                  refusing_unnamed_files(plain_env())])),
        ]
        for named, strace in rounds:
            with self.subTest(named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                # Not under libfaketime, whose start-up varies, where the
                # calls are counted among all: the seed is given.
                killed = subprocess.run(
                    strace + h.command() + ["--seed=%d" % FROZEN_SEED],
                    input=stream_of([SMALL] * 3).encode(), cwd=self.dir,
                    capture_output=True, env=strace_env(plain_env()),
                    timeout=300)
                self.assertEqual(killed.returncode, -signal.SIGKILL,
                                 killed.stderr)
                self.assertEqual(
                    any(n.startswith(".3.in.") for n in own_files(self.dir)),
                    named)
                self.put({".3.in": b"the user's own"})
                result = run(self.dir, "1\nx\n")
                # Only a temporary that stands shows the file came later.
                warning = (b"casegen: warning: .3.in was not put there by the "
                           b"interrupted run: left as it is\n" if named
                           else b"")
                self.assertEqual((result.returncode, result.stderr), (2, (
                    warning +
                    b'casegen: case 1: expected the value count, got "x"\n')))
                self.assertEqual(read_dir(self.dir), {
                    **reference_files(FROZEN_SEED, [SMALL] * 2),
                    ".3.in": b"the user's own"})

    def test_a_file_placed_where_an_old_one_was_set_aside_is_kept(self):
        # Killed as case 3's new answer was about to go in, its old pair set
        # aside and its new input in place: a .3.out the user puts there
        # next is kept, and the old input comes back beside it.
        rounds = [
            # The lock file's link, then two a case.
            (False, h.strace_argv(["linkat:error=EIO:signal=SIGKILL:when=7"])),
            # Four renames a case over an old pair.
            (True, h.strace_argv(["rename:error=EIO:signal=SIGKILL:when=12",
                                  refusing_unnamed_files(plain_env())])),
        ]
        for named, strace in rounds:
            with self.subTest(named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(OLD)
                killed = subprocess.run(
                    strace + h.command() + ["--seed=%d" % FROZEN_SEED],
                    input=stream_of([SMALL] * 3).encode(), cwd=self.dir,
                    capture_output=True, env=strace_env(plain_env()),
                    timeout=300)
                self.assertEqual(killed.returncode, -signal.SIGKILL,
                                 killed.stderr)
                self.assertIn(".3.out.casegen-old", own_files(self.dir))
                self.put({".3.out": b"the user's own"})
                result = run(self.dir, "1\nx\n")
                self.assertEqual((result.returncode, result.stderr), (2, (
                    b"casegen: warning: .3.out was not put there by the "
                    b"interrupted run: left as it is\n"
                    b'casegen: case 1: expected the value count, got "x"\n')))
                self.assertEqual(read_dir(self.dir), {
                    **reference_files(FROZEN_SEED, [SMALL] * 2),
                    ".3.in": OLD[".3.in"], ".3.out": b"the user's own"})

    def assertKillsPutRight(self, runs, kills, leave_files=True):
        """Kills `runs` (a ManyCommits) at `kills` moments through a run;
        after each, the next run puts every pair back before its first
        case, even one whose first case is malformed, and some kills met the
        run half done, leaving files of the tool's own behind where
        `leave_files`."""
        interrupted = 0
        for i in range(kills):
            with self.subTest(i=i):
                runs.interrupted((i + 1) / (kills + 2), lambda p: p.kill())
                left = own_files(self.dir)
                result = run(self.dir, "1\nx\n")
                self.assertClean(result, 2)
                new_cases = self.assertWholePairs(runs.old, runs.new)
                interrupted += (0 < new_cases < runs.cases and
                                (bool(left) or not leave_files))
        self.assertGreater(interrupted, 0)

    def test_sigkill_then_the_next_run_puts_every_pair_back(self):
        # Without the sync, most of such a run is spent committing pairs,
        # and some kills leave names of the tool's own; with it, most is
        # spent syncing files that have no name yet.
        for args, leave_files in [(["--no-sync"], True), ([], False)]:
            with self.subTest(args=args):
                self.assertKillsPutRight(ManyCommits(self, args=args), 16,
                                         leave_files=leave_files)

    def test_sigkill_with_batches_in_flight(self):
        # Tiny cases under -j, in batches: the next run puts every pair
        # back; unsynced, some kills land in a commit and leave names of
        # the tool's own.
        for args, leave_files in [(JOBS + ["--no-sync"], True), (JOBS, False)]:
            with self.subTest(args=args):
                self.assertKillsPutRight(ManyCommits(self, TINY, args), 16,
                                         leave_files=leave_files)

    def test_sigkill_at_each_placing_of_a_batch(self):
        # Tiny cases under -j 2, in batches, killed as a pair's input or
        # answer was about to go in: the lock file's record names every
        # pair of the killed one's batch, on the disk before the first of
        # them moved, and the next run puts each back whole, old or new.
        # The odd cases have old pairs (set aside, then put back), the even
        # ones none (their new files taken away).
        triples = [(2, 3, 4)] * 40
        earlier = reference_files(FROZEN_SEED - 1, triples)
        old = {name: data if int(name.split(".")[1]) % 2 else None
               for name, data in earlier.items()}
        new = reference_files(FROZEN_SEED, triples)
        several = 0
        for case, role in [(2, 0), (5, 1), (12, 0), (19, 1), (30, 1)]:
            with self.subTest(case=case, role=role):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put({n: d for n, d in old.items() if d is not None})
                name = ".%d.%s" % (case, ("in", "out")[role])
                killed = subprocess.run(
                    h.strace_argv(["linkat:error=EIO:signal=SIGKILL:when=1"],
                                  [name]) + h.command() +
                    ["-j", "2", "--seed=%d" % FROZEN_SEED],
                    input=stream_of(triples).encode(), cwd=self.dir,
                    capture_output=True, env=strace_env(plain_env()),
                    timeout=300)
                self.assertEqual(killed.returncode, -signal.SIGKILL,
                                 killed.stderr)
                lock = read_dir(self.dir)[".casegen-lock"]
                self.assertTrue(lock.startswith(b"casegen lock\n"))
                recorded = [int(line.split()[1]) for line in
                            lock[len(b"casegen lock\n"):].splitlines()]
                self.assertIn(case, recorded)
                self.assertEqual(recorded, list(range(
                    recorded[0], recorded[0] + len(recorded))))
                several += len(recorded) > 1
                self.assertClean(run(self.dir, "1\nx\n"), 2)
                self.assertWholePairs(old, new)
                # The cases before the killed one stand new, the rest old.
                expected = {
                    name: (new if int(name.split(".")[1]) < case else old)[name]
                    for name in new}
                self.assertEqual(read_dir(self.dir), {
                    name: data for name, data in expected.items()
                    if data is not None})
        self.assertGreater(several, 0)

    def test_sigkill_with_cases_in_flight(self):
        # The unnamed files of the cases in flight go with the process:
        # only a kill within a commit leaves names of the tool's own, and
        # these cases spend little of their time committing.
        self.assertKillsPutRight(ManyCommits(self, MID, JOBS), 10,
                                 leave_files=False)


class FileModeTest(CaseDirTest):
    def test_no_file_is_made_without_the_umask(self):
        # Case 1's old files ask for their mode to be kept, while threads
        # make the other cases' files; any call that changes the umask is
        # held a second, as a slow system would hold it.
        old = {".1.in": b"old 1.in", ".1.out": b"old 1.out"}
        self.put(old)
        for name in old:
            os.chmod(os.path.join(self.dir, name), 0o600)
        argv = (h.strace_argv(["umask:delay_exit=1000000"], traced=["umask"]) +
                h.command() + JOBS + ["--seed=%d" % FROZEN_SEED])
        result = subprocess.run(argv, input=stream_of(MID[:6]).encode(),
                                cwd=self.dir, capture_output=True,
                                env=strace_env(plain_env()), timeout=300,
                                preexec_fn=lambda: os.umask(0o022))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        modes = {name: os.stat(os.path.join(self.dir, name)).st_mode & 0o777
                 for name in read_dir(self.dir)}
        self.assertEqual(modes, {
            name: 0o600 if name in old else 0o644
            for name in reference_files(FROZEN_SEED, MID[:6])})


class AddTest(CaseDirTest):
    HAND = [b"5 7\n3 1 4 1 5\n", b"3 5 2 3 1", b"1 1\n1"]

    def test_signal_and_kill_at_each_placement(self):
        # --add over three old pairs, interrupted or killed at each link of
        # a file into place: every pair whole, old or new, and (after the
        # next run's recovery, for a kill) none of the tool's own files.
        hand = tempfile.mkdtemp(prefix="casegen-hand-")
        self.addCleanup(shutil.rmtree, hand, True)
        paths = []
        for k, text in enumerate(self.HAND):
            paths.append(os.path.join(hand, "h%d" % k))
            with open(paths[-1], "wb") as f:
                f.write(text)
        args = ["--add", "--at=1", "--replace"] + paths
        fresh = os.path.join(hand, "fresh")
        os.mkdir(fresh)
        self.assertClean(h.run_casegen(args, cwd=fresh, env=plain_env(),
                                       stdin=subprocess.DEVNULL, timeout=300))
        new = read_dir(fresh)
        interrupted = 0
        for kill in (False, True):
            for when in range(1, 9):
                with self.subTest(kill=kill, when=when):
                    shutil.rmtree(self.dir)
                    os.mkdir(self.dir)
                    self.put(OLD)
                    inject = ("linkat:error=EIO:signal=SIGKILL:when=%d" if kill
                              else "linkat:signal=SIGINT:when=%d") % when
                    result = subprocess.run(
                        h.strace_argv([inject]) + h.command() + args,
                        stdin=subprocess.DEVNULL, cwd=self.dir,
                        capture_output=True, env=strace_env(plain_env()),
                        timeout=300)
                    ended = -signal.SIGKILL if kill else -signal.SIGINT
                    self.assertIn(result.returncode, (0, ended), result.stderr)
                    if kill:
                        self.assertClean(run(self.dir, "1\nx\n"), 2)
                    new_cases = self.assertWholePairs(OLD, new)
                    interrupted += (result.returncode == ended and
                                    0 < new_cases < len(self.HAND))
        # Kills and signals met the add half done, both.
        self.assertGreater(interrupted, 2)


def skip_under_asan(test):
    """Skips `test` on an AddressSanitizer build, which reserves more
    address space than the limits below."""
    with open(h.BINARY, "rb") as f:
        if b"__asan_init" in f.read():
            test.skipTest("AddressSanitizer reserves more address space "
                          "than the limit")


def run_in_address_space(cwd, args, limit_mib):
    """casegen with `args` in `cwd`, in `limit_mib` MiB of address space."""
    def little_memory():
        resource.setrlimit(resource.RLIMIT_AS,
                           (limit_mib << 20, limit_mib << 20))
    return subprocess.run(h.command() + args, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          env=plain_env(), preexec_fn=little_memory,
                          timeout=300)


class CheckMemoryTest(CaseDirTest):
    def test_check_with_too_little_memory(self):
        # A large case whose windows are short is checked in the room a
        # generating run keeps; one whose windows are long takes its whole
        # table, and a check that cannot have that memory says so in its
        # line for that case, and ends as for any problem.
        skip_under_asan(self)

        def check(limit_mib):
            return run_in_address_space(self.dir, ["--check"], limit_mib)

        # The least address space in which a check of a tiny case passes;
        # 4 MiB more holds the room, not a large case's 8 MB table.
        self.assertClean(run(self.dir, stream_of([SMALL])))
        least = next(mib for mib in range(4, 256) if check(mib).returncode == 0)
        self.assertClean(run(self.dir, stream_of([BIG])))
        self.assertEqual(check(least + 4).returncode, 0)
        # Windows of about 200,000 values.
        self.assertClean(run(self.dir, stream_of([(1000000, 10**8, 1000)])))
        result = check(least + 4)
        self.assertEqual((result.returncode, result.stderr), (1, (
            b"casegen: .1.in: not enough memory to check it\n")))


class ThreadMemoryTest(CaseDirTest):
    def test_cases_short_of_memory_beside_others_are_read_again_alone(self):
        # Four cases whose windows are long, each needing its whole table:
        # in 6 MiB more than one thread needs, -j 4 holds as -j 1 does, and
        # the export copies the set, though the tables do not all fit at
        # once (and a system's default thread stacks would not fit either).
        skip_under_asan(self)

        def limited(args, limit_mib):
            return run_in_address_space(self.dir, args, limit_mib)

        # The set in a directory of its own: an export never goes inside it.
        source = os.path.join(self.dir, "set")
        os.mkdir(source)
        self.assertClean(run(source, stream_of([(1000000, 10**8, 1000)] * 4)))
        least = next(mib for mib in range(4, 512)
                     if limited(["--check", "-C", "set"], mib).returncode == 0)
        limit = least + 6
        for args in (["--check"], ["--report"]):
            with self.subTest(args=args):
                whole = limited(args + ["-C", "set"], 4096)
                result = limited(args + ["-C", "set", "-j", "4"], limit)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (0, whole.stdout, whole.stderr))
        result = limited(["--export=plain", "-j", "4", "-C", "set", "out"],
                         limit)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(len(os.listdir(os.path.join(self.dir, "out"))), 8)
        # Too little memory for even one case: the export names memory, not
        # the set, as what failed.
        result = limited(["--export=plain", "-C", "set", "short"], least - 1)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines()[-1],
                         b"casegen: nothing exported: not enough memory to "
                         b"check the set")


class CheckReadFaultTest(CaseDirTest):
    def test_a_case_file_whose_kind_cannot_be_told(self):
        # An I/O error where the check asks what a case file is, by its name
        # or once it is open: named as the error it is, not as a file of
        # another kind.
        self.assertClean(run(self.dir, stream_of([SMALL])))
        for when in ("1", "2"):
            with self.subTest(when=when):
                argv = (h.strace_argv(["newfstatat:error=EIO:when=" + when],
                                      [".1.in"]) +
                        h.command() + ["--check"])
                result = subprocess.run(argv, stdin=subprocess.DEVNULL,
                                        cwd=self.dir, capture_output=True,
                                        env=strace_env(), timeout=300)
                self.assertEqual((result.returncode, result.stderr), (1, (
                    b"casegen: .1.in: cannot read: Input/output error\n")))


class ExportFailureTest(CaseDirTest):
    def test_a_failing_copy_is_the_line_one_thread_meets(self):
        # The copies of cases 2 and 4 cannot be made: with one thread or
        # with three (which meet case 4 first, case 2 being large), the
        # line names case 2, and nothing of the export is left.
        # (The set in a directory of its own: an export never goes inside
        # the set.)
        source = os.path.join(self.dir, "set")
        os.mkdir(source)
        self.assertClean(run(source, stream_of([SMALL, BIG] + [SMALL] * 4)))
        temp = os.path.join(self.dir, "out.casegen-export", "copy")
        paths = [os.path.join(temp, "%02d.in" % k) for k in (2, 4)]
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                argv = (h.strace_argv(["openat:error=ENOSPC"], paths) +
                        h.command() +
                        ["--export=plain", "-j", jobs, "-C", "set", "out"])
                result = subprocess.run(argv, stdin=subprocess.DEVNULL,
                                        cwd=self.dir, capture_output=True,
                                        env=strace_env(), timeout=300)
                self.assertEqual((result.returncode, result.stderr), (1, (
                    b"casegen: cannot export out/02.in: No space left on "
                    b"device\n")))
                self.assertEqual(sorted(n for n in os.listdir(self.dir)
                                        if not n.startswith(".")), ["set"])


# The calls a traced run logs: those that make, sync and name its files.
TRACED = ["openat", "fsync", "fdatasync", "rename", "linkat", "pwrite64",
          "unlink", "close"]


def traced_calls(log):
    """strace -f -y's log as (thread, call, arguments, result) in the order
    the calls ended, each call that another thread's line split in two put
    back together."""
    calls, pending = [], {}
    for line in open(log, errors="replace"):
        tid, _, rest = line.rstrip("\n").partition(" ")
        rest = rest.lstrip()
        if rest.endswith("<unfinished ...>"):
            pending[tid] = rest[:-len("<unfinished ...>")]
            continue
        if rest.startswith("<... "):
            rest = pending.pop(tid, "") + rest.split("resumed>", 1)[1]
        call = re.match(r"(\w+)\((.*)\)\s+=\s+(.*)$", rest)
        if call:  # not a signal or the exit
            calls.append((tid,) + call.groups())
    return calls


def fd_of(text):
    """The descriptor and the path strace -y shows for it: "5</d/f>"."""
    number, _, path = text.partition("<")
    return int(number), path.split(">")[0]


def quoted(args):
    """The quoted strings among a call's arguments."""
    return args.split('"')[1::2]


CASE_FILE = re.compile(r"\.[1-9][0-9]*\.(in|out)$")


class SyncTest(CaseDirTest):
    def traced(self, args, stream=None, named=False, cwd=None):
        """Runs casegen with `args` under strace (unnamed files refused
        where `named`), on the frozen seed; returns the result and the
        calls it made."""
        log = os.path.join(tempfile.mkdtemp(prefix="casegen-log-"), "log")
        self.addCleanup(shutil.rmtree, os.path.dirname(log))
        env = plain_env()
        # The lock file's link failing, no unnamed file is asked for again
        # (an injection counts each thread's calls on its own: the lock
        # file's is the first link of the main thread).
        injects = ["linkat:error=EXDEV:when=1"] if named else []
        argv = (["strace", "-f", "-y", "-o", log, "-e",
                 "trace=" + ",".join(TRACED)] +
                [a for i in injects for a in ("-e", "inject=" + i)] +
                h.command() + args)
        result = subprocess.run(
            argv, input=stream.encode() if stream else None,
            stdin=None if stream else subprocess.DEVNULL, cwd=cwd or self.dir,
            capture_output=True, env=strace_env(env), timeout=300)
        return result, traced_calls(log)

    def assertSyncedBeforePlaced(self, calls, cases):
        """Every case file is synced (fsync) before the link or rename that
        gives it its name, by the thread that wrote it; the run's record in
        the lock file before any name of a case changes; the directory
        after the last change of a name in it. Returns the threads that
        synced case files."""
        synced_fds, synced_paths, syncers = {}, set(), set()
        record_synced = True
        placed, last_change, directory_synced = 0, -1, -1
        lock = os.path.join(self.dir, ".casegen-lock")
        for at, (tid, name, args, result) in enumerate(calls):
            if name == "openat" and result[:1].isdigit():
                synced_fds[fd_of(result)[0]] = False
            elif name in ("fsync", "fdatasync") and result == "0":
                fd, path = fd_of(args)
                if path == self.dir:
                    directory_synced = at
                elif path == lock:
                    record_synced = True
                else:
                    self.assertEqual(name, "fsync", args)
                    synced_fds[fd] = True
                    synced_paths.add(os.path.basename(path))
                    syncers.add(tid)
            elif name == "pwrite64" and fd_of(args)[1] == lock:
                record_synced = False
            elif name in ("rename", "linkat", "unlink") and result == "0":
                last_change = at
                names = quoted(args)
                if name != "unlink" and any(CASE_FILE.search(n) or
                                            ".casegen-" in n for n in names):
                    self.assertTrue(record_synced, (at, name, args))
                target = os.path.basename(names[-1])
                if name == "unlink" or not (CASE_FILE.search(target) or
                                            target.endswith(".tmp")):
                    continue
                if name == "linkat":
                    fd = int(names[0].rsplit("/", 1)[1])
                    ok = synced_fds.get(fd, False)
                else:
                    ok = os.path.basename(names[0]) in synced_paths
                if ok and target.endswith(".tmp"):
                    synced_paths.add(target)  # an unnamed file named
                self.assertTrue(ok, "%s placed unsynced: %s(%s)" %
                                (target, name, args))
                placed += bool(CASE_FILE.search(target))
        self.assertEqual(placed, 2 * cases)
        self.assertGreater(directory_synced, last_change)
        return syncers

    def test_each_file_is_synced_before_its_name(self):
        # Tiny cases under -j go in batches, synced together.
        batched = [SMALL] * 40
        for named, triples, jobs in [(False, [SMALL] * 3, "1"),
                                     (True, [SMALL] * 3, "1"),
                                     (False, MID[:6], "3"),
                                     (True, MID[:6], "3"),
                                     (False, batched, "3"),
                                     (True, batched, "3")]:
            with self.subTest(named=named, jobs=jobs):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(h.OLD)
                result, calls = self.traced(
                    ["--seed=%d" % FROZEN_SEED, "-j", jobs],
                    stream_of(triples), named=named)
                self.assertClean(result)
                syncers = self.assertSyncedBeforePlaced(calls, len(triples))
                renamed = [c for c in calls if c[1] == "rename" and
                           CASE_FILE.search(quoted(c[2])[-1])]
                self.assertEqual(len(renamed), 2 * len(triples) * named)
                # With cases in flight, each is synced on its own thread
                # (a batch's on one).
                self.assertGreater(len(syncers),
                                   jobs != "1" and triples is not batched)
                self.assertSameFiles(read_dir(self.dir),
                                     reference_files(FROZEN_SEED, triples))

    def test_no_sync_syncs_nothing_and_writes_the_same_bytes(self):
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(h.OLD)
                triples = [SMALL] + MID[:4]
                result, calls = self.traced(
                    ["--seed=%d" % FROZEN_SEED, "-j", jobs, "--no-sync"],
                    stream_of(triples))
                self.assertClean(result)
                self.assertEqual([c for c in calls
                                  if c[1] in ("fsync", "fdatasync")], [])
                self.assertSameFiles(read_dir(self.dir),
                                     reference_files(FROZEN_SEED, triples))

    def test_failing_sync(self):
        # Three cases over old pairs 1 and 2, one at a time: each case's
        # input and answer are synced, then its record, and the directory
        # once at the end. A sync that fails is the run's failure, naming
        # the file; the case it meets is undone, the ones before stand.
        three = [SMALL] * 3
        new = reference_files(FROZEN_SEED, three)
        rows = [
            ("fsync:error=EIO:when=3", False, "cannot write .2.in to the "
             "disk: Input/output error", 1),
            ("fsync:error=EIO:when=4", False, "cannot write .2.out to the "
             "disk: Input/output error", 1),
            ("fsync:error=EIO:when=3", True, "cannot write .2.in to the "
             "disk: Input/output error", 1),
            ("fdatasync:error=EIO:when=2", False, "cannot replace .2.in and "
             ".2.out: cannot write .casegen-lock to the disk: Input/output "
             "error", 1),
            # Every pair is whole and in place; only their names may not
            # be on the disk yet.
            ("fsync:error=EIO:when=7", False, "cannot write the names in . "
             "to the disk: Input/output error", 3),
        ]
        for inject, named, text, standing in rows:
            with self.subTest(inject=inject, named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(h.OLD)
                env = plain_env()
                injects = [inject]
                if named:
                    injects.append(refusing_unnamed_files(env))
                argv = (h.strace_argv(injects) + h.command() +
                        ["--seed=%d" % FROZEN_SEED])
                result = subprocess.run(argv, input=stream_of(three).encode(),
                                        cwd=self.dir, capture_output=True,
                                        env=strace_env(env), timeout=300)
                self.assertClean(result, 1)
                self.assertEqual(result.stderr, h.message(text))
                expected = {**h.OLD, **{n: d for n, d in new.items()
                                        if int(n.split(".")[1]) <= standing}}
                self.assertEqual(read_dir(self.dir), expected)

    def test_failing_sync_with_cases_in_flight(self):
        # Every case fails on its own thread; the line is case 1's, as one
        # thread meets it, and the old pairs stand.
        self.put(h.OLD)
        argv = (h.strace_argv(["fsync:error=EIO"]) + h.command() +
                ["-j", "3"])
        result = subprocess.run(argv, input=stream_of(MID[:4]).encode(),
                                cwd=self.dir, capture_output=True,
                                env=strace_env(), timeout=300)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr, h.message(
            "cannot write .1.in to the disk: Input/output error"))
        self.assertEqual(read_dir(self.dir), h.OLD)

    def test_failing_sync_in_a_batch(self):
        # Tiny cases under -j 2, in batches, over old pairs: the Kth sync of
        # each thread fails. The run ends at the lowest case whose sync
        # failed, as one thread would: its file named, the cases before it
        # new, it and the ones after it old.
        triples = [SMALL] * 300
        old = reference_files(FROZEN_SEED - 1, triples)
        new = reference_files(FROZEN_SEED, triples)
        message = re.compile(rb"casegen: cannot write \.([0-9]+)\.(in|out) "
                             rb"to the disk: Input/output error\n$")
        for when, named in [(1, False), (2, False), (3, False), (8, False),
                            (21, False), (2, True), (9, True)]:
            with self.subTest(when=when, named=named):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put(old)
                env = plain_env()
                injects = ["fsync:error=EIO:when=%d" % when]
                if named:
                    # The lock file's link, the main thread's first, fails:
                    # then no unnamed file is asked for again.
                    injects.append("linkat:error=EXDEV:when=1")
                argv = (h.strace_argv(injects) + h.command() +
                        ["--seed=%d" % FROZEN_SEED, "-j", "2"])
                result = subprocess.run(
                    argv, input=stream_of(triples).encode(), cwd=self.dir,
                    capture_output=True, env=strace_env(env), timeout=300)
                self.assertClean(result, 1)
                failed = message.match(result.stderr)
                self.assertTrue(failed, result.stderr)
                case = int(failed.group(1))
                self.assertEqual(read_dir(self.dir), {
                    n: (new if int(n.split(".")[1]) < case else old)[n]
                    for n in old})

    def exported(self):
        """A set of six cases, one of them large, in a directory of its own
        beside the export's: the export's path and the copy's before it is
        moved in."""
        source = os.path.join(self.dir, "set")
        os.mkdir(source)
        self.assertClean(run(source, stream_of([SMALL, BIG] + [SMALL] * 4)))
        return os.path.join(self.dir, "out"), os.path.join(
            self.dir, "out.casegen-export", "copy")

    def test_export_is_synced_before_it_is_moved_in(self):
        out, temp = self.exported()
        for layout, jobs in [("plain", "1"), ("problemtools", "3")]:
            with self.subTest(layout=layout, jobs=jobs):
                shutil.rmtree(out, ignore_errors=True)
                samples = ["--samples=1,2"] if layout == "problemtools" else []
                result, calls = self.traced(
                    ["--export=" + layout] + samples +
                    ["-j", jobs, "-C", "set", "out"])
                # Only the package's word on the wrong programs it leaves
                # out.
                self.assertEqual(result.returncode, 0)
                self.assertEqual(
                    [line for line in result.stderr.splitlines()
                     if b"the package leaves out" not in line], [])
                renames = [at for at, c in enumerate(calls)
                           if c[1] == "rename" and quoted(c[2]) == [temp, out]]
                self.assertEqual(len(renames), 1)
                moved = renames[0]
                synced = {fd_of(c[2])[1]: at for at, c in enumerate(calls)
                          if c[1] == "fsync" and c[3] == "0"}
                # Each file and directory of the copy, then the parent.
                inside = [os.path.join(top, n)
                          for top, dirs, files in os.walk(out)
                          for n in dirs + files]
                # Twelve case files; the package's files and directories,
                # its statement, validator and solutions among them, too.
                self.assertGreaterEqual(len(inside), 12 + 3 * bool(samples))
                for path in inside + [out]:
                    before = path.replace(out, temp, 1)
                    self.assertLess(synced.get(before, len(calls)), moved,
                                    before)
                self.assertGreater(synced.get(self.dir, -1), moved)

    def test_export_no_sync(self):
        self.exported()
        result, calls = self.traced(
            ["--export=plain", "--no-sync", "-C", "set", "out"])
        self.assertClean(result)
        self.assertEqual([c for c in calls
                          if c[1] in ("fsync", "fdatasync")], [])
        self.assertEqual(len(os.listdir(os.path.join(self.dir, "out"))), 12)

    def test_a_plan_is_synced_as_a_run_is(self):
        plan = os.path.join(self.dir, "cases.plan")
        with open(plan, "w") as f:
            f.write("5 7 100\n3 10 10 sorted\n40 total 1000\n")
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                for name in os.listdir(self.dir):
                    if name != "cases.plan":
                        os.remove(os.path.join(self.dir, name))
                result, calls = self.traced(["--plan=cases.plan", "-j", jobs])
                self.assertClean(result)
                self.assertSyncedBeforePlaced(calls, 3)
                # The manifest too, before its name; the directory after.
                manifest = os.path.join(self.dir, "casegen.manifest")
                synced = [at for at, c in enumerate(calls)
                          if c[1] == "fsync" and c[3] == "0" and
                          fd_of(c[2])[1] == manifest + ".tmp"]
                named = [at for at, c in enumerate(calls)
                         if c[1] == "rename" and c[3] == "0" and
                         os.path.basename(quoted(c[2])[-1]) ==
                         "casegen.manifest"]
                self.assertEqual(len(named), 1)
                self.assertTrue(synced and synced[0] < named[0], synced)
                with open(manifest, "rb") as f:
                    kept = f.read()
                for name in os.listdir(self.dir):
                    if name != "cases.plan":
                        os.remove(os.path.join(self.dir, name))
                result, calls = self.traced(
                    ["--plan=cases.plan", "-j", jobs, "--no-sync"])
                self.assertClean(result)
                self.assertEqual([c for c in calls
                                  if c[1] in ("fsync", "fdatasync")], [])
                with open(manifest, "rb") as f:
                    self.assertEqual(f.read(), kept)

    def test_failing_sync_of_an_export(self):
        # A file or a directory of the copy that cannot be synced: nothing
        # of the export is left. The parent, once the copy is in: it
        # stands, whole, and the run says its name may not be on the disk.
        out, temp = self.exported()
        rows = [
            ([os.path.join(temp, "02.in")], "1",
             "cannot write out/02.in to the disk: Input/output error", False),
            ([os.path.join(temp, "02.in")], "3",
             "cannot write out/02.in to the disk: Input/output error", False),
            ([temp], "1", "cannot write out.casegen-export/copy to the disk: "
             "Input/output error", False),
            ([self.dir], "1", "cannot write the name out to the disk: "
             "Input/output error", True),
        ]
        for paths, jobs, text, moved in rows:
            with self.subTest(path=paths[0], jobs=jobs):
                shutil.rmtree(out, ignore_errors=True)
                argv = (h.strace_argv(["fsync:error=EIO"], paths) +
                        h.command() +
                        ["--export=plain", "-j", jobs, "-C", "set", "out"])
                result = subprocess.run(argv, stdin=subprocess.DEVNULL,
                                        cwd=self.dir, capture_output=True,
                                        env=strace_env(), timeout=300)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, h.message(text)))
                left = sorted(n for n in os.listdir(self.dir)
                              if not n.startswith("."))
                self.assertEqual(left, ["out", "set"] if moved else ["set"])
                if moved:
                    self.assertEqual(len(os.listdir(out)), 12)


class ManyNamesTest(CaseDirTest):
    def peak_memory_kib(self):
        """The peak resident memory of a run once its recovery is done and
        its first case written, read while the run waits for the second."""
        proc = self.start()
        proc.stdin.write(b"2\n%d %d %d\n" % SMALL)
        proc.stdin.flush()
        self.wait_until(lambda: os.path.exists(
            os.path.join(self.dir, ".1.out")), proc)
        with open("/proc/%d/status" % proc.pid) as status:
            peak = next(int(line.split()[1]) for line in status
                        if line.startswith("VmHWM:"))
        proc.stdin.write(b"%d %d %d\n" % SMALL)
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=120), 0)
        return peak

    def test_recovery_memory_does_not_grow_with_the_directory(self):
        empty = self.peak_memory_kib()
        # Names of every shape the scans look at, none of them leftovers.
        for i in range(200000):
            name = (".%d.in.bak" % i, "notes-%d.txt" % i,
                    ".0%d.in.casegen-old" % i, ".%d.x" % i)[i % 4]
            os.close(os.open(os.path.join(self.dir, name),
                             os.O_CREAT | os.O_WRONLY, 0o644))
        full = self.peak_memory_kib()
        # Holding the names would take well over 10 MiB.
        self.assertLess(full - empty, 1024, (empty, full))


if __name__ == "__main__":
    h.main()
