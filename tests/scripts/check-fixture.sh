# Sourced by the tests of the tree checks (layers, names, document links):
# a scratch folder for the fixture tree in $WORK/t, and `expect STATUS WHAT`,
# which runs the check named by the test's first argument on that tree and
# fails the test when its exit status is not STATUS.
CHECK="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

expect() {
  local want="$1" what="$2" got=0
  bash "$CHECK" "$WORK/t" >"$WORK/out" 2>&1 || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; cat "$WORK/out"; exit 1
  fi
}
