# Checks the XML parts of a written .xlsx or .docx against the element order and counts
# the Office Open XML schemas require (readers such as openpyxl forgive what an office
# program refuses). Prints JSON: the parts checked and the problems found.
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
problems = []

# Child sequences of the schema types the writer emits (each name at most in this order).
WORKSHEET = ["sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
             "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
             "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
             "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
             "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
             "legacyDrawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"]
STYLESHEET = ["numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
              "tableStyles", "colors", "extLst"]
WORKBOOK = ["fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
            "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews",
            "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects",
            "extLst"]
BORDER = ["start", "left", "end", "right", "top", "bottom", "diagonal", "vertical", "horizontal"]
XF = ["alignment", "protection", "extLst"]
CELL = ["f", "v", "is", "extLst"]
SECT_PR = ["headerReference", "footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc",
           "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg",
           "textDirection", "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"]
TBL_PR = ["tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW",
          "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook"]
TBL_BORDERS = ["top", "start", "left", "bottom", "end", "right", "insideH", "insideV"]
TC_PR = ["cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar",
         "textDirection", "tcFitText", "vAlign", "hideMark"]
P_PR = ["pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
        "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
        "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid",
        "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection",
        "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"]


def local(element):
    return element.tag.split("}")[1]


def in_order(where, element, sequence):
    """Each child is one the schema allows there, and children come in its order."""
    last = -1
    for child in element:
        name = local(child)
        if name not in sequence:
            problems.append(f"{where}: unexpected <{name}>")
            continue
        index = sequence.index(name)
        if index < last:
            problems.append(f"{where}: <{name}> after <{sequence[last]}>")
        last = max(last, index)


def counted(where, element):
    """A count attribute, when present, equals the number of children."""
    if element is not None and element.get("count") is not None and int(element.get("count")) != len(element):
        problems.append(f"{where}: count {element.get('count')} but {len(element)} children")


def column_number(ref):
    letters = "".join(c for c in ref if c.isalpha())
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - ord("A") + 1
    return n


def check_xlsx(z, checked):
    styles = ET.fromstring(z.read("xl/styles.xml"))
    checked.append("xl/styles.xml")
    in_order("styles", styles, STYLESHEET)
    for name in ["numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs"]:
        counted("styles/" + name, styles.find(S + name))
    sizes = {name: len(styles.find(S + name)) if styles.find(S + name) is not None else 0
             for name in ["fonts", "fills", "borders", "cellXfs"]}
    own_formats = {int(f.get("numFmtId")) for f in styles.iter(S + "numFmt")}
    for i, border in enumerate(styles.iter(S + "border")):
        in_order(f"styles/border[{i}]", border, BORDER)
    for i, xf in enumerate(styles.find(S + "cellXfs")):
        in_order(f"styles/cellXfs/xf[{i}]", xf, XF)
        for attr, part in [("fontId", "fonts"), ("fillId", "fills"), ("borderId", "borders")]:
            if int(xf.get(attr, "0")) >= sizes[part]:
                problems.append(f"styles/cellXfs/xf[{i}]: {attr} {xf.get(attr)} of {sizes[part]}")
        fmt = int(xf.get("numFmtId", "0"))
        if fmt >= 164 and fmt not in own_formats:
            problems.append(f"styles/cellXfs/xf[{i}]: unknown numFmtId {fmt}")

    workbook = ET.fromstring(z.read("xl/workbook.xml"))
    checked.append("xl/workbook.xml")
    in_order("workbook", workbook, WORKBOOK)

    for name in sorted(n for n in z.namelist() if n.startswith("xl/worksheets/sheet")):
        sheet = ET.fromstring(z.read(name))
        checked.append(name)
        in_order(name, sheet, WORKSHEET)
        counted(name + "/mergeCells", sheet.find(S + "mergeCells"))
        last_row = 0
        for row in sheet.find(S + "sheetData"):
            r = int(row.get("r"))
            if r <= last_row:
                problems.append(f"{name}: row {r} after row {last_row}")
            last_row = r
            last_column = 0
            for c in row:
                ref = c.get("r")
                if "".join(ch for ch in ref if ch.isdigit()) != str(r):
                    problems.append(f"{name}: cell {ref} in row {r}")
                column = column_number(ref)
                if column <= last_column:
                    problems.append(f"{name}: cell {ref} out of order")
                last_column = column
                in_order(f"{name}/{ref}", c, CELL)
                if int(c.get("s", "0")) >= sizes["cellXfs"]:
                    problems.append(f"{name}/{ref}: style {c.get('s')} of {sizes['cellXfs']}")


def check_docx(z, checked):
    document = ET.fromstring(z.read("word/document.xml"))
    checked.append("word/document.xml")
    body = document.find(W + "body")
    children = [local(c) for c in body]
    if not children or children[-1] != "sectPr" or children.count("sectPr") != 1:
        problems.append(f"body: sectPr must close the body ({children[-3:]})")
    for c in body:
        if local(c) not in ("p", "tbl", "sectPr"):
            problems.append(f"body: unexpected <{local(c)}>")
    if body.find(W + "sectPr") is not None:
        in_order("sectPr", body.find(W + "sectPr"), SECT_PR)
    for p in document.iter(W + "p"):
        for i, child in enumerate(p):
            if local(child) == "pPr" and i != 0:
                problems.append("p: pPr is not first")
        if p.find(W + "pPr") is not None:
            in_order("pPr", p.find(W + "pPr"), P_PR)
    for t, tbl in enumerate(body.iter(W + "tbl")):
        where = f"tbl[{t}]"
        names = [local(c) for c in tbl]
        if names[:2] != ["tblPr", "tblGrid"] or any(n != "tr" for n in names[2:]):
            problems.append(f"{where}: children {names[:4]}")
        in_order(where + "/tblPr", tbl.find(W + "tblPr"), TBL_PR)
        if tbl.find(W + "tblPr").find(W + "tblBorders") is not None:
            in_order(where + "/tblBorders", tbl.find(W + "tblPr").find(W + "tblBorders"), TBL_BORDERS)
        grid = len(tbl.find(W + "tblGrid"))
        for r, tr in enumerate(tbl.findall(W + "tr")):
            span = 0
            for tc in tr.findall(W + "tc"):
                names = [local(c) for c in tc]
                if "tcPr" in names and names.index("tcPr") != 0:
                    problems.append(f"{where}/tr[{r}]: tcPr is not first")
                if "p" not in names or names[-1] not in ("p", "tbl"):
                    problems.append(f"{where}/tr[{r}]: a cell must end with a paragraph ({names})")
                pr = tc.find(W + "tcPr")
                if pr is not None:
                    in_order(f"{where}/tr[{r}]/tcPr", pr, TC_PR)
                    span += int(pr.find(W + "gridSpan").get(W + "val")) if pr.find(W + "gridSpan") is not None else 1
                else:
                    span += 1
            if span != grid:
                problems.append(f"{where}/tr[{r}]: {span} cells for {grid} grid columns")


with zipfile.ZipFile(sys.argv[1]) as z:
    checked = []
    if "[Content_Types].xml" not in z.namelist():
        problems.append("no [Content_Types].xml")
    if "xl/workbook.xml" in z.namelist():
        check_xlsx(z, checked)
    elif "word/document.xml" in z.namelist():
        check_docx(z, checked)
    else:
        problems.append("neither a workbook nor a document")
print(json.dumps({"checked": checked, "problems": problems}, ensure_ascii=False))
