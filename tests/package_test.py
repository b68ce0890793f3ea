#!/usr/bin/env python3
"""Install and package tests: what `cmake --install` and the packages hold,
and that casegen.exe builds to the same bytes twice.

    package_test.py --build DIR [--windows] [unittest options]

DIR is a configured and built tree: the native one, or with --windows the
mingw-w64 one.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

BUILD = None
CPACK = "cpack"
WINDOWS = False
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VERSION = None


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(casegen VERSION (\S+)", f.read()).group(1)


def package_epoch():
    """The time the packages' files carry: the build's SOURCE_DATE_EPOCH,
    or else its last commit's time when it was configured."""
    with open(os.path.join(BUILD, "CPackProjectConfig.cmake")) as f:
        return int(re.search(r"SOURCE_DATE_EPOCH\} (\d+)", f.read()).group(1))


def quiet_run(argv, **kwargs):
    """Runs argv quietly; a failure says what the command printed."""
    result = subprocess.run(argv, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=600, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s%s" % (
            " ".join(argv), result.returncode,
            result.stdout.decode(errors="replace"),
            result.stderr.decode(errors="replace")))
    return result


def mistakes():
    """The mistakes' names, in the table's order."""
    listing = quiet_run([os.path.join(BUILD, "casegen_mistakes"), "list"])
    return [line.split(" ", 1)[0]
            for line in listing.stdout.decode().splitlines()]


# Where the README holds the mistakes' table, each on a line of its own.
README_TABLE_START = "<!-- the mistakes' table: casegen_mistakes readme -->"
README_TABLE_END = "<!-- end of the mistakes' table -->"


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="casegen-package-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def cpack(self, generator):
        """Builds the package into the temporary directory; returns it."""
        quiet_run([CPACK, "-G", generator, "-B", self.tmp,
                   "--config", os.path.join(BUILD, "CPackConfig.cmake")])
        names = [n for n in os.listdir(self.tmp)
                 if n.endswith("." + generator.lower())]
        self.assertEqual(len(names), 1, os.listdir(self.tmp))
        return os.path.join(self.tmp, names[0])


