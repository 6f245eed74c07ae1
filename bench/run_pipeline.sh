#!/usr/bin/env bash
# The whole batch run, `qelvora-cli run`, over a generated data set (default 300,000 front pages in 20
# hospitals and 3,000 staff from qelvora-datagen), pinned to two cores: wall time and peak memory of the
# process, and each stage's time and peak memory so far from the log (import, check, calculation, record
# export, packing). Then `qelvora-cli calculate` on the same database with a low
# preload_diagnostic_records_threshold, so that every hospital group takes the paged path
# (QELVORA_BENCH_PAGED=0 skips it), and the calculation with 1, 2, 4 and 8 workers (see below).
#   bench/run_pipeline.sh [BUILD_DIR] [RECORDS] [HOSPITALS] [STAFF] [LOW_THRESHOLD]
# BUILD_DIR is a Release build (default build/release); QELVORA_BENCH_CORES (default 0,1) names the cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
records=${2:-300000}
hospitals=${3:-20}
staff=${4:-3000}
low_threshold=${5:-5000}
cores=${QELVORA_BENCH_CORES:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/qelvora-run-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -a "$build/stage/." "$work/tree"
rm -rf "$work/tree/logs"
cli="$work/tree/bin/qelvora-cli"

# QELVORA_BENCH_DATA=DIR keeps the generated workbooks there and reuses them on the next run.
data=${QELVORA_BENCH_DATA:-$work}
mkdir -p "$data"
if [ ! -s "$data/records.xlsx" ] || [ ! -s "$data/staff.xlsx" ]; then
  echo "generating $records front pages in $hospitals hospitals and $staff staff ..."
  "$build/tools/qelvora-datagen" --db "$build/stage/app/cs_app/db/evaluation.db" --records "$records" \
    --hospitals "$hospitals" --staff "$staff" --records-out "$data/records.xlsx" --staff-out "$data/staff.xlsx"
  # The generator draws names at random, so a few people of one department share a name: a red error of
  # the check that would stop the run. Each later namesake gets a distinguishing character.
  /usr/bin/python3 - "$data/staff.xlsx" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
titles = [c.value for c in ws[1]]
org, dep, name = (titles.index(t) for t in ("组织机构代码", "所管病人出院科别", "申报人姓名"))
seen, renamed = set(), 0
for row in ws.iter_rows(min_row=2):
    key = (row[org].value, row[dep].value, row[name].value)
    n = 0
    while (key[0], key[1], row[name].value) in seen:
        n += 1
        row[name].value = key[2] + "甲乙丙丁戊己庚辛"[n - 1]
    renamed += n > 0
    seen.add((key[0], key[1], row[name].value))
wb.save(sys.argv[1])
print(f"namesakes in one department renamed: {renamed}")
PY
fi
ls -l "$data/records.xlsx" "$data/staff.xlsx"

measure() {  # label, command...
  local label=$1; shift
  /usr/bin/time -f "$label: %e s wall, %U s user, peak %M KB" taskset -c "$cores" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" || { head -c 3000 "$work/out.txt"; tail -5 "$work/err.txt"; exit 1; }
  grep -o "stage [a-z ]*: .*" "$work/err.txt" || true
  tail -1 "$work/err.txt"
}

echo "== qelvora-cli run on cores $cores (threshold as set: every group preloaded) =="
measure "qelvora-cli run" env QELVORA_BASE_DIR="$work/tree" debug=false \
  "$cli" run --records "$data/records.xlsx" --staff "$data/staff.xlsx" --out "$work/result.zip"
grep -c "完成申报人员" "$work/out.txt" | sed 's/^/summary lines: /'
grep -c "Preloading .* front-page records" "$work/err.txt" | sed 's/^/hospital groups preloaded: /' || true
ls -l "$work/result.zip"
grep -o "Finished action - _calculate - org_id: [^ ]* in [0-9.]* secs" "$work/err.txt" | head -3 | sed 's/^/preloaded: /'

if [ "${QELVORA_BENCH_PAGED:-1}" != 0 ]; then
echo "== qelvora-cli calculate, preload_diagnostic_records_threshold=$low_threshold (every group paged) =="
measure "qelvora-cli calculate (paged)" env QELVORA_BASE_DIR="$work/tree" debug=false \
  preload_diagnostic_records_threshold="$low_threshold" "$cli" calculate --out "$work/paged.zip"
grep -c "exceed the preload threshold" "$work/err.txt" | sed 's/^/hospital groups above the threshold: /' || true
grep -o "Finished action - _calculate - org_id: [^ ]* in [0-9.]* secs" "$work/err.txt" | head -3 | sed 's/^/paged: /'
fi

# The calculation stage with that many calculation_workers each (QELVORA_BENCH_WORKERS, default
# "1 2 4 8"; empty skips it), `qelvora-cli calculate` without the record export, all on the cores
# QELVORA_BENCH_WORKER_CORES (default 0-7), QELVORA_BENCH_REPEAT times each (default 3): on a shared
# machine a run's time depends on what else runs, so the summary takes each count's fastest stage, and its
# highest peak memory. The outer zips must not differ from the one-worker run's beyond the time in the
# hospitals' zip names, which the sizes show.
worker_cores=${QELVORA_BENCH_WORKER_CORES:-0-7}
repeat=${QELVORA_BENCH_REPEAT:-3}
summary=()
for workers in ${QELVORA_BENCH_WORKERS-1 2 4 8}; do
  best=""; peak=0
  for ((r = 1; r <= repeat; r++)); do
    echo "== qelvora-cli calculate, calculation_workers=$workers, cores $worker_cores, run $r of $repeat =="
    cores=$worker_cores measure "qelvora-cli calculate ($workers workers)" env QELVORA_BASE_DIR="$work/tree" \
      debug=false export_mode=false calculation_workers="$workers" "$cli" calculate --out "$work/workers-$workers.zip"
    ls -l "$work/workers-$workers.zip" | awk '{print "outer zip: " $5 " bytes"}'
    stage=$(grep -o "stage calculation: [0-9.]* s" "$work/err.txt" | grep -o "[0-9.]*" | head -1)
    stage_peak=$(grep -o "stage calculation: .*peak memory [0-9.]* MB" "$work/err.txt" | grep -o "[0-9.]* MB" | tail -1)
    if [ -z "$best" ] || awk -v a="$stage" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$stage; fi
    peak=$(awk -v a="${stage_peak% MB}" -v b="$peak" 'BEGIN { print (a > b ? a : b) }')
  done
  summary+=("$workers $best $peak")
done
if [ ${#summary[@]} -gt 0 ]; then
  echo "== calculation stage, fastest of $repeat runs (speed-up against 1 worker; target 0.7 x workers) =="
  printf '%s\n' "${summary[@]}" | awk '
    NR == 1 { base = ($1 == 1) ? $2 : 0 }
    { printf "%d workers: %.2f s, speed-up %s, target %.1f, peak memory %.1f MB\n", $1, $2,
        base ? sprintf("%.2f", base / $2) : "-", 0.7 * $1, $3 }'
fi
