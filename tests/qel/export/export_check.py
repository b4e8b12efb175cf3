#!/usr/bin/python3
"""Reads an exported report back with standard Python readers and prints what it holds as JSON.

export_check.py csv FILE    rows of the CSV file (csv module), every cell as the hex of its bytes
export_check.py json FILE   the parsed document's title, result names (hex of UTF-8) and sizes
export_check.py zip FILE    the names and sizes of the archive's entries
export_check.py xlsx FILE   sheet names and the cells of the "Results" sheet with their kinds
export_check.py texts FILE  every text a reader finds in an HTML, XML, JSON or XLSX file (data, attribute
                            values, strings, cells), one a line as the hex of its UTF-8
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


def html_texts(path):
    import html.parser

    texts = []

    class Reader(html.parser.HTMLParser):
        def handle_starttag(self, tag, attrs):
            texts.extend(value for _, value in attrs if value)

        def handle_data(self, data):
            texts.append(data)

    with open(path, encoding="utf-8") as f:
        Reader(convert_charrefs=True).feed(f.read())
    return texts


def xml_texts(path):
    import xml.etree.ElementTree as ElementTree

    texts = []
    for element in ElementTree.parse(path).iter():
        texts.extend(element.attrib.values())
        texts.extend(t for t in (element.text, element.tail) if t)
    return texts


def json_texts(path):
    texts = []

    def walk(value):
        if isinstance(value, str):
            texts.append(value)
        elif isinstance(value, dict):
            texts.extend(value.keys())
            for item in value.values():
                walk(item)
        elif isinstance(value, list):
            for item in value:
                walk(item)

    with open(path, encoding="utf-8") as f:
        walk(json.load(f))
    return texts


def xlsx_texts(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True)
    texts = [book.properties.title or ""]
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            texts.extend(value for value in row if isinstance(value, str))
    return texts


def read_texts(path):
    readers = {"html": html_texts, "xml": xml_texts, "json": json_texts, "xlsx": xlsx_texts}
    texts = readers[path.rsplit(".", 1)[-1]](path)
    # Printed as lines, not JSON: the caller compares whole lines.
    sys.stdout.write("".join(t.strip().encode("utf-8").hex() + "\n" for t in texts if t.strip()))
    sys.exit(0)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "texts":
        read_texts(path)
    result = {"csv": read_csv, "json": read_json, "xlsx": read_xlsx, "zip": read_zip}[kind](path)
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
