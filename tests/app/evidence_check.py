"""Checks an evidence workbook against the result workbook of the same hospital, independently of the
program: for every row of the named sheets, the distinct records of the trail under the row's person,
key, period and role equal the patient counts the row shows; every record of the trail satisfies the
sheet's attribution (role column, period, department, staff type) as the database holds it; no column
names the patient; rows come in person, key and discharge order.

usage: evidence_check.py RESULT.xlsx EVIDENCE.xlsx DATABASE ORG_ID SHEET...
The result workbook must show names instead of uuids (is_show_name_instead_of_uuid=true).
Prints one line per sheet: the sheet, its result rows checked and its evidence rows.
"""
import json
import re
import sqlite3
import sys
from collections import defaultdict

import openpyxl

result_path, evidence_path, db_path, org_id = sys.argv[1:5]
sheets = sys.argv[5:]
result = openpyxl.load_workbook(result_path, read_only=True)
evidence = openpyxl.load_workbook(evidence_path, read_only=True)
db = sqlite3.connect(db_path)
db.row_factory = sqlite3.Row

PERSON = ["申报人姓名", "执业证书编码", "申报级别"]
RECORD = ["病案号", "住院次数", "入院时间", "出院时间", "出院科别"]
KEYS = {
    "表1": ["疾病类型", "年度", "担任角色"],
    "表2": ["手术类型", "年度", "担任角色"],
    "表3": ["疾病编码", "疾病名称", "担任角色", "年度"],
    "表4": ["疾病编码", "疾病名称", "担任角色", "年度"],
    "表5": ["疾病编码", "疾病名称", "年度", "担任角色"],
    "表6": ["疾病编码", "疾病名称", "年度", "担任角色"],
    "表7": ["手术/操作编码", "手术/操作名称", "主次要手术", "年度", "担任角色"],
    "表8": ["疾病编码", "疾病名称", "年度", "担任角色"],
    "表A": ["手术/操作编码", "手术/操作名称", "担任角色"],
    "表B": ["附加诊断类型", "疾病编码", "疾病名称", "担任角色"],
    "表C": ["担任角色"],
}
FORBIDDEN = ("姓名", "身份证", "证件", "地址", "电话", "联系人")
COMBINED = {"主治医师/住院医师": ("主治医师", "住院医师"), "主任/副主任医师/主治医师": ("主任/副主任医师", "主治医师")}


def evidence_rows(name):
    """The rows of the sheet and of its continuation sheets, as dicts by title."""
    out = []
    for sheet_name in evidence.sheetnames:
        if sheet_name != name and not sheet_name.startswith(name + "-"):
            continue
        rows = list(evidence[sheet_name].iter_rows(values_only=True))
        titles = list(rows[0])
        want = PERSON + KEYS[name] + RECORD + ([] if name == "表C" else ["匹配编码"]) + ["记录id"]
        assert titles == want, (name, titles)
        for title in titles:
            assert title == "申报人姓名" or not any(word in title for word in FORBIDDEN), title
        out += [dict(zip(titles, row)) for row in rows[1:]]
    return out


def year_of(period_text):
    return int(period_text[:4])


def blocks(rows, block_key):
    """Consecutive rows with the same block_key(row): an overall row, then one row per year."""
    out = []
    for row in rows:
        if out and block_key(out[-1][0]) == block_key(row):
            out[-1].append(row)
        else:
            out.append([row])
    return out


def result_rows(name):
    return [row for row in result[name].iter_rows(min_row=3, values_only=True) if row[0] is not None]


class Trail:
    def __init__(self, rows):
        self.rows = rows

    def count(self, **match):
        ids = set()
        for row in self.rows:
            ok = True
            for key, want in match.items():
                if key == "年度" and want is None:
                    continue
                if key == "担任角色" and isinstance(want, tuple):
                    ok = ok and row[key] in want
                else:
                    ok = ok and row[key] == want
            if ok:
                ids.add(row["记录id"])
        return len(ids)


def number(cell):
    return 0 if cell in ("-", None) else int(cell)


