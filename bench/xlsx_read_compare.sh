#!/usr/bin/env bash
# Reads and imports one generated front-page workbook (100,000 rows x 105 columns by default) with
# qelvora and with the tools a user would otherwise use, side by side in one run, with wall time and
# peak memory, and the ratios to the floor: zlib inflating the sheet part alone.
# usage: bench/xlsx_read_compare.sh BUILD_DIR [WORK_DIR] [ROWS]
#   BUILD_DIR  a Release build (tools/qelvora-datagen, bench/bench_xlsx_read, stage/)
#   WORK_DIR   scratch folder for the workbook, a copy of the stage and the exceljs install
#              (default /tmp/qelvora-xlsx-bench)
# Needs /usr/bin/time, unzip, /usr/bin/python3 with openpyxl and pandas, node and npm (exceljs is
# installed into WORK_DIR/node on first use). SKIP_SLOW=1 leaves out exceljs, openpyxl and pandas.
set -euo pipefail
build=$(cd "${1:?usage: xlsx_read_compare.sh BUILD_DIR [WORK_DIR] [ROWS]}" && pwd)
work=${2:-/tmp/qelvora-xlsx-bench}
rows=${3:-100000}
mkdir -p "$work"
book="$work/front_page_${rows}.xlsx"
# 105 columns: the own columns, 6 other diagnoses and 2 other operations, from the one data generator.
[ -f "$book" ] || "$build/tools/qelvora-datagen" --db "$build/stage/app/cs_app/db/evaluation.db" --records "$rows" \
  --diagnosis-slots 6 --operation-slots 2 --records-out "$book"
sheet_bytes=$(unzip -l "$book" xl/worksheets/sheet1.xml | awk 'NR==4 {print $1}')
echo "workbook: $book, $(($(stat -L -c %s "$book") / 1048576)) MB, sheet part $((sheet_bytes / 1048576)) MB, $(nproc) cores"

declare -A secs
measure() {
  local label=$1
  shift
  if ! /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt"; then
    echo "$label failed:" && tail -3 "$work/err.txt"
    return
  fi
  local s kb
  read -r s kb <"$work/time.txt"
  secs[$label]=$s
  printf '%-40s %9.2f s %8d MB\n' "$label" "$s" $((kb / 1024))
}
bench=(env QELVORA_BENCH_XLSX="$book" "$build/bench/bench_xlsx_read" --benchmark_min_time=0)

zlib="zlib inflate of the sheet part"
measure "$zlib" "${bench[@]}" --benchmark_filter=BM_InflateSheetZlib
measure "igzip inflate of the sheet part" "${bench[@]}" --benchmark_filter=BM_InflateSheetIgzip
measure "qelvora reader (bench_xlsx_read)" "${bench[@]}" --benchmark_filter=BM_XlsxReadFromFile
measure "qelvora-cli xlsx-dump" "$build/stage/bin/qelvora-cli" xlsx-dump "$book"
rm -rf "$work/tree" && cp -a "$build/stage" "$work/tree" && rm -rf "$work/tree/logs"
measure "qelvora-cli import-records" env QELVORA_BASE_DIR="$work/tree" debug=false \
  "$work/tree/bin/qelvora-cli" import-records "$book"
rm -rf "$work/tree"

if [ "${SKIP_SLOW:-0}" != 1 ]; then
  if [ ! -d "$work/node/node_modules/exceljs" ] && command -v npm >/dev/null; then
    (cd "$work" && mkdir -p node && cd node && npm install --no-audit --no-fund --silent exceljs@4.4.0 >/dev/null) ||
      echo "exceljs could not be installed - left out"
  fi
  mkdir -p "$work/node"
  cat >"$work/node/read.js" <<'JS'
const ExcelJS = require('exceljs');
(async () => {
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(process.argv[2], {sharedStrings: 'cache', styles: 'cache', hyperlinks: 'ignore', worksheets: 'emit'});
  let rows = 0, cells = 0;
  for await (const sheet of reader) {
    for await (const row of sheet) { rows++; cells += row.cellCount; }
    break;
  }
  console.log(rows, cells);
})();
JS
  [ -d "$work/node/node_modules/exceljs" ] && measure "exceljs streaming reader" node "$work/node/read.js" "$book"
  measure "openpyxl read-only" /usr/bin/python3 -c "
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(sum(1 for _ in wb.worksheets[0].iter_rows(values_only=True)))" "$book"
  measure "pandas.read_excel (openpyxl)" /usr/bin/python3 -c "
import sys, pandas
print(len(pandas.read_excel(sys.argv[1], engine='openpyxl')))" "$book"
fi

ratio() {
  if [ -n "${secs[$1]:-}" ] && [ -n "${secs[$zlib]:-}" ]; then
    awk -v a="${secs[$1]}" -v b="${secs[$zlib]}" 'BEGIN {printf "%.2f", a / b}'
  else
    echo -
  fi
}
echo "as multiples of the zlib inflate (targets: xlsx-dump <= 2.5, import <= 5):"
for label in "igzip inflate of the sheet part" "qelvora reader (bench_xlsx_read)" "qelvora-cli xlsx-dump" \
  "qelvora-cli import-records" "pandas.read_excel (openpyxl)"; do
  printf '  %-40s %s\n' "$label" "$(ratio "$label")"
done
