# Shared by the e2e scripts: a fresh copy of the staged tree in a temporary folder.
set -euo pipefail
fresh_tree() {
  local dir
  dir=$(mktemp -d "${QELVORA_TEST_TMP:-/tmp}/e2e.XXXXXX")
  cp -a "$QELVORA_STAGE_DIR/." "$dir/"
  rm -rf "$dir/logs"
  echo "$dir"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