def check_year_blocks(name, trail, rows, period, key_of, groups):
    """The rows' cells before the period column key a block; groups(level) gives (column index, role or
    roles) of the counts; key_of(row) the trail's key."""
    checked = 0
    for block in blocks(rows, lambda r: r[:period]):
        for k, row in enumerate(block):
            year = None if k == 0 else year_of(row[period])
            level = row[3]
            for column, roles in groups(level):
                if roles is None:
                    assert row[column] == "-", (name, row)
                    continue
                got = trail.count(申报人姓名=row[1], 申报级别=level, 年度=year, 担任角色=roles, **key_of(row))
                assert number(row[column]) == got, (name, row, column, got)
            checked += 1
    return checked


def sheet1_groups(level):
    roles = ("主任/副主任医师", "主治医师") if level == "正高" else ("主治医师", "住院医师")
    return [(7, "主任/副主任医师" if level == "正高" else None), (10, "主治医师"),
            (13, "住院医师" if level == "副高" else None), (16, roles)]


def check_sheet(name):
    trail = Trail(evidence_rows(name))
    rows = result_rows(name)
    if name in ("表1", "表2"):
        kind = "疾病" if name == "表1" else "手术"
        people = [r for r in rows if r[4].endswith(kind + "诊疗人数")]
        def key_of(r):
            return {("疾病类型" if name == "表1" else "手术类型"): r[4][:2] + kind}
        groups = sheet1_groups if name == "表1" else (lambda level: [(7, "主刀"), (10, "Ⅰ助"), (13, ("主刀", "Ⅰ助"))])
        checked = check_year_blocks(name, trail, people, 5, key_of, groups)
    elif name in ("表3", "表4"):
        def key_of(r):
            return {"疾病编码": r[7]}
        checked = 0
        for block in blocks(rows, lambda r: r[:5] + (r[7],)):
            for k, row in enumerate(block):
                year = None if k == 0 else year_of(row[5])
                roles = COMBINED.get(row[4], row[4])
                got = trail.count(申报人姓名=row[1], 申报级别=row[3], 年度=year, 担任角色=roles, 疾病编码=row[7])
                assert number(row[9]) == got, (name, row, got)
                checked += 1
    elif name in ("表5", "表6"):
        def groups(level):
            both = ("主任/副主任医师", "主治医师") if level == "正高" else ("主治医师", "住院医师")
            return [(8, "主任/副主任医师" if level == "正高" else None), (9, "主治医师"),
                    (10, "住院医师" if level == "副高" else None), (11, both)]
        checked = check_year_blocks(name, trail, rows, 6, lambda r: {"疾病编码": r[4]}, groups)
    elif name == "表7":
        checked = check_year_blocks(name, trail, rows, 7, lambda r: {"手术/操作编码": r[4], "主次要手术": r[6]},
                                    lambda level: [(9, "主刀"), (10, "Ⅰ助"), (11, ("主刀", "Ⅰ助"))])
    elif name == "表8":
        checked = check_year_blocks(name, trail, rows, 6, lambda r: {"疾病编码": r[4]},
                                    lambda level: [(8, "质控护师"), (9, "责任护士")])
    elif name in ("表A", "表B"):
        checked = 0
        for row in rows:
            if name == "表A":
                key, role, count = {"手术/操作编码": row[4]}, row[6], row[7]
            else:
                key, role, count = {"附加诊断类型": row[4], "疾病编码": row[6]}, row[5], row[8]
            roles = tuple({r["担任角色"] for r in trail.rows}) if role == "本人合计" else role
            got = trail.count(申报人姓名=row[1], 申报级别=row[3], 担任角色=roles, **key)
            assert number(count) == got, (name, row, got)
            checked += 1
    else:  # 表C shows subsets of the patients: each count is at most the trail's records of the row
        checked = 0
        for row in rows:
            roles = tuple({r["担任角色"] for r in trail.rows}) if row[4] == "本人合计" else row[4]
            got = trail.count(申报人姓名=row[1], 申报级别=row[3], 担任角色=roles)
            assert got > 0, (name, row)
            for column in (5, 6, 7, 9, 11):
                assert number(row[column]) <= got, (name, row, column, got)
            checked += 1
    if not rows:
        assert not trail.rows, (name, "evidence without result rows")
    check_attribution(name, trail.rows)
    check_order(name, trail.rows)
    print(name, checked, len(trail.rows))


