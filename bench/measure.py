"""What the benchmark scripts share: a run's peak memory."""

import subprocess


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
