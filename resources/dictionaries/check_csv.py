#!/usr/bin/python3
"""Checks the dictionary CSV files before `qelvora-cli build-db` loads them.

Usage: check_csv.py [--structure-only] [DIR]     (DIR defaults to this script's folder)

Structure checks (always): UTF-8 without BOM, RFC 4180 parsing, the exact header of each
table (its columns without id/create_time/update_time), row widths, integer columns,
text lengths, not-null and unique columns, flag values, references to dim_declare_major.

Demo-set checks (skipped with --structure-only, e.g. for an official code list): codes
written as the import normalises them, every listed code present in the national lists,
professional lists inside the major's full list, and list sizes that let a demo data set
fill every result sheet.

Prints one line per problem and exits with 1 if there is any; the demo-set checks run
only once the structure is sound.
"""

import csv
import os
import re
import sys

INT = "int"


def text(n):
    return ("text", n)


# table -> [(column, type, not_null, unique)], in declaration order
TABLES = {
    "dim_declare_major": [
        ("code", text(3), True, True),
        ("value", text(50), False, False),
        ("staff_type_flag", text(1), False, False),
        ("external_disease_id", INT, False, False),
        ("external_surgery_id", INT, False, False),
    ],
    "dim_external_declare_major": [
        ("declare_major_id", INT, True, False),
        ("disease_major_name", text(50), False, False),
        ("surgery_major_name", text(50), False, False),
    ],
    "dim_department": [("code", text(40), True, True), ("value", text(100), False, False)],
    "dim_sex": [("key", INT, True, True), ("value", text(6), False, False)],
    "dim_education": [("key", INT, True, True), ("value", text(6), False, False)],
    "dim_title": [("key", INT, True, True), ("value", text(3), False, False)],
    "dim_staff_type": [("code", INT, True, True), ("type", text(6), False, False)],
    "dim_2_0_disease": [
        ("combined_code", text(255), True, True),
        ("code", text(255), False, False),
        ("extra_code", text(255), False, False),
        ("name", text(255), False, False),
    ],
    "dim_3_0_surgery": [
        ("combined_code", text(255), True, True),
        ("code", text(255), False, False),
        ("extra_code", text(255), False, False),
        ("name", text(255), False, False),
        ("type", text(255), False, False),
        ("input_option", text(255), False, False),
    ],
    "dim_complication": [
        ("combined_code", text(255), True, True),
        ("code", text(255), False, True),
        ("name", text(255), False, False),
        ("status", text(255), False, False),
        ("type", text(255), False, False),
    ],
    "dim_full_disease": [
        ("combined_code", text(255), True, True),
        ("code", text(255), False, False),
        ("extra_code", text(255), False, False),
        ("name", text(255), False, False),
        ("declare_major", text(3), True, False),
    ],
}
_PROFESSIONAL_TAIL = [
    ("section", text(255), False, False),
    ("vice_base", text(255), True, False),
    ("vice_puzzle", text(255), True, False),
    ("archiater_base", text(255), True, False),
    ("archiater_puzzle", text(255), True, False),
    ("declare_major", text(3), True, False),
]
_PROFESSIONAL_HEAD = [
    ("combined_code", text(255), True, False),
    ("code", text(255), False, False),
    ("extra_code", text(255), False, False),
    ("name", text(255), False, False),
]
TABLES["dim_professional_disease"] = (
    _PROFESSIONAL_HEAD + [("system", text(255), False, False)] + _PROFESSIONAL_TAIL)
TABLES["dim_professional_surgery"] = (
    _PROFESSIONAL_HEAD + [("type", text(255), False, False)] + _PROFESSIONAL_TAIL)

# The table is carried but never read, so its file may be left out.
OPTIONAL = {"dim_external_declare_major"}

FLAG_COLUMNS = ("vice_base", "vice_puzzle", "archiater_base", "archiater_puzzle")
FLAG_VALUES = {"1", "NA"}
# Staff codes are checked as integers of -128..127; a key outside can never match.
SMALL_INT_KEYS = {"dim_sex": "key", "dim_education": "key", "dim_title": "key",
                  "dim_staff_type": "code"}

# Demo-set list sizes per doctor major and title level (basic, difficult).
BASIC_RANGE = (20, 40)
DIFFICULT_RANGE = (5, 15)

INTEGER_RE = re.compile(r"-?[0-9]+\Z")


