# Shared by the e2e scripts: a fresh copy of the staged tree in a temporary folder, removed when the
# script ends.
set -euo pipefail
E2E_ROOT=$(mktemp -d "${QELVORA_TEST_TMP:-/tmp}/e2e.XXXXXX")
trap 'rm -rf "$E2E_ROOT"' EXIT
fresh_tree() {
  local dir
  dir=$(mktemp -d "$E2E_ROOT/tree.XXXXXX")
  # The programs are linked, not copied (a sanitizer build's are a gigabyte); each tree has its own data.
  mkdir -p "$dir/bin"
  cp -al "$QELVORA_STAGE_DIR/bin/." "$dir/bin/" 2>/dev/null || cp -a "$QELVORA_STAGE_DIR/bin/." "$dir/bin/"
  for entry in "$QELVORA_STAGE_DIR"/*; do
    [ "$(basename "$entry")" = bin ] || [ "$(basename "$entry")" = logs ] || cp -a "$entry" "$dir/"
  done
  echo "$dir"
}
fail() { echo "FAIL: $*" >&2; exit 1; }
