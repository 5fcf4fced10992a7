#!/usr/bin/env bash
# The robot's main job on a demonstration home folder: buyers write through
# the stand-in chat client, the robot answers them, and everything is shown.
# Needs the built programs (BIN, default build/bin). Leaves no process behind.
# SABELI_DEMO_TICK_MS sets the robot's period; without it the robot keeps its
# usual two seconds, the pace a person watching can follow. The script waits
# for what the robot does, never for a number of seconds, so any pace works.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${BIN:-$ROOT/build/bin}"
DEMO_HOME="${SABELI_DEMO_HOME:-$ROOT/build/demo-home}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/sabeli-demo.XXXXXX")"
export SABELI_DESKTOP="$WORK/desktop.sock"
export no_proxy="127.0.0.1${no_proxy:+,$no_proxy}"

SHOP="清溪茶舍"
AUTO="$SHOP:客服1"
ASSISTED="$SHOP:客服2"
PIDS=()

stop_all() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap stop_all EXIT

# What the robot printed so far, for a demonstration that went wrong.
show_robot_output() {
    local f
    for f in "$WORK/robot.out" "$WORK/robot.err"; do
        [ -f "$f" ] || continue
        echo "== $(basename "$f")"
        tr -d '\r' <"$f" | tail -n 40 | sed 's/^/   /'
    done
}

admin() { "$BIN/sabeli-admin" --home="$DEMO_HOME" "$@"; }

# Every wait polls briskly and gives up only after this many seconds, which
# no healthy run comes near even on a loaded machine.
WAIT_LIMIT=60

# Waits until FILE holds at least N lines with TEXT (fixed string).
wait_count() {
    local file="$1" text="$2" n="$3" deadline=$((SECONDS + WAIT_LIMIT))
    while [ "$(grep -cF -- "$text" "$file" 2>/dev/null || true)" -lt "$n" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "demo: gave up waiting for \"$text\" in $(basename "$file")" >&2
            show_robot_output >&2
            return 1
        fi
        sleep 0.05
    done
}

# The robot logs a reply just before it pastes it: wait until the
# conversation shows it, so that the buyer's next line comes after it.
wait_pasted() {
    local buyer="$1" account="$2" deadline=$((SECONDS + WAIT_LIMIT)) last
    while :; do
        last="$("$BIN/chatsim" history "$buyer" "$account" | tr -d '\r' |
            grep -E '^.+ \([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\):$' | tail -n 1)"
        case "$last" in "$account ("*) return 0 ;; esac
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "demo: the reply to $buyer never reached the conversation" >&2
            show_robot_output >&2
            return 1
        fi
        sleep 0.05
    done
}

# How many times the robot has read the conversation's history so far.
looks() {
    local n
    n="$("$BIN/chatsim" reads "$1" "$2")" || return 1
    case "$n" in '' | *[!0-9]*) echo "demo: chatsim counted \"$n\" reads of $1 - $2" >&2; return 1 ;; esac
    echo "$n"
}