class NativeTest(TempDirTest):
    def setUp(self):
        if WINDOWS:
            self.skipTest("native build only")
        super().setUp()

    def test_install_into_a_prefix(self):
        # A prefix with characters that the manual's markup gives a meaning
        # (as /opt/my_tools has), shown in the page as they are.
        prefix = os.path.join(self.tmp, "a_b*")
        quiet_run(["cmake", "--install", BUILD, "--prefix", prefix])
        files = sorted(os.path.relpath(os.path.join(d, f), prefix)
                       for d, _, fs in os.walk(prefix) for f in fs)
        programs = ["share/casegen/mistakes/%s.c" % name
                    for name in mistakes()]
        self.assertEqual(files, sorted([
            "bin/casegen",
            *programs,
            "share/doc/casegen/README.md",
            "share/doc/casegen/changelog.gz",
            "share/doc/casegen/copyright",
            "share/doc/casegen/sample.txt",
            "share/man/man1/casegen.1.gz",
        ]))
        binary = os.path.join(prefix, "bin", "casegen")
        version = quiet_run([binary, "--version"]).stdout.decode()
        self.assertTrue(version.startswith("casegen %s\n" % VERSION), version)
        self.assertIn("\nLicense: MIT ", version)
        # The installed binary runs the installed sample.
        out = os.path.join(self.tmp, "out")
        os.mkdir(out)
        sample = os.path.join(prefix, "share/doc/casegen/sample.txt")
        with open(sample, "rb") as stream:
            subprocess.run([binary, "-s", "7", "-C", out], stdin=stream,
                           check=True, timeout=300)
        self.assertEqual(sorted(os.listdir(out)),
                         [".%d.%s" % (i, e) for i in range(1, 5)
                          for e in ("in", "out")])
        page = quiet_run(["man", "-l", os.path.join(
            prefix, "share/man/man1/casegen.1.gz")],
            env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="")).stdout
        for heading in [b"SYNOPSIS", b"OPTIONS", b"PARAMETER STREAM",
                        b"FILES", b"MISTAKES", b"EXIT STATUS", b"EXAMPLE"]:
            self.assertIn(heading, page)
        # Each installed program is the page's but for the lines the page
        # says they all start with, and builds and runs as it is: on a case
        # that catches none, each prints the reference answer.
        text = page.decode()
        cc = shutil.which("cc")
        for path in programs:
            with self.subTest(path):
                with open(os.path.join(prefix, path)) as f:
                    program = f.read()
                lines = program.splitlines()
                self.assertEqual(lines[:2], ["#include <stdio.h>",
                                             "#define M 1000000007"])
                self.assertIn("\n".join(" " * 11 + line if line else ""
                                         for line in lines[2:]), text)
                if cc is None:
                    continue
                built = os.path.join(self.tmp, "program")
                quiet_run([cc, "-O2", "-fwrapv", "-w", "-o", built,
                           os.path.join(prefix, path)])
                printed = subprocess.run(
                    [built], input=b"5 7\n3 1 4 1 5 ", capture_output=True,
                    check=True, timeout=300).stdout
                self.assertEqual(printed, b"10\n")
        # Where the programs are, wherever the page breaks its lines (and
        # the words it breaks, with U+2010).
        self.assertIn("".join((
            "Each is installed whole, as a C file named after it such as "
            "nomod.c, in %s/share/casegen/mistakes." % prefix).split()),
            "".join(text.split()).replace("\u2010", ""))
        for option in [b"--seed", b"--directory", b"--verbose", b"--clean",
                       b"--check", b"--help", b"--version"]:
            self.assertIn(option, page)
        # The doc directory of the prefix installed to.
        self.assertIn(b"The README in %s/share/doc/casegen," %
                      prefix.encode(), b" ".join(page.split()))

    def test_readme_value_table_is_what_casegen_draws(self):
        table = quiet_run([sys.executable, os.path.join(
            SOURCE, "tools", "value_stats.py"),
            os.path.join(BUILD, "casegen")]).stdout.decode()
        with open(os.path.join(SOURCE, "README.md")) as f:
            self.assertIn(table, f.read())

    def test_readme_mistakes_table_is_the_sources(self):
        table = quiet_run([os.path.join(BUILD, "casegen_mistakes"),
                           "readme"]).stdout.decode()
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        self.assertIn(README_TABLE_START + "\n", readme,
                      "no mistakes' table in the README")
        start = readme.index(README_TABLE_START + "\n") + len(
            README_TABLE_START) + 1
        end = readme.find(README_TABLE_END + "\n", start)
        self.assertEqual(readme[start:end], table)

    def test_help2man_renders_the_help(self):
        if not shutil.which("help2man"):
            self.skipTest("help2man is not installed")
        page = quiet_run(["help2man", "--no-info",
                          os.path.join(BUILD, "casegen")]).stdout.decode()
        # Every option is an entry of its own, every exit status too.
        for entry in [r"\fB\-s\fR, \fB\-\-seed\fR=", r"\fB\-C\fR, "
                      r"\fB\-\-directory\fR=", r"\fB\-\-clean\fR" + "\n",
                      r"\fB\-\-check\fR" + "\n",
                      r"\fB\-\-version\fR" + "\n"]:
            self.assertIn(".TP\n" + entry, page)
        for status in "012":
            self.assertIn(".TP\n%s\n" % status, page)
        self.assertIn("separated by white space", page)
        self.assertIn("There is NO WARRANTY", page)

    def test_debian_package(self):
        deb = self.cpack("DEB")
        self.assertEqual(os.path.basename(deb),
                         "casegen_%s_amd64.deb" % VERSION)
        listing = quiet_run(["dpkg-deb", "-c", deb]).stdout.decode()
        paths = sorted(line.split()[-1] for line in listing.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(paths, sorted([
            "./usr/bin/casegen",
            *("./usr/share/casegen/mistakes/%s.c" % name
              for name in mistakes()),
            "./usr/share/doc/casegen/README.md",
            "./usr/share/doc/casegen/changelog.gz",
            "./usr/share/doc/casegen/copyright",
            "./usr/share/doc/casegen/sample.txt",
            "./usr/share/man/man1/casegen.1.gz",
        ]))
        # Every file and folder stamped with the build's time.
        tar = quiet_run(["dpkg-deb", "--fsys-tarfile", deb]).stdout
        path = os.path.join(self.tmp, "data.tar")
        with open(path, "wb") as f:
            f.write(tar)
        with tarfile.open(path) as archive:
            self.assertEqual({m.mtime for m in archive.getmembers()},
                             {package_epoch()})
        fields = quiet_run(["dpkg-deb", "-f", deb]).stdout.decode()
        # The libraries a run loads itself (a judge's package's PDF
        # statement and its zip), then the C library and the digest's, no
        # more: the C++ runtime is linked in.
        self.assertRegex(fields, r"(?m)^Depends: libhpdf-[\d.]+, libzip4, "
                         r"libc6 \(>= [\d.]+\), libnettle8$")
        self.assertRegex(fields, r"(?m)^Section: devel$")
        # The licence, machine-readable, and the runtime linked in.
        quiet_run(["dpkg-deb", "-x", deb, os.path.join(self.tmp, "x")])
        with open(os.path.join(self.tmp, "x/usr/share/doc/casegen/"
                               "copyright")) as f:
            copyright_file = f.read()
        self.assertTrue(copyright_file.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/"
            "copyright-format/1.0/\n"))
        self.assertRegex(copyright_file, r"(?m)^License: Expat$")
        self.assertIn("GCC Runtime Library Exception", copyright_file)
        page = subprocess.run(
            ["man", "-l", os.path.join(self.tmp, "x/usr/share/man/man1/"
                                       "casegen.1.gz")],
            capture_output=True, stdin=subprocess.DEVNULL, timeout=600,
            env=dict(os.environ, MANWIDTH="80")).stdout
        self.assertIn(b"The README in /usr/share/doc/casegen,",
                      b" ".join(page.split()))
        if shutil.which("lintian"):
            # Every tag of the pedantic level and above, informational ones
            # included; the notice about running as root is lintian's own.
            result = subprocess.run(["lintian", "-I", "--pedantic", deb],
                                    capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=600)
            remarks = [line for line in result.stdout.decode().splitlines()
                       if line[:2] in ("E:", "W:", "I:", "P:")]
            self.assertEqual(remarks, [])


