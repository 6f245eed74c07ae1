# Importing the demo workbooks with qelvora-cli into a copy of the staged tree; a rejected workbook
# leaves the tables as they were.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
demo="$tree/app/resources/demo"

[ "$("$cli" import-records "$demo/病案首页示范数据.xlsx" 2>/dev/null)" = "已插入3000条病案首页数据" ] || fail "records import"
[ "$("$cli" import-staff "$demo/申报人员信息示范数据.xlsx" 2>/dev/null)" = "已插入41条人员信息" ] || fail "staff import"
counts=$("$cli" counts 2>/dev/null)
[ "$counts" = $'共3000条\n共41条' ] || fail "counts after import: $counts"

# A workbook with a column outside the contract is rejected whole.
"$PYTHON" - "$tree/bad.xlsx" <<'PY'
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["组织机构代码", "备注"]); ws.append(["H1", "x"]); wb.save(sys.argv[1])
PY
set +e
err=$("$cli" import-records "$tree/bad.xlsx" 2>&1 >/dev/null); rc=$?
set -e
[ $rc -eq 2 ] || fail "rejected import must exit 2, got $rc"
grep -qx "发生了错误 - 上传的Excel中存在不允许的表头列: \['备注'\]。请下载Excel样表，并参照修改后重新上传" <<<"$err" \
  || fail "rejection text: $err"
[ "$("$cli" counts 2>/dev/null)" = $'共3000条\n共41条' ] || fail "a rejected import changed the tables"
echo "import demo: ok"
