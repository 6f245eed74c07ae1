# The data check with qelvora-cli on a copy of the staged tree: refusal on empty tables, the demo
# workbooks, and a staff list with a red error.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
demo="$tree/app/resources/demo"
reports="$tree/reports"
mkdir -p "$reports"

set +e
out=$("$cli" check --report-dir "$reports" 2>/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "empty tables must exit 1, got $rc"
[ "$out" = "病案表 或者 人员表为空，不可以进行数据检测。病案表行数 0，人员表行数 0。" ] || fail "refusal: $out"
[ -z "$(ls -A "$reports")" ] || fail "a refused check wrote reports"

"$cli" import-records "$demo/病案首页示范数据.xlsx" >/dev/null 2>&1
"$cli" import-staff "$demo/申报人员信息示范数据.xlsx" >/dev/null 2>&1
set +e
out=$("$cli" check --report-dir "$reports" 2>/dev/null); rc=$?
set -e
# The demo workbooks carry a few yellow findings and no red error.
[ $rc -eq 0 ] || fail "the demo workbooks must pass the check, got $rc: $out"
head -1 <<<"$out" | grep -qx '数据检测通过' || fail "check text: $out"
grep -qx '检测警告:' <<<"$out" || fail "warnings heading: $out"

# Both reports under the default names, readable by openpyxl, findings with the six titled columns.
"$PYTHON" - "$reports" <<'PY' || fail "report workbooks"
import glob, os, sys, openpyxl
folder = sys.argv[1]
for prefix in ("病案首页信息 - 字段问题导出_", "申报人员信息 - 字段问题导出_"):
    files = glob.glob(os.path.join(folder, prefix + "[0-9]*.xlsx"))
    assert len(files) == 1, (prefix, os.listdir(folder))
    assert len(os.path.basename(files[0])) == len(prefix) + 14 + 5
    wb = openpyxl.load_workbook(files[0])
    ws = wb.worksheets[0]
    if ws.title != "Sheet":
        assert [c.value for c in ws[1]] == ["Excel文件名", "问题行数", "问题字段", "原始值", "问题描述", "问题颜色类型"]
PY

# A staff row with a malformed birthday is a red error; the check text numbers it.
"$PYTHON" - "$tree/staff.xlsx" <<'PY'
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["组织机构代码", "医疗机构名称", "申报人姓名", "人员类别", "性别", "出生日期", "所管病人出院科别",
           "执业证书编码", "申报专业", "拟申报级别", "现专业技术职务聘任时间", "提取工作量数据截止时间"])
ws.append(["H9", "九院", "某人", "1", "1", "1980-01-01", "0301", "X1", "101", "1", "2010-01-01 00:00:00",
           "2023-12-31 00:00:00"])
wb.save(sys.argv[1])
PY
"$cli" import-staff "$tree/staff.xlsx" >/dev/null 2>&1 || fail "staff import"
rm -f "$reports"/*.xlsx
set +e
out=$("$cli" check --report-dir "$reports" 2>/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "red errors must exit 1, got $rc"
head -1 <<<"$out" | grep -qx '数据检测不通过' || fail "verdict: $out"
grep -qF '《申报人员信息自然表》中，字段格式存在错误，共有1个字段' <<<"$out" || fail "staff error text: $out"
"$PYTHON" - "$reports" <<'PY' || fail "staff report row"
import glob, os, sys, openpyxl
f = glob.glob(os.path.join(sys.argv[1], "申报人员信息 - 字段问题导出_*.xlsx"))[0]
rows = list(openpyxl.load_workbook(f).worksheets[0].iter_rows(values_only=True))
assert any(r[2] == "出生日期" and r[3] == "1980-01-01" and r[5] == "红色错误" for r in rows[1:]), rows
PY
# A report folder that does not exist is refused before the check runs.
set +e
err=$("$cli" check --report-dir "$tree/missing" 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 2 ] || fail "a missing report folder must exit 2, got $rc"
grep -qx "发生了错误 - 报告文件夹不存在: $tree/missing" <<<"$err" || fail "missing folder text: $err"
echo "check demo: ok"
