#!/usr/bin/python3
"""Xapian's BM25 over the records and messages bench_answer exports, as the
reference for the ranked engine's ranking: the same terms (the character
unigrams and bigrams of the normalised texts, a run of ASCII letters or
digits one piece), the same k1 and b, the ten best documents per message.
Run with Debian's /usr/bin/python3 (python3-xapian).

usage: bench_xapian.py EXPORT
EXPORT: lines "R<TAB>text" (a record's normalised question and keywords)
and "M<TAB>text" (a buyer message, normalised).
prints: RESULT records=N messages=N build_s=S p50_ms=X p99_ms=X mean_ms=X
"""
import re
import sys
import time

import xapian

PIECE = re.compile(r"[0-9a-z]+|\S")


def terms(text):
    """Unigram and bigram terms of a normalised text; a blank breaks."""
    out = []
    for run in text.split(" "):
        pieces = PIECE.findall(run)
        for i, p in enumerate(pieces):
            out.append("U" + p)
            if i + 1 < len(pieces):
                out.append("B" + p + " " + pieces[i + 1])
    return out


def percentile(sorted_ms, q):
    return sorted_ms[min(len(sorted_ms) - 1, int(q * len(sorted_ms)))]


def main():
    records, messages = [], []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            kind, _, text = line.rstrip("\n").partition("\t")
            (records if kind == "R" else messages).append(text)

    start = time.perf_counter()
    db = xapian.WritableDatabase("", xapian.DB_BACKEND_INMEMORY)
    for text in records:
        doc = xapian.Document()
        for t in terms(text):
            doc.add_term(t.encode("utf-8"))
        db.add_document(doc)
    build_s = time.perf_counter() - start

    enquire = xapian.Enquire(db)
    # k1, k2, k3, b, min_normlen: BM25 as the ranked index weighs it.
    enquire.set_weighting_scheme(xapian.BM25Weight(1.2, 0, 1, 0.75, 0.5))
    queries = [[t.encode("utf-8") for t in terms(m)] for m in messages]
    for q in queries[:50]:  # warm-up, as bench_answer does
        enquire.set_query(xapian.Query(xapian.Query.OP_OR, q))
        enquire.get_mset(0, 10)
    times = []
    for q in queries:
        t = time.perf_counter()
        enquire.set_query(xapian.Query(xapian.Query.OP_OR, q))
        enquire.get_mset(0, 10)
        times.append((time.perf_counter() - t) * 1000)
    ordered = sorted(times)
    print(f"RESULT records={len(records)} messages={len(messages)} build_s={build_s:.3f} "
          f"p50_ms={percentile(ordered, 0.5):.4f} p99_ms={percentile(ordered, 0.99):.4f} "
          f"mean_ms={sum(times) / max(1, len(times)):.4f}")


if __name__ == "__main__":
    main()
