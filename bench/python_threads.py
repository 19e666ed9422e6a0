"""How much faster two Python threads run two long vellacor calls than one
thread runs them one after the other: near 2 when the calls release the GIL
and the machine has two free cores. Hashing, which releases the GIL too, is
measured alongside as the yardstick of what two threads can get at the time.

    PYTHONPATH=build/python python3 bench/python_threads.py
"""
import hashlib
import threading
import time

import vellacor


def speedup(call):
    """Time of call() twice on one thread over the time of two threads each calling it."""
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


def main():
    table = vellacor.Table(0.25, 11.95)
    data = bytes(40_000_000)
    print("round  lyapunov  hashing  ratio")
    for i in range(5):
        ours = speedup(lambda: vellacor.lyapunov(table, 2.5, 0.3, n=3_000_000))
        control = speedup(lambda: hashlib.sha256(data).digest())
        print(f"{i:5d}  {ours:8.2f}  {control:7.2f}  {ours / control:5.2f}")


if __name__ == "__main__":
    main()
