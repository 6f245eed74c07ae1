# The whole batch run with qelvora-cli on the demo workbooks: `run` imports, checks, calculates and writes
# the outer zip, and every file in it opens with an independent tool (7-Zip with the passwords derived here
# for the encrypted inner zips, openpyxl for the workbooks). A second `run` is refused by its counts and
# changes nothing; `--replace` starts again from the workbooks; a missing workbook leaves the tables as
# they were; `calculate` writes the zip under the name the window proposes.
source "$(dirname "$0")/lib.bash"
tree=$(fresh_tree)
cli="$tree/bin/qelvora-cli"
demo="$tree/app/resources/demo"
out="$tree/out"
mkdir -p "$out"
records="$demo/病案首页示范数据.xlsx"
staff="$demo/申报人员信息示范数据.xlsx"
db="$tree/app/cs_app/db/evaluation.db"
# The zip password material of this tree, so that the test derives the passwords on its own.
mkdir -p "$tree/app/core"
cat >>"$tree/app/core/.env" <<'ENV'
backend_years_flag=2031
zip_password_salt_version_a=e2e-salt-a
zip_password_version_b=e2e-password-b
zip_password_salt_version_d=e2e-salt-d
ENV
counts() { sqlite3 "$db" "SELECT (SELECT count(*) FROM ods_diagnostic_record), (SELECT count(*) FROM ods_medical_staff)"; }

printed=$("$cli" run --records "$records" --staff "$staff" --out "$out/result.zip" 2>"$out/run.err") \
  || { cat "$out/run.err" >&2; fail "run on the demo workbooks"; }
grep -q "^已插入3000条病案首页数据$" <<<"$printed" || fail "import line: $printed"
grep -q "^已插入41条人员信息$" <<<"$printed" || fail "staff import line: $printed"
[ "$(grep -c " 表1-表C: 完成申报人员: " <<<"$printed")" -eq 3 ] || fail "three result-2 lines: $printed"
[ "$(grep -c " 表1-表8: 完成申报人员: " <<<"$printed")" -eq 3 ] || fail "three result-1 lines: $printed"
for stage in import check calculation "record export" packing run; do
  grep -q "stage $stage: [0-9.]* s, peak memory" "$out/run.err" || fail "no figures of stage $stage in the log"
done
before=$(counts)

"$PYTHON" - "$out/result.zip" "$tree/work" <<'PY' || fail "the outer zip's files"
import hashlib, os, subprocess, sys, zipfile
import openpyxl
outer_path, work = sys.argv[1], sys.argv[2]
# a and d: the first 10 hexadecimal digits of MD5(salt + year); b as it stands.
derived = lambda salt: hashlib.md5((salt + "2031").encode()).hexdigest()[:10]
password_a, password_b, password_d = derived("e2e-salt-a"), "e2e-password-b", derived("e2e-salt-d")

def seven_zip(*args):
    return subprocess.run(["7z", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True)

def extract(archive, password, into):
    refused = seven_zip("t", "-pwrong-password", archive)
    assert refused.returncode != 0, ("a wrong password opened", archive)
    done = seven_zip("x", "-y", "-p" + password, "-o" + into, archive)
    assert done.returncode == 0, (archive, done.stdout, done.stderr)

with zipfile.ZipFile(outer_path) as outer:
    names = outer.namelist()
    assert all(info.flag_bits & 1 == 0 for info in outer.infolist()), "the outer zip is not encrypted"
    outer.extractall(work)
hospital_zips = [n for n in names if n.endswith(".zip") and n != "计算文件.zip"]
assert len(hospital_zips) == 3, names
assert names[3:] == ["检测警告摘要.txt", "计算指标摘要.txt", "计算文件.zip"], names
summary = open(os.path.join(work, "检测警告摘要.txt"), encoding="utf-8").read()
assert summary.startswith("数据检测通过"), summary
calc = open(os.path.join(work, "计算指标摘要.txt"), encoding="utf-8").read()
assert calc.count("表1-表C: 完成申报人员") == 3 and not calc.endswith("\n"), calc

workbooks = 0
for name in hospital_zips:
    folder = os.path.join(work, name[:-4])
    with zipfile.ZipFile(os.path.join(work, name)) as hospital:
        inner = hospital.namelist()
        hospital.extractall(folder)
    prefix = name.split("_计算结果包含未检索出人员_")[0].replace("【该医院被完全合并-内无结果】", "")
    assert inner == [prefix + "_计算结果1.zip", prefix + "_计算结果2.zip",
                     prefix + "_人员表_表1-表8.xlsx", prefix + "_人员表_表1-表C.xlsx"], inner
    extract(os.path.join(folder, inner[0]), password_a, os.path.join(folder, "1"))
    extract(os.path.join(folder, inner[1]), password_b, os.path.join(folder, "2"))
    for root, _, files in os.walk(folder):
        for f in files:
            if f.endswith(".xlsx"):
                wb = openpyxl.load_workbook(os.path.join(root, f))
                assert wb.sheetnames, f
                workbooks += 1
    result_1 = openpyxl.load_workbook(os.path.join(folder, "1", prefix + "_计算结果1", prefix + "_计算结果_表1-表8.xlsx"))
    assert result_1.sheetnames == ["表%d" % i for i in range(1, 9)], result_1.sheetnames
    result_2 = openpyxl.load_workbook(os.path.join(folder, "2", prefix + "_计算结果2", prefix + "_计算结果_表A-表C.xlsx"))
    assert result_2.sheetnames == ["表A", "表B", "表C"], result_2.sheetnames
# Per hospital: two staff lists at the top, and in each inner zip the result, its statistics and its staff list.
assert workbooks == 3 * 8, workbooks

extract(os.path.join(work, "计算文件.zip"), password_d, os.path.join(work, "export"))
csvs = sorted(os.listdir(os.path.join(work, "export")))
assert csvs == ["JBXX1_0_100000.csv", "SSXX1_0_100000.csv", "ZDXX1_0_100000.csv"], csvs
basic = open(os.path.join(work, "export", "JBXX1_0_100000.csv"), "rb").read().decode("utf-8")
assert basic.count("\r\n") == 3001, basic.count("\r\n")
PY

set +e
again=$("$cli" run --records "$records" --staff "$staff" --out "$out/again.zip" 2>/dev/null); rc=$?
set -e
[ $rc -eq 1 ] || fail "a second run must be refused with exit 1, got $rc"
grep -q "病案首页数据3000条、人员信息41条" <<<"$again" || fail "the refusal must name the counts: $again"
[ ! -e "$out/again.zip" ] || fail "a refused run wrote a zip"
[ "$(counts)" = "$before" ] || fail "a refused run changed the tables"

set +e
"$cli" run --replace --records "$records" "$demo/没有这个文件.xlsx" --staff "$staff" --out "$out/missing.zip" \
  >/dev/null 2>&1; rc=$?
set -e
[ $rc -eq 2 ] || fail "a missing workbook must fail with exit 2, got $rc"
[ "$(counts)" = "$before" ] || fail "a failed run must leave the tables as they were"

"$cli" run --replace --records "$records" --staff "$staff" --out "$out/replaced.zip" >/dev/null 2>&1 \
  || fail "run --replace"
[ "$(counts)" = "$before" ] || fail "--replace must delete before importing: $(counts)"

(cd "$out" && "$cli" calculate >/dev/null 2>&1) || fail "calculate"
ls "$out"/*_所有3家医院计算结果_[0-9]*.zip >/dev/null 2>&1 || fail "calculate must save under the proposed name: $(ls "$out")"