class WindowsTest(TempDirTest):
    def setUp(self):
        if not WINDOWS:
            self.skipTest("Windows build only")
        super().setUp()

    def test_zip(self):
        archive = self.cpack("ZIP")
        self.assertEqual(os.path.basename(archive),
                         "casegen-%s-win64.zip" % VERSION)
        folder = "casegen-%s-win64/" % VERSION
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(n for n in z.namelist()
                                    if not n.endswith("/")), [
                folder + "LICENSE.txt", folder + "README.md",
                folder + "casegen.exe", folder + "notices/gcc-runtime.txt",
                folder + "notices/mingw-w64.txt", folder + "sample.txt"])
            self.assertIn(b"MIT License", z.read(folder + "LICENSE.txt"))
            self.assertIn(b"GCC RUNTIME LIBRARY EXCEPTION",
                          z.read(folder + "notices/gcc-runtime.txt"))
            self.assertIn(b"winpthreads",
                          z.read(folder + "notices/mingw-w64.txt"))
            self.assertEqual(z.read(folder + "casegen.exe")[:2], b"MZ")
            # Zip times are local and in steps of two seconds.
            epoch = package_epoch()
            stamp = time.localtime(epoch - epoch % 2)[:6]
            self.assertEqual({i.date_time for i in z.infolist()}, {stamp})

    def test_no_aligned_vector_moves(self):
        # Win64 aligns the stack to 16 bytes only: an aligned move of a
        # 32- or 64-byte register to a stack slot could fault.
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump is None:
            self.skipTest("no mingw-w64 objdump")
        code = quiet_run([objdump, "-d", os.path.join(BUILD, "casegen.exe")])
        moves = re.findall(rb"\bvmov(?:dqa(?:32|64)?|aps|apd)\b", code.stdout)
        self.assertEqual(moves, [])
        unaligned = re.findall(rb"\bvmov(?:dqu(?:8|16|32|64)?|ups|upd)\b",
                               code.stdout)
        self.assertGreater(len(unaligned), 0, "no vector code found")

    def test_two_clean_builds_are_the_same_bytes(self):
        toolchain = os.path.join(SOURCE, "cmake", "mingw-w64-x86_64.cmake")
        binaries = []
        for name in ("one", "two"):
            tree = os.path.join(self.tmp, name)
            quiet_run(["cmake", "-S", SOURCE, "-B", tree, "-G", "Ninja",
                       "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                       "-DCMAKE_BUILD_TYPE=Release", "-DCASEGEN_TESTS=OFF"])
            quiet_run(["cmake", "--build", tree, "--target", "casegen"])
            with open(os.path.join(tree, "casegen.exe"), "rb") as f:
                binaries.append(f.read())
        self.assertEqual(binaries[0], binaries[1])
        with open(os.path.join(BUILD, "casegen.exe"), "rb") as f:
            self.assertEqual(f.read(), binaries[0])


def main():
    global BUILD, CPACK, VERSION, WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--windows", action="store_true")
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    CPACK = args.cpack
    WINDOWS = args.windows
    VERSION = project_version()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
