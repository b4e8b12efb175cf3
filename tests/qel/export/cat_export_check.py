#!/usr/bin/python3
"""Reads an exported category table back with standard Python readers and prints it as JSON:
{"names": [hex of each category name's UTF-8], "files": [...], "space": [...], "total": [files, space]}

cat_export_check.py csv|json|xlsx FILE
"""
import csv
import json
import sys


def from_rows(rows):
    # rows: [name, files, space] per category, the "Total" row last.
    out = {"names": [], "files": [], "space": [], "total": None}
    for name, files, space in rows:
        if name == "Total":
            out["total"] = [int(files), int(space)]
            continue
        out["names"].append(name.encode("utf-8", "surrogateescape").hex())
        out["files"].append(int(files))
        out["space"].append(int(space))
    return out


def read_csv(path):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        rows = list(csv.reader(f))
    assert rows[0] == ["Category", "Files", "Files %", "Space", "Space (Bytes)", "Space %"], rows[0]
    return from_rows([[r[0], r[1], r[4]] for r in rows[1:]])


def read_json(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    out = from_rows([[c["name"], c["files"], c["space"]] for c in doc["categories"]])
    out["total"] = [doc["total"]["files"], doc["total"]["space"]]
    out["title"] = doc["title"]
    return out


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book["Categories"]
    rows = list(sheet.iter_rows(values_only=True))
    assert rows[3][0] == "Category", rows[3]
    for r in rows[4:]:
        assert isinstance(r[1], (int, float)) and isinstance(r[4], (int, float)), r
    out = from_rows([[r[0], r[1], r[4]] for r in rows[4:]])
    out["title"] = rows[0][0]
    return out


def main():
    kind, path = sys.argv[1], sys.argv[2]
    reader = {"csv": read_csv, "json": read_json, "xlsx": read_xlsx}[kind]
    print(json.dumps(reader(path), sort_keys=True))


if __name__ == "__main__":
    main()
