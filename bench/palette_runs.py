"""Running the palette route and its peer for bench/palette-vs-pngquant and bench/palette-screenshots:
where palette_bench is, one JSON line from a command, process wall times, processor sets."""

import glob
import json
import os
import statistics
import subprocess
import sys
import time

import palette_images


def find_palette_bench(build):
    """palette_bench of the build folder (or the binary) named, else of build/release or any build*."""
    if build and os.path.isfile(build) and os.access(build, os.X_OK):
        return build
    candidates = [build] if build else [os.path.join(palette_images.ROOT, "build", "release")] + sorted(
        glob.glob(os.path.join(palette_images.ROOT, "build*")))
    for d in candidates:
        path = os.path.join(d, "bench", "palette_bench") if d else ""
        if path and os.access(path, os.X_OK):
            return path
    sys.exit(f"palette_bench not found in {build or 'build/release'}: build the release preset first (or pass --build)")


def cores_prefix(cores):
    """taskset for 'all' (none) or a count of cores from 0."""
    if cores == "all":
        return []
    count = int(cores)
    return ["taskset", "-c", f"0-{count - 1}" if count > 1 else "0"]


def core_count(cores):
    return os.cpu_count() if cores == "all" else int(cores)


def json_line(cmd):
    done = subprocess.run(cmd, check=True, capture_output=True, text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])


def median_time(cmd, repeat, prefix):
    """Median and best wall time of the process in milliseconds."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(prefix + cmd, check=True, capture_output=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), min(times)


PNGQUANT = ["pngquant", "--speed", "4", "--quality", "0-100", "256", "--force", "--output"]
