# One hospital's filled result workbook with qelvora-cli on the demo workbooks: every demo hospital's
# 表1 and 表2 have rows below untouched headings; an unknown hospital is refused by name.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
demo="$tree/app/resources/demo"
out="$tree/out"
mkdir -p "$out"

"$cli" import-records "$demo/病案首页示范数据.xlsx" >/dev/null 2>&1
"$cli" import-staff "$demo/申报人员信息示范数据.xlsx" >/dev/null 2>&1
orgs=$(sqlite3 "$tree/app/cs_app/db/evaluation.db" "SELECT DISTINCT org_id FROM ods_medical_staff ORDER BY org_id")
[ "$(wc -w <<<"$orgs")" -eq 3 ] || fail "demo hospitals: $orgs"
for org in $orgs; do
  printed=$("$cli" calculate-workbook --org "$org" --out "$out/$org.xlsx" 2>/dev/null) || fail "calculate-workbook $org"
  [ "$printed" = "$out/$org.xlsx" ] || fail "stdout must be the file name only: $printed"
done

"$PYTHON" - "$tree/app/resources/临床工作指标计算结果表样（表1-表C）.xlsx" "$out"/*.xlsx <<'PY' || fail "result workbooks"
import sys, openpyxl
template = openpyxl.load_workbook(sys.argv[1])
for path in sys.argv[2:]:
    wb = openpyxl.load_workbook(path)
    assert wb.sheetnames == template.sheetnames, (path, wb.sheetnames)
    for name in template.sheetnames:
        for r in (1, 2):
            got = [c.value for c in wb[name][r]]
            want = [c.value for c in template[name][r]]
            assert got == want, (path, name, r)
    for name, width in (("表1", 19), ("表2", 16)):
        rows = list(wb[name].iter_rows(min_row=3, values_only=True))
        assert rows, (path, name, "no rows")
        assert all(len(row) >= width and row[0] and row[4] for row in rows), (path, name)
PY

set +e
err=$("$cli" calculate-workbook --org NOPE --out "$out/nope.xlsx" 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 2 ] || fail "an unknown hospital must exit 2, got $rc"
grep -q "发生了错误 - 机构NOPE" <<<"$err" || fail "the refusal must name the hospital: $err"
[ ! -e "$out/nope.xlsx" ] || fail "a refused calculation wrote a workbook"
