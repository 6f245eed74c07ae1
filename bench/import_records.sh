#!/usr/bin/env bash
# Whole import of a generated 100,000-row front-page workbook through qelvora-cli import-records, side by
# side with pandas.read_excel (openpyxl engine) of the same file. Run on a release build:
#   bench/import_records.sh [BUILD_DIR] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
rows=${2:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/qelvora-import-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$build/stage/." "$work/tree"
rm -rf "$work/tree/logs"
book="$work/records.xlsx"

echo "generating $rows front pages ..."
"$build/tools/qelvora-datagen" --db "$build/stage/app/cs_app/db/evaluation.db" --records "$rows" --hospitals 5 \
  --staff 400 --diagnosis-slots 10 --operation-slots 5 --records-out "$book"
ls -l "$book"
/usr/bin/python3 - "$book" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    info = z.getinfo("xl/worksheets/sheet1.xml")
    print(f"sheet part: {info.file_size / 1e6:.0f} MB inflated, {info.compress_size / 1e6:.0f} MB stored")
PY

measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "$label: %e s, peak %M KB" "$@" > "$work/out.txt" 2> "$work/time.txt" || { cat "$work/time.txt"; exit 1; }
  tail -1 "$work/time.txt"
}
measure "qelvora-cli import-records (read, process, insert, commit)" \
  env QELVORA_BASE_DIR="$work/tree" debug=false "$work/tree/bin/qelvora-cli" import-records "$book"
cat "$work/out.txt"
measure "bare inflate of the sheet part" sh -c "unzip -p '$book' xl/worksheets/sheet1.xml | wc -c"
if /usr/bin/python3 -c "import pandas" 2>/dev/null; then
  measure "pandas.read_excel (openpyxl), read alone" /usr/bin/python3 -c \
    "import pandas, sys; df = pandas.read_excel(sys.argv[1], engine='openpyxl'); print(df.shape)" "$book"
  cat "$work/out.txt"
else
  echo "pandas is not installed (apt-get install python3-pandas) - comparison skipped"
fi
