# The evidence workbooks of the demo hospitals with qelvora-cli: opened by openpyxl, every row of 表1 and
# 表7 of the result workbook equals the distinct records of the trail under it, every record satisfies its
# sheet's attribution; --license keeps one person; an unknown licence is refused by name.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
demo="$tree/app/resources/demo"
db="$tree/app/cs_app/db/evaluation.db"
out="$tree/out"
mkdir -p "$out"
# Names instead of uuids, so that the checker can find a result row's person in the trail.
export is_show_name_instead_of_uuid=true

"$cli" import-records "$demo/病案首页示范数据.xlsx" >/dev/null 2>&1
"$cli" import-staff "$demo/申报人员信息示范数据.xlsx" >/dev/null 2>&1
orgs=$(sqlite3 "$db" "SELECT DISTINCT org_id FROM ods_medical_staff ORDER BY org_id")
checked=0
for org in $orgs; do
  printed=$("$cli" evidence --org "$org" --out "$out/$org.evidence.xlsx" 2>/dev/null) || fail "evidence $org"
  [ "$printed" = "$out/$org.evidence.xlsx" ] || fail "stdout must be the file name only: $printed"
  "$cli" calculate-workbook --org "$org" --out "$out/$org.xlsx" >/dev/null 2>&1 || fail "calculate-workbook $org"
  report=$("$PYTHON" "$QELVORA_SOURCE_DIR/tests/app/evidence_check.py" "$out/$org.xlsx" "$out/$org.evidence.xlsx" \
    "$db" "$org" 表1 表7) || fail "evidence of $org against its sheets: $report"
  # Both sheets must have been checked on rows, not on an empty trail.
  rows=$(awk '$2 > 0 && $3 > 0' <<<"$report" | wc -l)
  checked=$((checked + rows))
done
[ "$checked" -ge 3 ] || fail "too few sheets with rows among the demo hospitals: $checked"

org=$(head -1 <<<"$orgs")
license=$(sqlite3 "$db" "SELECT license FROM dw_medical_staff WHERE org_id = '$org' AND type = 1 ORDER BY id LIMIT 1")
"$cli" evidence --org "$org" --license "$license" --out "$out/one.xlsx" >/dev/null 2>&1 || fail "evidence --license"
"$PYTHON" - "$out/one.xlsx" "$license" <<'PY' || fail "--license must keep that person only"
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
licences = {row[1] for ws in wb.worksheets for row in list(ws.iter_rows(values_only=True))[1:]}
assert licences <= {sys.argv[2]}, licences
PY

set +e
err=$("$cli" evidence --org "$org" --license NOBODY --out "$out/nobody.xlsx" 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 2 ] || fail "an unknown licence must exit 2, got $rc"
grep -q "发生了错误 - 执业证书编码NOBODY" <<<"$err" || fail "the refusal must name the licence: $err"
[ ! -e "$out/nobody.xlsx" ] || fail "a refused evidence wrote a workbook"