class Checker:
    def __init__(self, folder):
        self.folder = folder
        self.problems = []
        self.rows = {}

    def fail(self, where, message):
        self.problems.append(f"{where}: {message}")

    def load(self, table):
        path = os.path.join(self.folder, table + ".csv")
        if not os.path.exists(path):
            if table not in OPTIONAL:
                self.fail(table + ".csv", "file is missing")
            self.rows[table] = []
            return
        with open(path, "rb") as f:
            raw = f.read()
        if raw.startswith(b"\xef\xbb\xbf"):
            self.fail(table + ".csv", "starts with a byte order mark")
            raw = raw[3:]
        try:
            content = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            self.fail(table + ".csv", f"not UTF-8: {e}")
            self.rows[table] = []
            return
        try:
            records = list(csv.reader(content.splitlines(keepends=True), strict=True))
        except csv.Error as e:
            self.fail(table + ".csv", f"not valid CSV: {e}")
            self.rows[table] = []
            return
        columns = [c[0] for c in TABLES[table]]
        if not records or records[0] != columns:
            self.fail(table + ".csv", f"header {records[0] if records else []} "
                                      f"is not {columns}")
            self.rows[table] = []
            return
        rows = []
        for number, record in enumerate(records[1:], start=2):
            if len(record) != len(columns):
                self.fail(f"{table}.csv:{number}",
                          f"{len(record)} fields, expected {len(columns)}")
                continue
            rows.append((number, dict(zip(columns, record))))
        self.rows[table] = rows
        self.check_columns(table)

    def check_columns(self, table):
        for column, kind, not_null, unique in TABLES[table]:
            seen = {}
            for number, row in self.rows[table]:
                value = row[column]
                where = f"{table}.csv:{number} {column}"
                if value == "":
                    if not_null:
                        self.fail(where, "empty")
                    continue
                if value != value.strip():
                    self.fail(where, f"surrounding blanks in {value!r}")
                if kind == INT:
                    if not INTEGER_RE.match(value):
                        self.fail(where, f"{value!r} is not an integer")
                    elif (SMALL_INT_KEYS.get(table) == column
                          and not -128 <= int(value) <= 127):
                        self.fail(where, f"{value} is outside -128..127")
                elif len(value) > kind[1]:
                    self.fail(where, f"{value!r} is longer than {kind[1]} characters")
                if column in FLAG_COLUMNS and value not in FLAG_VALUES:
                    self.fail(where, f"flag {value!r} is neither '1' nor 'NA'")
                if unique:
                    if value in seen:
                        self.fail(where, f"{value!r} repeats line {seen[value]}")
                    seen.setdefault(value, number)

    def check_references(self):
        majors = {row["code"] for _, row in self.rows["dim_declare_major"]}
        staff_types = {row["code"] for _, row in self.rows["dim_staff_type"]}
        for number, row in self.rows["dim_declare_major"]:
            if row["staff_type_flag"] not in staff_types:
                self.fail(f"dim_declare_major.csv:{number}",
                          f"staff_type_flag {row['staff_type_flag']!r} is no dim_staff_type code")
        external = {row["declare_major_id"] for _, row in self.rows["dim_external_declare_major"]}
        for number, row in self.rows["dim_declare_major"]:
            for column in ("external_disease_id", "external_surgery_id"):
                if row[column] and row[column] not in external:
                    self.fail(f"dim_declare_major.csv:{number} {column}",
                              f"{row[column]} is no declare_major_id of dim_external_declare_major")
        for table in ("dim_full_disease", "dim_professional_disease", "dim_professional_surgery"):
            for number, row in self.rows[table]:
                if row["declare_major"] not in majors:
                    self.fail(f"{table}.csv:{number}",
                              f"declare_major {row['declare_major']!r} is no dim_declare_major code")

    def check_demo_set(self):
        diseases = {row["combined_code"] for _, row in self.rows["dim_2_0_disease"]}
        surgeries = {row["combined_code"] for _, row in self.rows["dim_3_0_surgery"]}

        # The import upper-cases diagnosis codes and lower-cases operation codes before
        # every exact lookup, so a code in any other case could never match.
        for table in ("dim_2_0_disease", "dim_complication", "dim_full_disease",
                      "dim_professional_disease"):
            for number, row in self.rows[table]:
                code = row["combined_code"]
                if code != code.upper():
                    self.fail(f"{table}.csv:{number}", f"diagnosis code {code!r} is not upper case")
        for table in ("dim_3_0_surgery", "dim_professional_surgery"):
            for number, row in self.rows[table]:
                code = row["combined_code"]
                if code != code.lower():
                    self.fail(f"{table}.csv:{number}", f"operation code {code!r} is not lower case")
        for table in TABLES:
            if "extra_code" not in dict((c[0], c) for c in TABLES[table]):
                continue
            for number, row in self.rows[table]:
                if row["combined_code"] != row["code"] + row["extra_code"]:
                    self.fail(f"{table}.csv:{number}",
                              "combined_code is not code followed by extra_code")

        for table, known, label in (("dim_complication", diseases, "dim_2_0_disease"),
                                    ("dim_full_disease", diseases, "dim_2_0_disease"),
                                    ("dim_professional_disease", diseases, "dim_2_0_disease"),
                                    ("dim_professional_surgery", surgeries, "dim_3_0_surgery")):
            for number, row in self.rows[table]:
                if row["combined_code"] not in known:
                    self.fail(f"{table}.csv:{number}",
                              f"{row['combined_code']!r} is not in {label}")

        full = {}
        for _, row in self.rows["dim_full_disease"]:
            full.setdefault(row["declare_major"], set()).add(row["combined_code"])
        for number, row in self.rows["dim_professional_disease"]:
            if row["combined_code"] not in full.get(row["declare_major"], set()):
                self.fail(f"dim_professional_disease.csv:{number}",
                          f"{row['combined_code']!r} is not on the full list of major "
                          f"{row['declare_major']}")

        staff_type = {row["code"]: row["staff_type_flag"]
                      for _, row in self.rows["dim_declare_major"]}
        disease_lists = self.list_sizes("dim_professional_disease")
        surgery_lists = self.list_sizes("dim_professional_surgery")
        for major, flag in staff_type.items():
            if flag == "1":
                if major not in full:
                    self.fail("dim_full_disease.csv", f"doctor major {major} has no full list")
                for (level, kind), size in disease_lists.get(major, self.empty_sizes()).items():
                    low, high = BASIC_RANGE if kind == "base" else DIFFICULT_RANGE
                    if not low <= size <= high:
                        self.fail("dim_professional_disease.csv",
                                  f"major {major} {level} {kind}: {size} codes, "
                                  f"expected {low}..{high}")
                if major in surgery_lists:
                    for (level, kind), size in surgery_lists[major].items():
                        if size == 0:
                            self.fail("dim_professional_surgery.csv",
                                      f"major {major} {level} {kind}: empty list")
            else:
                # Nurses are credited without major lists, so such rows would be dead data.
                for table in ("dim_full_disease", "dim_professional_disease",
                              "dim_professional_surgery"):
                    if any(row["declare_major"] == major for _, row in self.rows[table]):
                        self.fail(f"{table}.csv", f"nurse major {major} has list rows")

        for table in ("dim_professional_disease", "dim_professional_surgery"):
            pairs = {}
            for number, row in self.rows[table]:
                key = (row["declare_major"], row["combined_code"])
                if key in pairs:
                    self.fail(f"{table}.csv:{number}",
                              f"{key[1]!r} repeats line {pairs[key]} for major {key[0]}")
                pairs.setdefault(key, number)

    @staticmethod
    def empty_sizes():
        return {(level, kind): 0 for level in ("vice", "archiater") for kind in ("base", "puzzle")}

    def list_sizes(self, table):
        sizes = {}
        for _, row in self.rows[table]:
            counts = sizes.setdefault(row["declare_major"], self.empty_sizes())
            for level in ("vice", "archiater"):
                base, puzzle = row[level + "_base"], row[level + "_puzzle"]
                # Only these two combinations make a row a member of a list.
                if (base, puzzle) == ("1", "NA"):
                    counts[(level, "base")] += 1
                elif (base, puzzle) == ("NA", "1"):
                    counts[(level, "puzzle")] += 1
        return sizes


def main(argv):
    structure_only = "--structure-only" in argv
    args = [a for a in argv if a != "--structure-only"]
    folder = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    checker = Checker(folder)
    for table in TABLES:
        checker.load(table)
    checker.check_references()
    # A table that failed to load would make every demo check below report noise.
    if not structure_only and not checker.problems:
        checker.check_demo_set()
    for problem in checker.problems:
        print(problem)
    if checker.problems:
        return 1
    total = sum(len(rows) for rows in checker.rows.values())
    print(f"{len(TABLES)} tables, {total} rows: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
