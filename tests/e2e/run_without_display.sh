# scripts/run on a machine without a display: one line naming qelvora-cli, then qelvora-cli runs with
# the arguments given (or --help) and its exit status is the script's. Nothing is built: the script
# starts the staged tree of a build folder made here around a copy of the stage.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
[ -x "$tree/bin/qelvora" ] || { echo "run without display: the window is not built, nothing to fall back from"; exit 0; }
build=$(mktemp -d "${QELVORA_TEST_TMP:-/tmp}/e2e-run.XXXXXX")
ln -s "$tree" "$build/stage"
printf 'backend_version=9.9-run\n' > "$tree/app/core/.env"
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QELVORA_RUN_BUILD="$build" QELVORA_RUN_SKIP_BUILD=1 \
    bash "$QELVORA_SOURCE_DIR/scripts/run" "$@"
}

out=$(run --version 2>"$build/stderr.txt") || fail "--version exited $?"
[ "$out" = "9.9-run" ] || fail "stdout is not qelvora-cli's: $out"
# The script's one line comes first; what follows is qelvora-cli's own log.
line=$(head -n 1 "$build/stderr.txt")
grep -q "DISPLAY" <<<"$line" && grep -q "qelvora-cli --version" <<<"$line" ||
  fail "the first line names neither the display nor qelvora-cli: $line"
[ "$(grep -c "DISPLAY" "$build/stderr.txt")" -eq 1 ] || fail "more than one line of the script: $(cat "$build/stderr.txt")"

help=$(run 2>"$build/stderr.txt") || fail "no arguments (--help) exited $?"
grep -q "build-db" <<<"$help" || fail "no arguments does not print the usage: $help"
grep -q "qelvora-cli --help" "$build/stderr.txt" || fail "no arguments does not run --help"

set +e
run no-such-command >/dev/null 2>&1; rc=$?
set -e
[ $rc -eq 2 ] || fail "qelvora-cli's exit status 2 not passed on: $rc"
echo "run without display: ok"
