"""Prints what a workbook holds, one fact a line: sheets, every non-empty cell with its number
format, and every chart with its anchor. Run by /usr/bin/python3 with Debian's python3-openpyxl."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
props = book.properties
print("PROPS", props.title, "|", props.subject, "|", props.creator, "|", props.category, "|", props.keywords)
for sheet in book.worksheets:
    print("SHEET", sheet.title)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            value = cell.value.isoformat() if hasattr(cell.value, "isoformat") else repr(cell.value)
            print("CELL", cell.coordinate, value, cell.number_format,
                  "B" if cell.border.bottom.style else "-", "H" if cell.font.b else "-")
    for chart in sheet._charts:
        anchor = chart.anchor._from
        print("CHART", anchor.row, anchor.col, len(chart.series))
