#!/usr/bin/env bash
# Reads one generated front-page workbook (100,000 rows x 105 columns) with qelvora and with the
# tools a user would otherwise use, side by side in one run, with wall time and peak memory.
# usage: bench/xlsx_read_compare.sh BUILD_DIR [WORK_DIR] [ROWS]
#   BUILD_DIR  a Release build (tools/qelvora-datagen, bench_xlsx_read, stage/bin/qelvora-cli)
#   WORK_DIR   scratch folder for the workbook and the exceljs install (default /tmp/qelvora-xlsx-bench)
# Needs /usr/bin/time, unzip, /usr/bin/python3 with openpyxl and pandas, node and npm (exceljs is
# installed into WORK_DIR/node on first use). SKIP_SLOW=1 leaves out pandas and openpyxl.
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
echo "workbook: $book, $(($(stat -c %s "$book") / 1048576)) MB, sheet part $((sheet_bytes / 1048576)) MB"

if [ ! -d "$work/node/node_modules/exceljs" ]; then
  (cd "$work" && mkdir -p node && cd node && npm install --no-audit --no-fund --silent exceljs@4.4.0 >/dev/null)
fi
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
  printf '%-34s %9.2f s %8d MB\n' "$label" "$s" $((kb / 1024))
}

measure "bare inflate (unzip -p | wc -c)" bash -c "unzip -p '$book' xl/worksheets/sheet1.xml | wc -c"
measure "qelvora reader (bench_xlsx_read)" env QELVORA_BENCH_XLSX="$book" "$build/bench/bench_xlsx_read" \
  --benchmark_filter=BM_XlsxReadFromFile --benchmark_min_time=0
measure "qelvora-cli xlsx-dump" "$build/stage/bin/qelvora-cli" xlsx-dump "$book"
measure "exceljs streaming reader" node "$work/node/read.js" "$book"
if [ "${SKIP_SLOW:-0}" != 1 ]; then
  measure "openpyxl read-only" /usr/bin/python3 -c "
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(sum(1 for _ in wb.worksheets[0].iter_rows(values_only=True)))" "$book"
  measure "pandas.read_excel (openpyxl)" /usr/bin/python3 -c "
import sys, pandas
print(len(pandas.read_excel(sys.argv[1], engine='openpyxl')))" "$book"
fi

ratio() { [ -n "${secs[$1]:-}" ] && [ -n "${secs[$2]:-}" ] && awk -v a="${secs[$1]}" -v b="${secs[$2]}" 'BEGIN {printf "%.1f", a / b}'; }
echo "reader / bare inflate:  $(ratio "qelvora reader (bench_xlsx_read)" "bare inflate (unzip -p | wc -c)" || echo -)"
echo "xlsx-dump / bare inflate: $(ratio "qelvora-cli xlsx-dump" "bare inflate (unzip -p | wc -c)" || echo -)"
echo "pandas / reader:        $(ratio "pandas.read_excel (openpyxl)" "qelvora reader (bench_xlsx_read)" || echo -)"
echo "pandas / xlsx-dump:     $(ratio "pandas.read_excel (openpyxl)" "qelvora-cli xlsx-dump" || echo -)"
