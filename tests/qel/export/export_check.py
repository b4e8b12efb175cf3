#!/usr/bin/python3
"""Reads an exported report back with standard Python readers and prints what it holds as JSON.

export_check.py csv FILE    rows of the CSV file (csv module), every cell as the hex of its bytes
export_check.py json FILE   the parsed document's title, result names (hex of UTF-8) and sizes
export_check.py zip FILE    the names and sizes of the archive's entries
export_check.py xlsx FILE   sheet names and the cells of the "Results" sheet with their kinds
"""
import csv
import datetime
import json
import sys


def read_csv(path):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        rows = list(csv.reader(f))
    return [[cell.encode("utf-8", "surrogateescape").hex() for cell in row] for row in rows]


def read_json(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    return {
        "title": doc["title"],
        "names": [r["name"].encode("utf-8").hex() for r in doc.get("results", [])],
        "sizes": [r.get("size") for r in doc.get("results", [])],
    }


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True)
    out = {"sheets": book.sheetnames, "rows": []}
    if "Results" in book.sheetnames:
        for row in book["Results"].iter_rows(values_only=True):
            cells = []
            for value in row:
                if value is None:
                    cells.append(None)
                elif isinstance(value, datetime.datetime):
                    cells.append({"d": value.isoformat()})
                elif isinstance(value, (int, float)):
                    cells.append({"n": value})
                else:
                    cells.append({"s": value})
            out["rows"].append(cells)
    return out


def read_zip(path):
    import zipfile

    with zipfile.ZipFile(path) as archive:
        return [[info.filename, info.file_size] for info in archive.infolist()]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    result = {"csv": read_csv, "json": read_json, "xlsx": read_xlsx, "zip": read_zip}[kind](path)
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
