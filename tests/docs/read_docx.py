# Prints what python-docx reads from a document, as JSON, for the export tests.
import json
import sys

import docx
from docx.oxml.ns import qn

document = docx.Document(sys.argv[1])
section = document.sections[0]
tables = []
for table in document.tables:
    borders = {}
    tbl_borders = table._tbl.tblPr.find(qn("w:tblBorders"))
    if tbl_borders is not None:
        for b in tbl_borders:
            borders[b.tag.split("}")[1]] = b.get(qn("w:val"))
    layout = table._tbl.tblPr.find(qn("w:tblLayout"))
    rows = []
    row_flags = []
    for row in table.rows:
        tr_pr = row._tr.trPr
        row_flags.append([local for local in ("cantSplit", "tblHeader")
                          if tr_pr is not None and tr_pr.find(qn("w:" + local)) is not None])
        out = []
        for cell in row.cells:
            tc_pr = cell._tc.tcPr
            shd = tc_pr.find(qn("w:shd")) if tc_pr is not None else None
            v_align = tc_pr.find(qn("w:vAlign")) if tc_pr is not None else None
            out.append({
                "text": cell.text,
                "paragraphs": [p.text for p in cell.paragraphs],
                "fill": shd.get(qn("w:fill")) if shd is not None else None,
                "valign": v_align.get(qn("w:val")) if v_align is not None else None,
                "centred": [p.alignment is not None and int(p.alignment) == 1 for p in cell.paragraphs],
            })
        rows.append(out)
    tables.append({
        "borders": borders,
        "layout": layout.get(qn("w:type")) if layout is not None else None,
        "grid": [int(c.get(qn("w:w"))) for c in table._tbl.tblGrid.findall(qn("w:gridCol"))],
        "rows": rows,
        "row_flags": row_flags,
    })
body = [child.tag.split("}")[1] for child in document.element.body]
# the font and size every run takes unless it names its own
default_font = None
default_size = None
# a document without a styles part gets python-docx's own: only the written part counts
has_styles = any(rel.reltype.endswith("/styles") for rel in document.part.rels.values())
defaults = document.styles.element.find(qn("w:docDefaults")) if has_styles else None
if defaults is not None:
    fonts = defaults.find(".//" + qn("w:rFonts"))
    size = defaults.find(".//" + qn("w:sz"))
    default_font = fonts.get(qn("w:hAnsi")) if fonts is not None else None
    default_size = int(size.get(qn("w:val"))) if size is not None else None
print(json.dumps({
    "orientation": int(section.orientation),
    "width": int(section.page_width),
    "height": int(section.page_height),
    "paragraphs": [p.text for p in document.paragraphs],
    "body": body,
    "tables": tables,
    "font": default_font,
    "font_size": default_size,
}, ensure_ascii=False))
