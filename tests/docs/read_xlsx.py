# Prints what openpyxl reads from a workbook, as JSON, for the export tests.
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape


def color(fill):
    if fill is None or fill.fill_type is None:
        return None
    return {"type": fill.fill_type, "rgb": fill.fgColor.rgb}


book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for c in row:
        if isinstance(c, openpyxl.cell.cell.MergedCell):
            continue
        b = c.border
        cells[c.coordinate] = {
            # openpyxl leaves inline strings as stored; a spreadsheet reads _xHHHH_ as the character
            "value": unescape(c.value) if isinstance(c.value, str) else c.value,
            "format": c.number_format,
            "fill": color(c.fill),
            "wrap": bool(c.alignment.wrap_text),
            "h": c.alignment.horizontal,
            "v": c.alignment.vertical,
            "borders": [b.left.style, b.right.style, b.top.style, b.bottom.style],
        }
names = {}
defined = book.defined_names
pairs = defined.items() if hasattr(defined, "items") else [(d.name, d) for d in defined.definedName]
for name, dn in pairs:
    names[name] = dn.attr_text
print(json.dumps({
    "sheets": book.sheetnames,
    "max_row": sheet.max_row,
    "max_column": sheet.max_column,
    "merged": [str(r) for r in sheet.merged_cells.ranges],
    "cells": cells,
    "names": names,
    "widths": {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth},
    "heights": {str(r): d.height for r, d in sheet.row_dimensions.items() if d.customHeight},
    "page": {
        "fit": bool(sheet.sheet_properties.pageSetUpPr is not None and sheet.sheet_properties.pageSetUpPr.fitToPage),
        "wide": sheet.page_setup.fitToWidth,
        "tall": sheet.page_setup.fitToHeight,
        "orientation": sheet.page_setup.orientation,
        "paper": sheet.page_setup.paperSize,
        "title_rows": sheet.print_title_rows,
    },
}, ensure_ascii=False))
