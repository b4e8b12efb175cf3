#!/usr/bin/python3
"""Reads a network servers or shares report back with standard readers and prints what it holds, one
line per row, cells separated by TAB (a cell's own TAB or line break shows as a blank).

netenum_check.py json FILE   "title", then each object of the document's list: key=value cells
netenum_check.py csv FILE    the rows of the CSV file (csv module)
netenum_check.py xlsx FILE   "sheet" and the sheet names, then each row: fill colour, bold flag, cells
netenum_check.py html FILE   each table row: its style attribute, then its cells (html.parser)
"""
import csv
import json
import sys
from html.parser import HTMLParser


def read_json(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    lines = [["title", doc["title"]]]
    for key in ("servers", "shares"):
        for row in doc.get(key, []):
            lines.append(["%s=%s" % (name, json.dumps(value)) for name, value in row.items()])
    return lines


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book[book.sheetnames[0]]
    rows, styles = [], []
    for row in sheet.iter_rows():
        rows.append([cell.value for cell in row])
        first = row[0]
        colour = first.fill.fgColor.rgb if first.fill and first.fill.fill_type else None
        styles.append([colour[-6:] if isinstance(colour, str) else None, bool(first.font and first.font.b)])
    lines = [["sheet"] + book.sheetnames]
    for row, style in zip(rows, styles):
        lines.append([str(style[0]), "bold" if style[1] else "plain"] + ["" if v is None else str(v) for v in row])
    return lines


class TableReader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.styles, self.cell = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
            self.styles.append(dict(attrs).get("style", ""))
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_html(path):
    reader = TableReader()
    with open(path, encoding="utf-8") as f:
        reader.feed(f.read())
    return [[style] + row for row, style in zip(reader.rows, reader.styles)]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    result = {"json": read_json, "csv": read_csv, "xlsx": read_xlsx, "html": read_html}[kind](path)
    for line in result:
        cells = [str(cell).replace("\t", " ").replace("\n", " ").replace("\r", " ") for cell in line]
        sys.stdout.write("\t".join(cells) + "\n")


if __name__ == "__main__":
    main()
