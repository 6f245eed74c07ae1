#!/usr/bin/env bash
# Writes a seed corpus for fuzz_xlsx_reader from the reader's fixtures: usage make_seeds.sh DIR
set -euo pipefail
out=${1:?usage: make_seeds.sh DIR}
fixtures="$(cd "$(dirname "$0")/../tests/fixtures/xlsx" && pwd)"
mkdir -p "$out"
for f in "$fixtures"/*.xlsx; do
  name=$(basename "$f" .xlsx)
  [ "$name" = zip_bomb ] && continue
  { printf '\0'; cat "$f"; } >"$out/file_$name"
  sheet=$(unzip -Z1 "$f" 2>/dev/null | grep -m1 -E 'xl/(worksheets/sheet|sheets/)' || true)
  [ -n "$sheet" ] || continue
  { printf '\1'
    unzip -p "$f" "$sheet" 2>/dev/null || true
    printf '\n====\n'
    unzip -p "$f" xl/sharedStrings.xml 2>/dev/null || true
    printf '\n====\n'
    unzip -p "$f" xl/styles.xml 2>/dev/null || true
  } >"$out/parts_$name"
  # the same parts read in row batches too, and compared with the one parser
  { printf '\3'; tail -c +2 "$out/parts_$name"; } >"$out/batches_$name"
done
