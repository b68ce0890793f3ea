"""What the benchmark scripts share: a run's peak memory, and the section of
bench/RESULTS.md each script writes with --results."""

import datetime
import os
import platform
import re
import shlex
import subprocess
import sys
import tempfile

RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "RESULTS.md")


def peak_memory(argv, cwd, stream=None):
    """The peak resident size of one run of argv in cwd (with `stream` on
    its standard input), in bytes, as GNU time reports it: a child of the
    script would count the script's own size, which the kernel carries over
    into the child's peak across exec."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd,
                            input=stream.encode() if stream else None,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            check=True)
    return int(result.stderr.split()[-1]) * 1024


class Report:
    """Prints a script's lines and keeps them for its results section."""

    def __init__(self):
        self.lines = []

    def __call__(self, text=""):
        print(text, flush=True)
        self.lines.append(text)


def add_results_option(parser):
    parser.add_argument(
        "--results", nargs="?", const=RESULTS, metavar="FILE",
        help="rewrite this script's section of FILE (bench/RESULTS.md "
             "where none is given) with the date, the machine and the lines "
             "printed")


def machine(casegen):
    """The machine a run measured: processor model, the processors the
    script may use of those the system has, the kernel, and the processor
    level casegen picks there."""
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"^model name\s*:\s*(.*)$", f.read(), re.M)
        if found:
            model = found.group(1).strip()
    except OSError:
        pass
    usable = len(os.sched_getaffinity(0)) if hasattr(
        os, "sched_getaffinity") else os.cpu_count()
    result = subprocess.run([casegen, "--version"], capture_output=True)
    version = result.stdout.decode(errors="replace").split("\n")[0]
    level = "unknown"
    with tempfile.TemporaryDirectory(prefix="casegen-machine-") as scratch:
        result = subprocess.run([casegen, "-v", "--seed=1"],
                                input=b"1\n0 1 1\n", capture_output=True,
                                cwd=scratch)
    found = re.search(rb"processor level (\S+)", result.stderr)
    if found:
        level = found.group(1).decode()
    return ("%s, %d of %d processors usable, %s %s; %s, processor level %s" %
            (model, usable, os.cpu_count(), platform.system(),
             platform.release(), version or "casegen", level))


def write_results(script, casegen, lines, path):
    """Rewrites the section of `script` in `path` (between its two marker
    lines; appended at the end where the file has none) with this run."""
    begin = "<!-- %s --results: from here -->" % script
    end = "<!-- %s --results: to here -->" % script
    now = datetime.datetime.now(datetime.timezone.utc)
    section = [
        begin,
        "### `%s`, %s" % (script, now.strftime("%Y-%m-%d %H:%M UTC")),
        "",
        "Machine: %s." % machine(casegen),
        "",
        "    %s" % shlex.join(["bench/" + script] + sys.argv[1:]),
        "",
        "```",
    ] + lines + ["```", end]
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        text = "# Benchmark results\n"
    pattern = re.compile(re.escape(begin) + ".*?" + re.escape(end), re.S)
    body = "\n".join(section)
    if pattern.search(text):
        text = pattern.sub(lambda _: body, text)
    else:
        text = text.rstrip("\n") + "\n\n" + body + "\n"
    with open(path, "w") as f:
        f.write(text)
