#!/usr/bin/python3
"""Times jieba's own cutting of a text file, one call per line, for
bench_text. Run with Debian's /usr/bin/python3 (python3-jieba).

usage: bench_jieba.py CORPUS off|on [PASSES]
prints: RESULT chars=N words=N seconds=S chars_per_s=R init_s=S peak_kb=K
"""
import logging
import resource
import sys
import time

import jieba


def main():
    corpus, hmm_arg = sys.argv[1], sys.argv[2]
    passes = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    hmm = hmm_arg == "on"
    jieba.setLogLevel(logging.WARNING)
    with open(corpus, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    # Same character count as the C++ side: UTF-16 code units.
    chars = sum(len(line.encode("utf-16-le")) // 2 for line in lines)
    t0 = time.perf_counter()
    jieba.initialize()
    init_s = time.perf_counter() - t0
    best = None
    words = 0
    for _ in range(passes):
        t0 = time.perf_counter()
        words = 0
        for line in lines:
            for _w in jieba.cut(line, HMM=hmm):
                words += 1
        elapsed = time.perf_counter() - t0
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("RESULT chars=%d words=%d seconds=%.4f chars_per_s=%.0f init_s=%.3f peak_kb=%d"
          % (chars, words, best, chars / best, init_s, peak))


if __name__ == "__main__":
    main()
