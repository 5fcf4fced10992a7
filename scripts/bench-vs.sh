#!/usr/bin/env bash
# Runs one benchmark program of the working tree against the same program
# built from an earlier commit, in interleaved rounds, and prints every figure
# that changed between rounds as min / median / max of each side with the
# ratio of the medians (new / old).
#
#   scripts/bench-vs.sh [--old=COMMIT | --alone] [--rounds=N] BENCH [ARGS...]
#
# BENCH is a program of bench/ (bench_answer, bench_kb, bench_text, ...).
# COMMIT defaults to the commit of main this branch starts from (on main
# itself: the commit before HEAD). The old program is built from that
# commit's files in build/vs/COMMIT/ with the flags of build/ (the same build
# type, generator and compiler launcher); the new one in build/. The old build
# reads the generated data (dictionary) of build/. The whole output of each
# side's last round is kept in build/vs/COMMIT/{old,new}.txt. --alone runs
# only the working tree's program, for the spread of its figures.
#
# A figure is a number that is not the same in every run; numbers that stay
# the same (record counts, say) are part of its name. A figure of a table row
# is named by the row's first words and the column title above it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

OLD=""
ALONE=0
ROUNDS=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --old=*) OLD="${1#--old=}"; shift ;;
    --alone) ALONE=1; shift ;;
    --rounds=*) ROUNDS="${1#--rounds=}"; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [[ $# -lt 1 ]]; then
  echo "usage: scripts/bench-vs.sh [--old=COMMIT | --alone] [--rounds=N] BENCH [ARGS...]" >&2
  exit 2
fi
BENCH="$1"; shift
if [[ ! "$BENCH" =~ ^bench_[a-z_]+$ ]] || [[ ! -f "bench/$BENCH.cpp" ]]; then
  echo "bench-vs: no benchmark bench/$BENCH.cpp" >&2
  exit 2
fi
if ! [[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-vs: --rounds wants a positive number" >&2
  exit 2
fi
if [[ ! -f build/CMakeCache.txt ]]; then
  echo "bench-vs: build/ is not configured; run scripts/setup.sh first" >&2
  exit 2
fi

JOBS="${BENCH_VS_JOBS:-2}"
mkdir -p build/vs
build_old() {
  if [[ -z "$OLD" ]]; then
    OLD="$(git merge-base HEAD main)"
    if [[ "$OLD" == "$(git rev-parse HEAD)" ]]; then
      OLD="$(git rev-parse HEAD^)"
    fi
  fi
  OLD="$(git rev-parse --verify --quiet "$OLD^{commit}")" || { echo "bench-vs: no commit $OLD" >&2; exit 2; }
  OLD_DIR="build/vs/${OLD:0:12}"
  if [[ ! -f "$OLD_DIR/src/CMakeLists.txt" ]]; then
    echo "bench-vs: taking the files of ${OLD:0:12} into $OLD_DIR/src"
    rm -rf "$OLD_DIR/src"
    mkdir -p "$OLD_DIR/src"
    git archive "$OLD" | tar -x -C "$OLD_DIR/src"
  fi
  if [[ ! -f "$OLD_DIR/build/CMakeCache.txt" ]]; then
    cache() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
    local config=(-G "$(cache CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)")
    local launcher
    launcher="$(cache CMAKE_CXX_COMPILER_LAUNCHER)"
    [[ -n "$launcher" ]] && config+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
    cmake -S "$OLD_DIR/src" -B "$OLD_DIR/build" "${config[@]}" >/dev/null
  fi
  echo "bench-vs: building $BENCH at ${OLD:0:12}"
  nice cmake --build "$OLD_DIR/build" -j"$JOBS" --target "$BENCH" >"$OLD_DIR/build.log" 2>&1 ||
    { tail -30 "$OLD_DIR/build.log" >&2; exit 1; }
  # The generated data (the dictionary) is the working tree's.
  if [[ -d build/data && ! -e "$OLD_DIR/build/data" ]]; then
    ln -s "$ROOT/build/data" "$OLD_DIR/build/data"
  fi
  OLD_PROGRAM="$ROOT/$OLD_DIR/build/bin/$BENCH"
}
if ((ALONE)); then
  OLD_DIR=build/vs/alone
  OLD_PROGRAM=-
  mkdir -p "$OLD_DIR"
else
  build_old
fi
echo "bench-vs: building $BENCH in the working tree"
nice cmake --build build -j"$JOBS" --target "$BENCH" >build/vs/new-build.log 2>&1 ||
  { tail -30 build/vs/new-build.log >&2; exit 1; }

exec /usr/bin/python3 - "$ROUNDS" "$OLD_DIR" "$OLD_PROGRAM" "$ROOT/build/bin/$BENCH" "$@" <<'PY'
import re, statistics, subprocess, sys

rounds, keep, old, new, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
NUMBER = re.compile(r'(?<![\w.])[-+]?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?(?=x\b|[^\w.]|\.(?!\d)|$)')

def run(program, side, i):
    print(f'round {i + 1}/{rounds}: {side}', file=sys.stderr, flush=True)
    done = subprocess.run([program] + args, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f'bench-vs: {side} {program} exited with {done.returncode}')
    return done.stdout

def figures(output):
    """Each line's numbers, keyed by the line with its numbers blanked and
    how often that line came before."""
    seen, out = {}, {}
    for at, line in enumerate(output.splitlines()):
        key = ' '.join(NUMBER.sub('#', line).split())  # a wider number shifts no column
        seen[key] = seen.get(key, 0) + 1
        out[(key, seen[key])] = (line, [(m.start(), m.end(), float(m.group())) for m in NUMBER.finditer(line)], at)
    return out

programs = (('old', old), ('new', new)) if old != '-' else (('new', new),)
runs = {side: [] for side, _ in programs}
for i in range(rounds):
    for side, program in programs:
        text = run(program, side, i)
        runs[side].append(figures(text))
        with open(f'{keep}/{side}.txt', 'w') as f:
            f.write(text)

def header_above(lines, index):
    for line in reversed(lines[:index]):
        if not line.strip():
            return None
        if not NUMBER.search(line):
            return line
    return None

def column_title(header, start, end):
    if header is None or start >= len(header):
        return ''
    # Widen to whole words of the title over the figure's columns.
    while start > 0 and header[start - 1] != ' ' and header[start] != ' ':
        start -= 1
    while end < len(header) and header[end] != ' ' and header[end - 1] != ' ':
        end += 1
    return header[start:end].strip()

def varies(sides, j):
    values = [v[1][j][2] if j < len(v[1]) else None for s in sides.values() for v in s]
    return None not in values and len(set(values)) > 1

last_new = open(f'{keep}/new.txt').read().splitlines()
order = list(runs['new'][-1].keys())
rows = []
for key in order:
    sides = {s: [r.get(key) for r in runs[s]] for s in runs}
    if any(v is None for s in sides.values() for v in s):
        continue
    line, numbers, at = sides['new'][-1]
    if not any(varies(sides, k) for k in range(len(numbers))):
        continue
    for j in range(len(numbers)):
        if not varies(sides, j):
            continue  # a constant: part of the name
        values = {s: [v[1][j][2] for v in sides[s]] for s in sides}
        values.setdefault('old', [])
        start, end, _ = numbers[j]
        first = next(k for k in range(len(numbers)) if varies(sides, k))
        # The line's start: up to a colon before the first figure, else its first two words.
        before = line[:numbers[first][0]]
        lead = ' '.join(before.split(':')[0].split()) if ':' in before else ' '.join(before.split()[:2])
        # The words since the last comma, colon or wide gap, numbers blanked.
        words = re.split(r'[,;:]|\s{2,}', NUMBER.sub('#', line[:start]).rstrip(' :'))[-1].strip()
        if not re.search(r'[^\W\d_]', NUMBER.sub('', words).replace('#', '')):
            if ':' in line:  # named by the words after it, up to a comma
                words = '@' + NUMBER.sub('#', line[end:]).split(',')[0].rstrip()
            else:  # a table row
                words = column_title(header_above(last_new, at), start, end)
        name = words if j == first and lead in words else f'{lead} | {words}'
        rows.append((name[:80], values['old'], values['new']))

def spread(v):
    if not v:
        return '-'
    return f'{min(v):.4g} / {statistics.median(v):.4g} / {max(v):.4g}'

print(f'{rounds} interleaved rounds; min / median / max; ratio = median new / median old' if old != '-' else
      f'{rounds} rounds; min / median / max')
print(f'{"figure":<80} {"old":>26} {"new":>26} {"new/old":>8}')
for name, o, n in rows:
    mo = statistics.median(o) if o else 0
    ratio = f'{statistics.median(n) / mo:.3f}' if mo else '-'
    print(f'{name:<80} {spread(o):>26} {spread(n):>26} {ratio:>8}')
PY