# Waits until the robot has read the conversation N times more than it had
# when this was called: every read after that sees everything written
# before, and the tick of each read is over once the next one comes.
wait_looks() {
    local buyer="$1" account="$2" n="$3" deadline=$((SECONDS + WAIT_LIMIT)) now target
    now="$(looks "$buyer" "$account")" || return 1
    target=$((now + n))
    while [ "$now" -lt "$target" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "demo: the robot stopped looking at $buyer's conversation" >&2
            show_robot_output >&2
            return 1
        fi
        sleep 0.05
        now="$(looks "$buyer" "$account")" || return 1
    done
}

# One buyer message; waits until the robot has handled it. REPLIES is the
# number of robot replies to that buyer expected after it; "-" for an
# assisted account, where the robot says nothing.
say() {
    local buyer="$1" account="$2" text="$3" replies="$4"
    echo "   $buyer -> $account: $text"
    "$BIN/chatsim" say "$buyer" "$account" "$text" >/dev/null
    if [ "$replies" = "-" ]; then
        wait_looks "$buyer" "$account" 1  # the robot has seen the question
    elif [ "$replies" -gt 0 ]; then
        wait_count "$WORK/robot.out" " 对 $buyer 说道：" "$replies"
        wait_pasted "$buyer" "$account"
    else
        wait_count "$WORK/robot.out" "$buyer 说道：$text" 1
        wait_looks "$buyer" "$account" 1  # the tick that logged it is over: nothing followed
    fi
}

echo "== preparing $DEMO_HOME"
rm -rf "$DEMO_HOME"
mkdir -p "$DEMO_HOME"
admin init --sample | sed 's/^/   /'
if admin help 2>&1 | grep -q '^  index'; then
    admin index rebuild 2>&1 | sed 's/^/   /'
fi

echo "== starting the agent stand-in and the chat client stand-in"
"$BIN/agentsim" --data="$ROOT/scripts/demo-agent.txt" >"$WORK/agent.out" 2>&1 &
PIDS+=($!)
"$BIN/chatsim" serve >"$WORK/chatsim.out" 2>&1 &
PIDS+=($!)
wait_count "$WORK/agent.out" "agentsim listening on" 1
wait_count "$WORK/chatsim.out" "chatsim serving" 1
AGENT="$(sed -n 's/^agentsim listening on //p' "$WORK/agent.out")"
echo "   agent server at $AGENT"

admin set agent agenturl "$AGENT"
admin set setup tbid "$SHOP"
admin set setup learn 1
# Answers keep the fonts and colours stored with them: the rich text travels
# to the conversation window, where the buyer reads its text.
admin set setup fontcolor 1
admin set deploy subaccounts "客服1,客服2"
admin set kefu "$AUTO" 1
admin set kefu "$ASSISTED" 0
admin set deploy help '您好，我是清溪茶舍的智能客服，请直接输入您的问题，例如：什么时候发货、怎么泡茶。'
admin set deploy replies '亲，您的问题小溪记下了，稍后人工客服回复您。||亲，这个问题小溪还在学习，请换个说法试试。||亲，请稍等，正在为您转接人工客服。'
admin set deploy random 0
if [ -n "${SABELI_DEMO_TICK_MS:-}" ]; then
    admin set setup tick "$SABELI_DEMO_TICK_MS"
fi

echo "== starting the robot"
"$BIN/sabeli" --headless --home="$DEMO_HOME" >"$WORK/robot.out" 2>"$WORK/robot.err" &
ROBOT=$!
PIDS+=($ROBOT)
wait_count "$WORK/robot.err" "sabeli: watching for" 1

echo "== buyers write"
say 买家甲 "$AUTO" "你好" 2
say 买家甲 "$AUTO" "什么时候发货" 3
say 买家甲 "$AUTO" "help" 4
say 买家甲 "$AUTO" "包邮吗" 5
say 买家乙 "$AUTO" "在吗" 2
say 买家乙 "$AUTO" "[自动回复]您好，我现在有事不在，一会儿再和您联系" 0
say 买家乙 "$AUTO" "查件" 3
say 买家丙 "$AUTO" "你好" 2
say 买家丙 "$AUTO" "你们店的猫叫什么名字" 3
say 买家丙 "$AUTO" "能用比特币付款吗" 4
say 买家丁 "$ASSISTED" "能便宜点吗" -
echo "   $ASSISTED answers 买家丁 by hand"
"$BIN/chatsim" seller 买家丁 "$ASSISTED" "已经是最低价了，给您送一包小样" >/dev/null
wait_looks 买家丁 "$ASSISTED" 2  # two looks: the answer is learned once, not again

kill -TERM "$ROBOT"
wait "$ROBOT" || true

for conversation in "买家甲|$AUTO" "买家乙|$AUTO" "买家丙|$AUTO" "买家丁|$ASSISTED"; do
    echo "== conversation ${conversation%%|*} - ${conversation#*|}"
    "$BIN/chatsim" history "${conversation%%|*}" "${conversation#*|}" | sed 's/^/   /'
done
echo "== the robot's event lines"
tr -d '\r' <"$WORK/robot.out" | sed 's/^/   /'
echo "== the conversation log"
for log in "$DEMO_HOME"/log/chatlog-*.txt; do
    echo "   $log"
    iconv -f GBK -t UTF-8 "$log" | tr -d '\r' | sed 's/^/   /'
done
echo "== self-learned records"
admin learned | sed 's/^/   /'
echo "== the main window"
# The desktop program on the same home folder, pointed at an empty chat
# client so that it only shows itself: on the display when there is one,
# rendered offscreen otherwise.
SHOT="$ROOT/build/demo-main-window.png"
if [ -n "${DISPLAY:-}" ]; then PLATFORM="${QT_QPA_PLATFORM:-xcb}"; else PLATFORM=offscreen; fi
if SABELI_DESKTOP="$WORK/no-chat-client.sock" QT_QPA_PLATFORM="$PLATFORM" \
        "$BIN/sabeli" --home="$DEMO_HOME" --screenshot="$SHOT" >/dev/null 2>"$WORK/window.err"; then
    echo "   saved $SHOT"
else
    echo "   the window could not be shown:" >&2
    sed 's/^/   /' "$WORK/window.err" >&2
fi
echo "== done"
