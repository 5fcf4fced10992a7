#!/usr/bin/env bash
# How well both answer engines answer the labelled buyer questions of
# tests/data/answer-questions.tsv on the sample knowledge base: for each
# engine the share of questions it answers by itself, the share of those
# answers that are right, and how often the right answer is the first
# candidate and among the first ten.
#
#   scripts/answer-quality.sh [--check] [QUESTIONS.tsv]
#
# BIN names the folder of the programs (default build/bin). With --check the
# exit code is 1 when the ranked engine does worse than the classic one on
# any of the figures but the share answered.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${BIN:-$ROOT/build/bin}"
CHECK=0
if [ "${1:-}" = "--check" ]; then
    CHECK=1
    shift
fi
QUESTIONS="${1:-$ROOT/tests/data/answer-questions.tsv}"
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sabeli-quality.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
admin() { "$BIN/sabeli-admin" --home="$HOME_DIR" "$@"; }
admin init --sample >"$WORK/init.out" 2>"$WORK/init.err" || {
    cat "$WORK/init.err" >&2
    exit 2
}

mapfile -t MESSAGES < <(grep -v '^#' "$QUESTIONS" | grep -v '^$' | cut -f2)
for engine in ranked classic; do
    admin ask --each --engine="$engine" "${MESSAGES[@]}" >"$WORK/ask-$engine.txt" 2>/dev/null
    admin candidates --each --engine="$engine" "${MESSAGES[@]}" >"$WORK/candidates-$engine.txt" 2>/dev/null
done
iconv -f GBK -t UTF-8 "$ROOT/res/sample-kb.txt" >"$WORK/sample.txt"

"$PYTHON" - "$QUESTIONS" "$WORK" "$CHECK" <<'PY'
import sys

questions_file, work, check = sys.argv[1], sys.argv[2], sys.argv[3] == "1"

# The sample's records: stored question (before its keywords) -> answer, KU.
records = {}
for line in open(f"{work}/sample.txt", encoding="utf-8"):
    parts = line.rstrip("\r\n").split("##")
    if parts[0] == "QA" and len(parts) >= 5:
        records[parts[3].split("||")[0]] = (parts[4].strip(), int(parts[1]))

rows = []
for line in open(questions_file, encoding="utf-8"):
    line = line.rstrip("\n")
    if not line or line.startswith("#"):
        continue
    kind, question, label = line.split("\t")
    wanted = [] if label == "-" else [l.strip() for l in label.split("|")]
    for w in wanted:
        if w not in records:
            sys.exit(f"answer-quality: no sample record asks {w!r} (question {question!r})")
    rows.append((kind, question, wanted))

def read_asks(path):
    blocks, block = [], {}
    for line in open(path, encoding="utf-8"):
        key, _, value = line.rstrip("\n").partition(": ")
        block[key] = value
        if key == "sure":
            blocks.append(block)
            block = {}
    return blocks

def read_candidates(path):
    lists = []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("message: "):
            lists.append([])
        else:
            lists[-1].append(line.split("\t", 2)[2].strip())
    return lists

def share(part, whole):
    return 100.0 * part / whole if whole else 0.0

figures = {}
for engine in ("ranked", "classic"):
    asks = read_asks(f"{work}/ask-{engine}.txt")
    lists = read_candidates(f"{work}/candidates-{engine}.txt")
    if len(asks) != len(rows) or len(lists) != len(rows):
        sys.exit(f"answer-quality: {engine}: {len(asks)} answers and {len(lists)} lists for {len(rows)} questions")
    answered = right = first = ten = labelled = 0
    for (kind, question, wanted), ask, candidates in zip(rows, asks, lists):
        answers = {records[w][0] for w in wanted}
        automatic = {records[w][0] for w in wanted if records[w][1] == 0}
        if ask["sure"] == "yes":
            answered += 1
            right += ask["plain"].strip() in automatic
        if wanted:
            labelled += 1
            first += bool(candidates) and candidates[0] in answers
            ten += any(c in answers for c in candidates[:10])
    figures[engine] = {
        "answered": share(answered, len(rows)),
        "right": share(right, answered),
        "first": share(first, labelled),
        "ten": share(ten, labelled),
    }
    print(f"{engine:8} questions {len(rows)}  answered {figures[engine]['answered']:5.1f} %  "
          f"answers right {figures[engine]['right']:5.1f} % ({right} of {answered})  "
          f"right answer first {figures[engine]['first']:5.1f} %  in the first ten {figures[engine]['ten']:5.1f} % "
          f"(of {labelled} with a record)")

if check:
    worse = [k for k in ("right", "first", "ten") if figures["ranked"][k] < figures["classic"][k]]
    if worse:
        sys.exit("answer-quality: the ranked engine does worse than the classic one on: " + ", ".join(worse))
PY
