"""orbit() from Python against the same bounces in C++, in one run.

    /usr/bin/python3 python/bench/orbit_timing.py [build] [rounds]

Alternates BM_OrbitRows of vellacor-bench (10,000,000 bounces from s = 1,
theta = 0.7 on b = 0.5, rr = 2, kept as rows) with the same call from
Python, and prints the best times of each (wall clock and processor) and
their ratios. The best of several rounds keeps other work on the machine out.
"""
import json
import subprocess
import sys
import time
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, str(build / "python"))
import vellacor  # noqa: E402

N = 10_000_000
table = vellacor.Table(0.5, 2.0)


def cpp():
    out = subprocess.run([str(build / "bench" / "vellacor-bench"), "--benchmark_filter=BM_OrbitRows",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    run = json.loads(out)["benchmarks"][0]
    return run["real_time"] / 1000.0, run["cpu_time"] / 1000.0


def python():
    wall, cpu = time.perf_counter(), time.process_time()
    rows = vellacor.orbit(table, 1.0, 0.7, N)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    del rows
    return wall, cpu


best = {"C++": [float("inf")] * 2, "Python": [float("inf")] * 2}
for _ in range(rounds):
    for name, run in (("C++", cpp), ("Python", python)):
        best[name] = [min(a, b) for a, b in zip(best[name], run())]
for name, (wall, cpu) in best.items():
    print(f"{name:7} {wall:.3f} s wall, {cpu:.3f} s processor for {N} bounces (best of {rounds})")
print(f"ratio   {best['Python'][0] / best['C++'][0]:.2f} wall, {best['Python'][1] / best['C++'][1]:.2f} processor")
