#pragma once
// The office applications the table export drives, as a small stand-in: the automation
// calls record into a model, and making an application visible writes the model as an
// Office Open XML file (.xlsx, .docx) into Files/Export/ and hands it to the desktop's
// program for the type. Only the calls the export makes are modelled.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/sysutils.h"

// --- the desktop around the documents ---

inline const QString kvsMimeXlsx = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
inline const QString kvsMimeDocx =
    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");

// Opens a written document; called on the main thread. Default: the desktop's program.
using TkvOfficeOpener = std::function<void(const QString& fileName)>;
// True when the desktop has a program for the MIME type. Default: xdg-mime's answer.
using TkvOfficeProbe = std::function<bool(const QString& mimeType)>;
// An empty function restores the default; each returns the one it replaces.
TkvOfficeOpener SetKvOfficeOpener(TkvOfficeOpener opener);
TkvOfficeProbe SetKvOfficeProbe(TkvOfficeProbe probe);
void KvOpenOfficeFile(const QString& fileName);
bool KvOfficeProgramInstalled(const QString& mimeType);
// Where documents are written (ends with "/"): the application's Files/Export/ unless set
// (an empty folder goes back to it). Returns the one it replaces.
QString SetKvOfficeExportFolder(const QString& folder);
QString KvOfficeExportFolder();
// A new file name in the export folder: the title (characters a file name cannot hold
// replaced) and a time stamp, never one that exists.
QString KvOfficeExportFileName(const QString& title, const QString& suffix);

// The desktop's type of a written document by its suffix (.xlsx, .docx); empty for another.
QString KvOfficeMimeType(const QString& fileName);

// A failure the user is told of: a document that cannot be written, or a table a sheet
// cannot hold. Any other automation error is dropped by the export.
class EkvOfficeExportError : public Exception {
public:
  using Exception::Exception;
};

// What happens when an application becomes visible with its document written: the file
// is handed to this callback; without one it is opened on the main thread.
using TkvOfficeShowHandler = std::function<void(const QString& fileName)>;

// --- Excel ---

inline constexpr int kvExcelMaxRows = 1048576;
inline constexpr int kvExcelMaxColumns = 16384;
inline constexpr int kvExcelMaxText = 32767;
// The automation constants the export uses.
inline constexpr int kvxlCenter = -4108;
inline constexpr int kvxlContinuous = 1;
inline constexpr int kvxlPortrait = 1;
inline constexpr int kvxlLandscape = 2;
// A column without a width of its own, in characters (Calibri 11).
inline constexpr double kvExcelStandardWidth = 8.43;
// The widest column AutoFit makes, in characters: a long text wraps in it instead of
// stretching the sheet over many printed pages.
inline constexpr double kvExcelMaxFitWidth = 50;

class TkvExcelSheet;

// Rows and columns from 1, bounds included.
struct TkvExcelRect {
  int Top = 1, Left = 1, Bottom = 1, Right = 1;
};

class TkvExcelRange {
public:
  TkvExcelRange(TkvExcelSheet* sheet, const TkvExcelRect& rect) : FSheet(sheet), FRect(rect) {}
  const TkvExcelRect& Rect() const { return FRect; }

  // Value := text (the top-left cell).
  void SetValue(const QString& text);
  // Value := two-dimensional array, filled from the top-left cell; the array is taken.
  void SetValues(std::vector<std::vector<QString>>&& values);
  // Name := name (of the top-left cell).
  void SetName(const QString& name);
  void SetNumberFormat(const QString& format);
  void Merge();
  // Interior.Color, as automation gives it (blue in the high byte).
  void SetInteriorColor(int color);
  void SetWrapText(bool value);
  void SetHorizontalAlignment(int value);
  void SetVerticalAlignment(int value);
  // Borders.LineStyle
  void SetBordersLineStyle(int value);
  // EntireColumn.AutoFit
  void AutoFitEntireColumn();

private:
  TkvExcelSheet* FSheet;
  TkvExcelRect FRect;
};

class TkvExcelSheet {
public:
  // One recorded format over a rectangle; later ones win.
  struct TFormat {
    enum TKind { NumberFormat, Fill, Wrap, HAlign, VAlign, Border } Kind;
    TkvExcelRect Rect;
    int Value = 0;
    QString Text;
  };

  QString Name = QStringLiteral("Лист1");

  // Cells(row, column); raises Exception outside the sheet's bounds.
  TkvExcelRange Cells(int row, int column);
  // Range("A:B") or Range("A") over defined names; raises Exception for an unknown name.
  TkvExcelRange Range(const QString& reference);

  // --- the model ---
  // Texts by row and column (from 0); rows may be shorter than others.
  std::vector<std::vector<QString>> Values;
  std::vector<std::pair<QString, TkvExcelRect>> Names;
  std::vector<TkvExcelRect> Merges;
  std::vector<TFormat> Formats;
  // Widths in characters by column (from 1).
  std::map<int, double> ColumnWidths;
  // PageSetup: FitToPagesWide/Tall 0 leave that direction unfitted.
  struct TPageSetup {
    int Orientation = kvxlPortrait;
    int FitToPagesWide = 0, FitToPagesTall = 0;
    // PrintTitleRows: rows first .. last printed again at the top of every page; 0 none.
    int TitleRowsFirst = 0, TitleRowsLast = 0;
  } PageSetup;

