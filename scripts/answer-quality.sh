#!/usr/bin/env bash
# How well both answer engines answer labelled buyer questions: by default
# those of tests/data/answer-questions.tsv on the sample knowledge base. For
# each engine the share of questions it answers by itself, the share of those
# answers that are right (precision over everything it sends: a sure answer
# to a question labelled "-", which no record answers, counts as wrong), and
# how often the right answer is the first candidate and among the first ten;
# then how many sure answers were wrong, how many of the "-" questions got
# one, and the same figures for each kind of question.
#
#   scripts/answer-quality.sh [--check] [QUESTIONS.tsv [KB.txt]]
#
# KB.txt is a knowledge base in the import format (TOPIC## and QA## lines,
# code page 936 or UTF-8, as `sabeli-admin import` reads it); the home folder
# is then made by `init`, `import KB.txt` and `index rebuild` instead of
# `init --sample`, and the questions' labels name its records. The questions
# file is UTF-8, one question a line: kind, question, record (see
# tests/data/answer-questions.tsv).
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
KB_FILE="${2:-}"
if [ -n "$KB_FILE" ] && [ ! -f "$KB_FILE" ]; then
    echo "answer-quality: no knowledge base file $KB_FILE" >&2
    exit 2
fi
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sabeli-quality.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
admin() { "$BIN/sabeli-admin" --home="$HOME_DIR" "$@"; }
# Runs one step of making the home folder; its messages show only when it fails.
step() {
    admin "$@" >"$WORK/step.out" 2>"$WORK/step.err" || {
        cat "$WORK/step.out" "$WORK/step.err" >&2
        exit 2
    }
}
if [ -z "$KB_FILE" ]; then
    step init --sample
    KB_FILE="$ROOT/res/sample-kb.txt"
else
    step init
    step import "$KB_FILE"
    # The import's summary ends with how many lines it did not store; the
    # labels would then measure a knowledge base other than the file's.
    if grep -Eq '[1-9][0-9]* 条没有导入' "$WORK/step.out"; then
        cat "$WORK/step.out" "$WORK/step.err" >&2
        exit 2
    fi
    step index rebuild
fi

mapfile -t MESSAGES < <(grep -v '^#' "$QUESTIONS" | grep -v '^$' | cut -f2)
for engine in ranked classic; do
    admin ask --each --engine="$engine" "${MESSAGES[@]}" >"$WORK/ask-$engine.txt" 2>/dev/null
    admin candidates --each --engine="$engine" "${MESSAGES[@]}" >"$WORK/candidates-$engine.txt" 2>/dev/null
done

"$PYTHON" - "$QUESTIONS" "$WORK" "$CHECK" "$KB_FILE" <<'PY'
import sys

questions_file, work, check, kb_file = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4]

# The knowledge base file in the two character sets the importer takes:
# UTF-8 (with or without a byte-order mark) when the whole file reads as
# UTF-8, as a Chinese text in code page 936 never does, else code page 936.
raw = open(kb_file, "rb").read()
try:
    text = raw.decode("utf-8-sig")
except UnicodeDecodeError:
    text = raw.decode("gbk")

# Its records: stored question (before its keywords) -> answer, KU.
records = {}
for line in text.split("\n"):
    parts = line.rstrip("\r").split("##")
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
            sys.exit(f"answer-quality: no record of {kb_file} asks {w!r} (question {question!r})")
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

kinds = list(dict.fromkeys(kind for kind, _, _ in rows))
nones = sum(1 for _, _, wanted in rows if not wanted)
figures = {}
by_kind = {}
for engine in ("ranked", "classic"):
    asks = read_asks(f"{work}/ask-{engine}.txt")
    lists = read_candidates(f"{work}/candidates-{engine}.txt")
    if len(asks) != len(rows) or len(lists) != len(rows):
        sys.exit(f"answer-quality: {engine}: {len(asks)} answers and {len(lists)} lists for {len(rows)} questions")
    answered = right = first = ten = labelled = none_answered = 0
    # kind -> [questions, answered, right, with a record, first, first ten]
    per_kind = {kind: [0] * 6 for kind in kinds}
    for (kind, question, wanted), ask, candidates in zip(rows, asks, lists):
        answers = {records[w][0] for w in wanted}
        # Only the automatic knowledge base (KU 0) is sent by itself, so a
        # sure answer is right only when it is one of those; a sure answer to
        # a question no record answers (no label) is always wrong.
        automatic = {records[w][0] for w in wanted if records[w][1] == 0}
        k = per_kind[kind]
        k[0] += 1
        if ask["sure"] == "yes":
            answered += 1
            good = ask["plain"].strip() in automatic
            right += good
            none_answered += not wanted
            k[1] += 1
            k[2] += good
        if wanted:
            labelled += 1
            at_first = bool(candidates) and candidates[0] in answers
            in_ten = any(c in answers for c in candidates[:10])
            first += at_first
            ten += in_ten
            k[3] += 1
            k[4] += at_first
            k[5] += in_ten
    by_kind[engine] = per_kind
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
    wrong = answered - right
    print(f"{engine:8} sent {answered}: right {right}, wrong {wrong} ({wrong - none_answered} to questions with a record, "
          f"{none_answered} to questions no record answers)  "
          f"questions no record answers that got an answer: {none_answered} of {nones} ({share(none_answered, nones):.1f} %)")

print("by kind (sent: sure answers, right: of those; first, first ten: the right answer's place among the candidates)")
for kind in kinds:
    line = f"  {kind:6} questions {by_kind['ranked'][kind][0]:4}"
    for engine in ("ranked", "classic"):
        n, sent, good, with_record, at_first, in_ten = by_kind[engine][kind]
        line += f" | {engine:7} sent {sent:3} right {good:3}"
        if with_record:
            line += f" first {share(at_first, with_record):5.1f} % first ten {share(in_ten, with_record):5.1f} %"
    print(line)

if check:
    worse = [k for k in ("right", "first", "ten") if figures["ranked"][k] < figures["classic"][k]]
    if worse:
        sys.exit("answer-quality: the ranked engine does worse than the classic one on: " + ", ".join(worse))
PY
