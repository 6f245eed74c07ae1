#!/usr/bin/env bash
# xlsx-dump prints the first worksheet as JSON lines and rejects unusable files with exit code 2.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
fixtures="$QELVORA_SOURCE_DIR/tests/fixtures/xlsx"

out=$("$cli" xlsx-dump "$fixtures/openpyxl_kinds.xlsx" 2>"$tree/err.txt") || fail "dump failed: $(cat "$tree/err.txt")"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 5 ] || fail "expected 5 lines, got: $out"
expected='{"row": 2, "cells": [[1, "text", "H001"], [2, "int", 3], [3, "float", 3.5], [4, "datetime", "2021-03-04T08:00:00"], [5, "bool", true], [6, "error", "#N/A"]]}'
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "$expected" ] || fail "row 2: $(printf '%s\n' "$out" | sed -n 2p)"
# Every line is JSON that a standard parser reads.
printf '%s\n' "$out" | "$PYTHON" -c 'import json, sys; [json.loads(l) for l in sys.stdin]' || fail "not JSON lines"
# No database is created or needed.
rm -f "$tree/app/cs_app/db/evaluation.db"
"$cli" xlsx-dump "$fixtures/hand_shared.xlsx" >/dev/null 2>&1 || fail "dump without a database failed"
[ ! -e "$tree/app/cs_app/db/evaluation.db" ] || fail "a database was created"

set +e
"$cli" xlsx-dump "$fixtures/old_format.xlsx" >"$tree/out.txt" 2>"$tree/err.txt"
rc=$?
set -e
[ $rc -eq 2 ] || fail "exit code $rc for an old workbook"
grep -qxF "发生了错误 - 文件不是有效的xlsx工作簿: 这是旧版Excel 97-2003工作簿（.xls），请在Excel中另存为.xlsx工作簿后重新上传" "$tree/err.txt" ||
  fail "stderr: $(cat "$tree/err.txt")"
[ ! -s "$tree/out.txt" ] || fail "stdout not empty"
echo ok
