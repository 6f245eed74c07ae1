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
# QELVORA_BENCH_WORKER_CORES (default 0-7). On a shared machine a run's time depends on what else runs, and
# that drifts: the counts take turns, QELVORA_BENCH_REPEAT rounds (default 3), each count's speed-up is
# taken against the one-worker run of the same round, and the summary gives the median of those, the
# fastest stage and the highest peak memory. The outer zips must not differ from the one-worker run's
# beyond the time in the hospitals' zip names, which the sizes show.
worker_cores=${QELVORA_BENCH_WORKER_CORES:-0-7}
repeat=${QELVORA_BENCH_REPEAT:-3}
counts=(${QELVORA_BENCH_WORKERS-1 2 4 8})
results=()  # "round workers stage peak"
for ((r = 1; r <= repeat && ${#counts[@]} > 0; r++)); do
  for workers in "${counts[@]}"; do
    echo "== qelvora-cli calculate, calculation_workers=$workers, cores $worker_cores, round $r of $repeat =="
    cores=$worker_cores measure "qelvora-cli calculate ($workers workers)" env QELVORA_BASE_DIR="$work/tree" \
      debug=false export_mode=false calculation_workers="$workers" "$cli" calculate --out "$work/workers-$workers.zip"
    ls -l "$work/workers-$workers.zip" | awk '{print "outer zip: " $5 " bytes"}'
    stage=$(grep -o "stage calculation: [0-9.]* s" "$work/err.txt" | grep -o "[0-9.]*" | head -1)
    peak=$(grep -o "stage calculation: .*peak memory [0-9.]* MB" "$work/err.txt" | grep -o "[0-9.]* MB" | tail -1)
    results+=("$r $workers $stage ${peak% MB}")
  done
done
if [ ${#results[@]} -gt 0 ]; then
  echo "== calculation stage over $repeat rounds (speed-up: median over the rounds against 1 worker; target 0.7 x workers) =="
  printf '%s\n' "${results[@]}" | awk '
    { t[$1, $2] = $3; if (!($2 in best) || $3 < best[$2]) best[$2] = $3; if ($4 > peak[$2]) peak[$2] = $4
      if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } rounds = $1 }
    END {
      for (k = 1; k <= n; ++k) {
        w = order[k]; m = 0
        for (r = 1; r <= rounds; ++r) if (((r, 1) in t) && ((r, w) in t)) ratio[++m] = t[r, 1] / t[r, w]
        for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (ratio[j] < ratio[i]) { x = ratio[i]; ratio[i] = ratio[j]; ratio[j] = x }
        median = m ? (m % 2 ? ratio[(m + 1) / 2] : (ratio[m / 2] + ratio[m / 2 + 1]) / 2) : 0
        printf "%d workers: fastest %.2f s, speed-up %s, target %.1f, peak memory %.1f MB\n", w, best[w],
          m ? sprintf("%.2f", median) : "-", 0.7 * w, peak[w]
      }
    }'
fi
