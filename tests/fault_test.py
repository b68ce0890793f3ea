#!/usr/bin/env python3
"""Fault-injection tests: the built casegen meets a full disk, a directory it
may not write to, signals in the middle of a case, SIGKILL at any moment,
and a standard input that cannot be read. Each checks the exit status, the
message, that old case files are intact and that no temporary file is left.

    fault_test.py --binary PATH [unittest options]

Linux only: the faults are made with rlimits, signals and user ids.
"""

import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time

import e2e_test as e2e
from e2e_test import (FROZEN_SEED, CaseDirTest, clock_env, read_dir,
                      reference_files, run, stream_of)

BIG = (1000000, 10**12, 10**18)
SMALL = (3, 4, 5)
OLD = {**e2e.OLD, ".3.in": b"old 3.in", ".3.out": b"old 3.out"}


def plain_env():
    """The environment of a run that fails before the clock matters, with
    no preloaded library: libfaketime opens files of its own at start-up,
    which would take a closed descriptor 0, and needs shared memory that an
    unprivileged user may not have."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return env


def temporaries(directory):
    return [n for n in os.listdir(directory) if n.endswith(".tmp")]


class FileSizeLimitTest(CaseDirTest):
    def test_limit_reached_in_the_middle_of_a_case(self):
        self.put(OLD)

        def limit_file_size():
            # Writes past the limit then fail with EFBIG instead of killing
            # the process with SIGXFSZ.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        result = run(self.dir, stream_of([SMALL, SMALL, BIG]),
                     preexec_fn=limit_file_size)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr,
                         b"casegen: cannot write .3.in: File too large\n")
        expected = reference_files(FROZEN_SEED, [SMALL, SMALL])
        expected.update({".3.in": OLD[".3.in"], ".3.out": OLD[".3.out"]})
        self.assertEqual(read_dir(self.dir), expected)


class UnwritableDirectoryTest(CaseDirTest):
    def test_directory_the_user_may_not_write_to(self):
        self.put(OLD)
        argv = e2e.command()
        if os.geteuid() == 0:
            # Root may write anywhere: run as nobody, from a copy of the
            # binary that nobody may run wherever the build tree lives.
            holder = tempfile.mkdtemp(prefix="casegen-bin-")
            self.addCleanup(shutil.rmtree, holder, True)
            os.chmod(holder, 0o755)
            binary = os.path.join(holder, "casegen")
            shutil.copy(e2e.BINARY, binary)
            os.chmod(binary, 0o755)
            argv = ["setpriv", "--reuid=65534", "--regid=65534",
                    "--clear-groups", "--", binary]
        os.chmod(self.dir, 0o555)
        try:
            result = subprocess.run(argv, input=stream_of([SMALL]).encode(),
                                    cwd=self.dir, capture_output=True,
                                    env=plain_env(), timeout=300)
        finally:
            os.chmod(self.dir, 0o755)
        self.assertClean(result, 1)
        self.assertEqual(result.stderr,
                         b"casegen: cannot create .1.in: Permission denied\n")
        self.assertEqual(read_dir(self.dir), OLD)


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
                        e2e.command(), stdin=fd, cwd=self.dir,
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


class SignalTest(CaseDirTest):
    def signal_in_the_second_case(self, proc, signal_number):
        """Completes case 1 of three, starts the large case 2 and signals
        the process while case 2's temporary file exists."""
        proc.stdin.write(b"3\n%d %d %d\n" % SMALL)
        proc.stdin.flush()
        self.wait_until(lambda: ".1.out" in os.listdir(self.dir), proc)
        proc.stdin.write(b"%d %d %d\n" % BIG)
        proc.stdin.flush()
        self.wait_until(lambda: temporaries(self.dir), proc)
        proc.send_signal(signal_number)

    def test_interrupt_removes_temporaries_and_ends_as_the_signal(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.put({".2.in": OLD[".2.in"], ".2.out": OLD[".2.out"]})
                proc = self.start()
                self.signal_in_the_second_case(proc, signal_number)
                # Python reports death by signal N as -N; a shell, 128 + N.
                self.assertEqual(proc.wait(timeout=120), -signal_number)
                expected = reference_files(FROZEN_SEED, [SMALL])
                expected.update({".2.in": OLD[".2.in"],
                                 ".2.out": OLD[".2.out"]})
                self.assertEqual(read_dir(self.dir), expected)

    def test_signal_ignored_at_start_stays_ignored(self):
        proc = self.start(
            preexec_fn=lambda: signal.signal(signal.SIGTERM, signal.SIG_IGN))
        self.signal_in_the_second_case(proc, signal.SIGTERM)
        proc.stdin.write(b"%d %d %d\n" % SMALL)
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(read_dir(self.dir),
                         reference_files(FROZEN_SEED, [SMALL, BIG, SMALL]))


class KillTest(CaseDirTest):
    TRIPLES = [(100000, 10**12, 10**18)] * 4

    def test_sigkill_never_leaves_a_mismatched_or_truncated_pair(self):
        # The files of an earlier run, one second earlier, under every name.
        old = reference_files(FROZEN_SEED - 1, self.TRIPLES)
        new = reference_files(FROZEN_SEED, self.TRIPLES)
        stream = stream_of(self.TRIPLES).encode()
        start = time.monotonic()
        self.put(old)
        self.assertClean(run(self.dir, stream))
        whole_run = time.monotonic() - start
        moments = [whole_run * i / 16 for i in range(16)]
        mixed = 0
        for delay in moments:
            shutil.rmtree(self.dir)
            os.mkdir(self.dir)
            self.put(old)
            proc = subprocess.Popen(e2e.command(), stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, cwd=self.dir,
                                    env=clock_env())
            proc.stdin.write(stream)
            proc.stdin.close()
            time.sleep(delay)
            proc.kill()
            proc.wait(timeout=60)
            files = {n: d for n, d in read_dir(self.dir).items()
                     if not n.endswith(".tmp")}
            new_cases = 0
            for number in range(1, len(self.TRIPLES) + 1):
                name_in, name_out = ".%d.in" % number, ".%d.out" % number
                text_in = files.get(name_in)
                self.assertIn(text_in, (old[name_in], new[name_in]),
                              "%s is neither whole file (delay %.3f s)" %
                              (name_in, delay))
                side = old if text_in == old[name_in] else new
                self.assertIn(files.get(name_out), (None, side[name_out]),
                              "%s does not answer %s (delay %.3f s)" %
                              (name_out, name_in, delay))
                new_cases += side is new
            mixed += 0 < new_cases < len(self.TRIPLES)
        # Some kills met the run half done, not only before or after it.
        self.assertGreater(mixed, 0)


def main():
    e2e.main()


if __name__ == "__main__":
    main()
