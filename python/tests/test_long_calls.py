import hashlib
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest
import vellacor

# Each call would run for many seconds; SIGINT arrives after 0.3 s.
INTERRUPTED = textwrap.dedent("""
    import os, signal, sys, threading, time
    import vellacor
    table = vellacor.Table(0.5, 2.0)
    calls = {
        "orbit": lambda: vellacor.orbit(table, 1.0, 0.7, 60_000_000),
        "growth_series": lambda: vellacor.growth_series(table, 1.0, 0.7, block_size=1000, blocks=1_000_000),
        "periodic": lambda: vellacor.periodic(table, 1.0, 0.7, period=2_000_000_000),
        "lyapunov": lambda: vellacor.lyapunov(table, 1.0, 0.7, n=1_000_000_000),
        "atlas": lambda: vellacor.atlas([0.5, 0.7, 0.9], [2.0, 3.0], bounces=50_000_000, jobs=2),
        "density": lambda: vellacor.density(table, [(1.0, 0.7), (2.0, 1.0)], 500_000_000, 100, 100, jobs=2),
    }
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        calls[sys.argv[1]]()
    except KeyboardInterrupt:
        print(time.monotonic() - start)
        sys.exit(0)
    sys.exit("the call ran to its end")
""")


@pytest.mark.parametrize("call", ["orbit", "growth_series", "periodic", "lyapunov", "atlas", "density"])
def test_sigint_interrupts_a_long_call(call):
    done = subprocess.run([sys.executable, "-c", INTERRUPTED, call], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    # Stopped soon after the signal, not at the end of the call.
    assert float(done.stdout) < 2.0


def usable_cores():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


def speedup(call):
    """How much faster two threads run call() twice than one thread does."""
    def seconds(run):
        start = time.perf_counter()
        run()
        return time.perf_counter() - start

    def parallel():
        threads = [threading.Thread(target=call) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    return seconds(lambda: (call(), call())) / seconds(parallel)


@pytest.mark.skipif(usable_cores() < 2, reason="needs two cores")
def test_two_threads_run_long_calls_side_by_side():
    table = vellacor.Table(0.25, 11.95)
    data = bytes(40_000_000)
    rounds = []
    # Other work on the machine can hold a core for a while. Hashing, which
    # releases the GIL too, shows what two threads could get meanwhile.
    for _ in range(5):
        rounds.append((speedup(lambda: vellacor.lyapunov(table, 2.5, 0.3, n=3_000_000)),
                       speedup(lambda: hashlib.sha256(data).digest())))
        if rounds[-1][0] >= 1.7:
            return
    best = [max(column) for column in zip(*rounds)]
    if best[1] < 1.7:
        pytest.skip(f"no two free cores: two threads ran at best {best[0]:.2f}x as fast, hashing {best[1]:.2f}x")
    # A busy machine slows both alike; a held GIL keeps ours near 1 while hashing doubles.
    assert max(ours / control for ours, control in rounds) >= 0.85, rounds


def test_sigint_stops_the_trace_command_with_the_rows_so_far(cli):
    from conftest import cli_path
    process = subprocess.Popen([str(cli_path()), "trace", "--b", "0.5", "--rr", "2", "--distance", "1", "--angle",
                                "45", "--bounces", "2000000000", "--last-only"], stdout=subprocess.PIPE, text=True)
    time.sleep(0.5)
    process.send_signal(signal.SIGINT)
    out, _ = process.communicate(timeout=60)
    assert process.returncode == 130
    assert len(out.split()) == 4 and all(v[0] in "+-" for v in out.split())