ROLE_COLUMNS = {"主任/副主任医师": ["B23"], "主治医师": ["B24"], "住院医师": ["B25"], "责任护士": ["B26"],
                "质控护师": ["B32"]}


def numbered(record, first, combined):
    """index → value of a repeated group: the combined column's JSON and the first column as index 1."""
    out = {}
    if record[combined]:
        for key, value in json.loads(record[combined]).items():
            out[int(re.search(r"x(\d+)", key, re.I).group(1))] = value
    out[1] = record[first]
    return out


def operations(record, role):
    """(order, code, name of the person in the role) of every operation of the record."""
    column = {"主刀": ("C18x01", "C39x01", "C39x02_40"), "Ⅰ助": ("C19x01", "C40x01", "C40x02_40")}[role]
    out = [("主要", record["C14x01C"], record[column[0]])]
    codes = numbered(record, "C35x01C", "C35x02C_40C")
    names = numbered(record, column[1], column[2])
    out += [("次要", codes.get(i), names.get(i)) for i in codes]
    return out


def check_attribution(name, rows):
    staff = defaultdict(list)
    for s in db.execute("SELECT * FROM dw_medical_staff"):
        staff[s["license"]].append(s)
    for row in rows:
        record = db.execute("SELECT * FROM dw_diagnostic_record WHERE id = ?", (row["记录id"],)).fetchone()
        assert record["A48"] == row["病案号"] and record["A49"] == row["住院次数"], (name, row)
        assert record["B15"][:19] == row["出院时间"] and record["B16C"] == row["出院科别"], (name, row)
        assert row["入院时间"] is None or record["B12"][:19] == row["入院时间"], (name, row)
        role = row["担任角色"]
        if role in ROLE_COLUMNS:
            assert any(record[c] == row["申报人姓名"] for c in ROLE_COLUMNS[role]), (name, role, row)
        else:
            ops = operations(record, role)
            code = row.get("手术/操作编码")
            order = row.get("主次要手术")
            assert any(p == row["申报人姓名"] and (code is None or c == code) and (order is None or o == order)
                       for o, c, p in ops), (name, row, ops)
            if name == "表2":
                matched = row["匹配编码"].split("、")
                assert all(any(c == m and p == row["申报人姓名"] for _, c, p in ops) for m in matched), (name, row)
        if name == "表1":
            assert row["匹配编码"] == record["C03C"], (name, row)
        elif "疾病编码" in row and name != "表B":
            assert row["疾病编码"] == record["C03C"] == row["匹配编码"], (name, row)
        if "年度" in row:
            assert int(record["B15"][:4]) == row["年度"], (name, row)
        # A staff row of the licence under the record's hospital, name and department, discharged within its
        # period, of the sheet's staff type (表A to 表C test none).
        want_type = {"表8": 2}.get(name, None if name in ("表A", "表B", "表C") else 1)
        assert any(s["org_id"] == record["A01"] and s["name"] == row["申报人姓名"] and s["dep"] == record["B16C"]
                   and s["order_time"] <= record["B15"] <= s["deadline"] and (want_type is None or s["type"] == want_type)
                   for s in staff[row["执业证书编码"]]), (name, row)


def check_order(name, rows):
    seen, last = [], None
    for row in rows:
        person = (row["申报人姓名"], row["执业证书编码"])
        if not seen or seen[-1] != person:
            assert person not in seen, (name, "a person's rows are not together", person)
            seen.append(person)
        key = tuple(row[k] for k in PERSON + KEYS[name])
        if last and last[0] == key:
            assert last[1] <= row["出院时间"], (name, "discharge order", row)
        last = (key, row["出院时间"])
    names = [person[0] for person in seen]
    assert names == sorted(names), (name, "persons by name", names)


for sheet_name in sheets:
    check_sheet(sheet_name)