  // Columns(column).ColumnWidth
  double ColumnWidth(int column) const;
  // The last column a cell's text reaches on one line, counting the widths from its own
  // column (the cell's own when the text fits it).
  int TextEndColumn(int row, int column) const;

  void SetText(int row, int column, const QString& text);
  void AddFormat(TFormat format) { Formats.push_back(std::move(format)); }
  void AutoFit(int left, int right);
  static void CheckCell(int row, int column);
};

class TkvExcelWorkbook {
public:
  TkvExcelWorkbook();
  // Worksheets.Item(i), from 1.
  TkvExcelSheet* Worksheet(int index);
  const std::vector<std::unique_ptr<TkvExcelSheet>>& Sheets() const { return FSheets; }
  // Writes the workbook as .xlsx; raises EkvOfficeExportError when the file cannot be written.
  void SaveAs(const QString& fileName) const;

private:
  std::vector<std::unique_ptr<TkvExcelSheet>> FSheets;
};

class TkvExcelApplication {
public:
  // new "Excel.Application": the program writes the file itself, so it needs no office program.
  static std::unique_ptr<TkvExcelApplication> Create();
  // Workbooks.Add
  TkvExcelWorkbook* AddWorkbook();
  // Visible := true writes the last workbook under a name made of DocumentTitle and shows it.
  void SetVisible(bool value);

  QString DocumentTitle;
  TkvOfficeShowHandler OnShow;

private:
  std::vector<std::unique_ptr<TkvExcelWorkbook>> FBooks;
};

// Excel's text for a cell: cut to kvExcelMaxText, characters XML cannot carry as _xHHHH_
// and the "_" of a literal "_x" as _x005F_.
QString KvExcelCellText(const QString& text);

// --- Word ---

inline constexpr int kvwdOrientLandscape = 1;
inline constexpr int kvwdLineStyleSingle = 1;
inline constexpr int kvwdCellAlignVerticalCenter = 1;
inline constexpr int kvwdAlignParagraphCenter = 1;

// The font a written document names in its styles (12 pt): its columns are measured in it.
inline constexpr const char* kvWordFontName = "Times New Roman";
inline constexpr int kvWordFontHalfPoints = 24;
// The width of a text on one line in that font, in twentieths of a point.
double KvWordTextTwips(const QString& text);

class TkvWordTable {
public:
  struct TCell {
    QString Text;
    int Shading = -1;  // automation colour, -1 none
    int VerticalAlignment = 0;
    int Alignment = 0;
  };

  TkvWordTable(int rows, int columns);
  int RowCount() const { return FRows; }
  int ColumnCount() const { return FColumns; }
  // Cell(row, column), from 1; raises Exception outside the table.
  TCell& Cell(int row, int column);
  const TCell& Cell(int row, int column) const;
  // Borders.Item(k).LineStyle, k from -6 to -1.
  void SetBorderLineStyle(int item, int style);
  int BorderLineStyle(int item) const;
  // Columns.AutoFit
  void AutoFitColumns() { FAutoFit = true; }
  bool AutoFit() const { return FAutoFit; }
  // Rows(1 .. count).HeadingFormat: printed again at the top of every page.
  void SetHeadingRows(int count) { FHeadingRows = std::max(count, 0); }
  int HeadingRows() const { return FHeadingRows; }

private:
  int FRows, FColumns;
  std::vector<TCell> FCells;
  int FBorders[6] = {0, 0, 0, 0, 0, 0};
  bool FAutoFit = false;
  int FHeadingRows = 0;
};

class TkvWordDocument {
public:
  // PageSetup.Orientation
  int Orientation = 0;
  // The document's text outside tables (paragraphs split at line breaks).
  QString Text;

  // Range(position, position).InsertBefore(text)
  void InsertBefore(int position, const QString& text);
  // Tables.Add(Range(position, position), rows, columns)
  TkvWordTable* AddTable(int position, int rows, int columns);
  const std::vector<std::pair<int, std::unique_ptr<TkvWordTable>>>& Tables() const { return FTables; }
  // Writes the document as .docx; raises EkvOfficeExportError when the file cannot be written.
  void SaveAs(const QString& fileName) const;

private:
  std::vector<std::pair<int, std::unique_ptr<TkvWordTable>>> FTables;
};

class TkvWordApplication {
public:
  // new "Word.Application", as Excel's.
  static std::unique_ptr<TkvWordApplication> Create();
  // Documents.Add
  TkvWordDocument* AddDocument();
  // Visible := true writes the last document under a name made of DocumentTitle and shows it.
  void SetVisible(bool value);

  QString DocumentTitle;
  TkvOfficeShowHandler OnShow;

private:
  std::vector<std::unique_ptr<TkvWordDocument>> FDocuments;
};

// A text cut into Word's paragraphs: each CR LF, LF or CR starts one; characters XML
// cannot carry are dropped (a tab stays).
std::vector<QString> KvWordParagraphs(const QString& text);
