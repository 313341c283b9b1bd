/*
 * Builds spreadsheets and text documents in memory and writes them as xlsx and docx packages, zips
 * of XML parts. A caller fills a sheet through ranges, or a document through text and tables;
 * SetVisible picks a file name, SaveAs runs the writers part by part through TPackage, and Show
 * passes the file to a handler or to the opener. Sheets must be written before the styles part,
 * because WriteSheet hands out the style ids that WriteStyles lists. A package that is not closed
 * is discarded. The opener, the probe and the export folder are shared by all threads behind
 * gLock.
 */
#include "docs/kv_officemodel.h"

#include "core/kv_textutils.h"

#include "core/kv_application.h"
#include "core/kv_xmlwriter.h"
#include "core/kv_ziptexts.h"
#include "docs/pdf/kv_pdffontface.h"
#include "platform/kv_desktop.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kv_officemodel_impl {

const QString kBadCell = QStringLiteral("Ячейка (%1, %2) лежит за пределами листа Excel (не более %3 строк и %4 столбцов).");
const QString kUnknownName = QStringLiteral("На листе Excel нет имени \"%1\".");
const QString kBadTableCell = QStringLiteral("Ячейка (%1, %2) лежит за пределами таблицы Word (%3 × %4).");
const QString kCannotWrite = QStringLiteral("Не удалось записать файл \"%1\": %2");
const QString kCannotMakeFolder = QStringLiteral("Не удалось создать папку \"%1\".");

// Guards the three globals below. Readers copy a callback out under the lock and call it after
// unlocking, so the callback may itself set a new opener or probe without a deadlock.
QMutex gLock;
// Empty means DefaultOpen is used.
TkvOfficeOpener gOpener;
// Empty means DefaultProbe is used.
TkvOfficeProbe gProbe;
// Empty means KvOfficeExportFolder works the folder out itself.
QString gFolder;

void DefaultOpen(const QString& fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }

bool DefaultProbe(const QString& mimeType) { return KvDesktopHasProgramFor(mimeType); }

// Shows a written document: through the handler, else on the main thread.
void Show(const QString& fileName, const TkvOfficeShowHandler& handler) {
  // A handler takes the place of the opener altogether and runs on the calling thread, so one that
  // touches widgets must switch threads itself.
  if (handler) {
    handler(fileName);
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no thread to post to, so the file is opened right here.
  // The queued call captures the name by value, because it runs after this function has returned.
  if (!app || QThread::currentThread() == app->thread())
    KvOpenOfficeFile(fileName);
  else
    QMetaObject::invokeMethod(app, [fileName] { KvOpenOfficeFile(fileName); }, Qt::QueuedConnection);
}

// --- the package: a zip of XML parts ---

// Parts are written to temporary files while they are made, so a large sheet never sits in
// memory; the archive is packed on Close (libzip writes a temporary file and renames it).
class TPackage {
public:
  // Makes the folder with its missing parents, then opens the archive. ZIP_TRUNCATE drops the
  // content of an existing file instead of adding to it, but libzip touches the target only on
  // zip_close. If this throws, the destructor does not run, and there is no handle to release by
  // then.
  explicit TPackage(const QString& fileName) : FFileName(fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) throw EkvOfficeExportError(kCannotMakeFolder.arg(folder));
    int error = 0;
    FZip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!FZip) {
      throw EkvOfficeExportError(kCannotWrite.arg(fileName, KvZipErrorText(error)));
    }
  }
  // Reached with a live handle when a part or Close has thrown: the archive is dropped unwritten,
  // and the target file stays as it was. The temporary files go afterwards, with FParts.
  ~TPackage() {
    if (FZip) zip_discard(FZip);
  }

  // Writes one part through the XML writer; write receives the writer with a document begun.
  void AddPart(const char* name, const std::function<void(TkvXMLWriter&)>& write) {
    // The file removes itself when its object is destroyed, so each throw below cleans up too.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kv-office-XXXXXX.xml"));
    if (!file->open()) throw EkvOfficeExportError(kCannotWrite.arg(file->fileTemplate(), kvsZipTempWriteFailed));
    // The declaration is written by hand, since the writer's own preamble is switched off below.
    // It has to come before anything the writer puts out.
    file->write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    {
      // The inner scope ends the writer before the flush and the error check below, so that they
      // cover all it wrote.
      TkvXMLWriter writer;
      writer.SetWritePreamble(false);
      writer.BeginDocument(file.get());
      write(writer);
      writer.EndDocument();
    }
    if (!file->flush() || file->error() != QFileDevice::NoError)
      throw EkvOfficeExportError(kCannotWrite.arg(file->fileName(), kvsZipTempWriteFailed));
    // libzip only remembers the name here and reads the file during zip_close. The length -1 means
    // up to the end of the file, so the data must be flushed by now.
    zip_source_t* source = zip_source_file(FZip, QFile::encodeName(file->fileName()).constData(), 0, -1);
    // On success the archive owns the source; on failure it stays ours and is freed below. A
    // source that could not be made takes the same path, with index -1.
    const zip_int64_t index = source ? zip_file_add(FZip, name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      Fail();
    }
    // zlib's usual level: libzip's own default (the best) costs more time than it saves space.
    if (zip_set_file_compression(FZip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0) Fail();
    // Keeps the temporary file alive until Close, because destroying it now would delete the data
    // libzip has yet to read.
    FParts.push_back(std::move(file));
  }

  // Packs all the parts added so far. When zip_close fails the handle stays valid, so Fail can
  // still read its error and the destructor discards it. FZip is cleared only after success, which
  // keeps the destructor from touching a freed handle, and only then may the temporary files go.
  void Close() {
    if (zip_close(FZip) < 0) Fail();
    FZip = nullptr;
    FParts.clear();
  }

private:
  // Takes the reason from the archive handle, so it may be called only while FZip is set.
  [[noreturn]] void Fail() {
    throw EkvOfficeExportError(kCannotWrite.arg(FFileName, KvZipErrorText(zip_error_code_zip(zip_get_error(FZip)))));
  }

  // Kept for the error messages.
  QString FFileName;
  // Null once Close has succeeded.
  zip_t* FZip = nullptr;
  // One file per part, in the order of adding, held until the archive is packed.
  std::vector<std::unique_ptr<QTemporaryFile>> FParts;
};

void Relationship(TkvXMLWriter& w, const QString& id, const QString& type, const QString& target) {
  w.StartElement(QStringLiteral("Relationship"));
  w.WriteAttribute(QStringLiteral("Id"), id);
  w.WriteAttribute(QStringLiteral("Type"), type);
  w.WriteAttribute(QStringLiteral("Target"), target);
  w.EndElement();
}

// Writes an element that has attributes but no content; an empty list gives a bare element.
void Element(TkvXMLWriter& w, const QString& name, std::initializer_list<std::pair<QString, QString>> attributes) {
  w.StartElement(name);
  for (const auto& a : attributes) w.WriteAttribute(a.first, a.second);
  w.EndElement();
}

const QString kRelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeDocRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
const QString kRNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// The first override is the main document.
void ContentTypes(TPackage& package, const std::vector<std::pair<QString, QString>>& overrides) {
  package.AddPart("[Content_Types].xml", [&](TkvXMLWriter& w) {
    w.StartElement(QStringLiteral("Types"));
    w.WriteAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    // The two defaults type parts by extension: the rels parts need no entry of their own, while
    // the xml parts would count as plain XML without the overrides below.
    Element(w, QStringLiteral("Default"),
            {{QStringLiteral("Extension"), QStringLiteral("rels")},
             {QStringLiteral("ContentType"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")}});
    Element(w, QStringLiteral("Default"),
            {{QStringLiteral("Extension"), QStringLiteral("xml")}, {QStringLiteral("ContentType"), QStringLiteral("application/xml")}});
    for (const auto& o : overrides)
      Element(w, QStringLiteral("Override"), {{QStringLiteral("PartName"), o.first}, {QStringLiteral("ContentType"), o.second}});
    w.EndElement();
  });
  package.AddPart("_rels/.rels", [&](TkvXMLWriter& w) {
    w.StartElement(QStringLiteral("Relationships"));
    w.WriteAttribute(QStringLiteral("xmlns"), kRelsNs);
    // The package's root relationship tells a reader where to start. Part names in the overrides
    // begin with a slash and the target is written without it: "/xl/workbook.xml" becomes
    // "xl/workbook.xml". The list must not be empty, since its first item is read unchecked.
    Relationship(w, QStringLiteral("rId1"), kOfficeDocRel, overrides.begin()->first.mid(1));
    w.EndElement();
  });
}

// RGB hex of an automation colour (red in the low byte).
QString Rgb(int color) {
  // For example 0x00CCFF has FF in the low byte, then CC, then 00, and gives "FFCC00". Bits above
  // the third byte are ignored.
  return QStringLiteral("%1%2%3")
      .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// The characters XML 1.0 can carry. Callers pass single UTF-16 units, so each half of a surrogate
// pair fails here, and they must deal with pairs first.
bool XmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Longest line of a text (lines end at LF, CR LF or CR), in characters.
int LongestLine(const QString& text) {
  // CR LF is seen as two breaks with an empty line between, which cannot change the maximum: "ab",
  // CR LF, "abcde" gives 5. A surrogate pair counts once, by its high half. Empty text gives 0.
  int longest = 0, current = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      longest = std::max(longest, current);
      current = 0;
    } else if (!c.isLowSurrogate()) {
      ++current;
    }
  }
  return std::max(longest, current);
}

// --- Excel ---

// A row's height for each line of Calibri 11, and the most a row may have, in points.
constexpr double kLinePoints = 15, kMaxRowPoints = 409.5;

// Lines a text takes wrapped in a column: lines break between words, as a spreadsheet
// breaks them, and a word longer than the column is cut. A character counts as a unit of
// the width, and two units are the cell's margins, as AutoFit counts them.
int WrappedLines(const QString& text, double width) {
  // Never less than 1, as endWord divides by it. A width of 8.43 leaves room for 6 characters.
  const int room = std::max(1, static_cast<int>(width) - 2);
  int lines = 1, used = 0, word = 0;
  auto endWord = [&] {
    const int need = used ? used + 1 + word : word;
    if (need <= room) {
      used = need;
    } else {
      // A new line is opened only if the current one holds something; a long word at the start of
      // a line is cut where it stands.
      if (used) ++lines;
      const int cut = word > 0 ? (word - 1) / room : 0;
      lines += cut;
      used = word - cut * room;
    }
    word = 0;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // The pending word must be placed before the break is counted, as it may itself wrap. Here CR
    // LF has to be taken as one break, or each would add an extra line to the row's height.
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      endWord();
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      ++lines;
      used = 0;
    } else if (c == QLatin1Char(' ')) {
      endWord();
    } else if (!c.isLowSurrogate()) {
      ++word;
    }
  }
  // The last word has no blank or break after it to end it.
  endWord();
  return lines;
}

// Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 28: 27 % 26 = 1
// gives B, then 27 / 26 = 1 gives A in front, so "AB". Zero or less gives an empty name.
QString ColumnName(int column) {
  QString name;
  for (int c = column; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
  return name;
}

QString CellName(int row, int column) { return ColumnName(column) + QString::number(row); }

// Both edges belong to the rectangle.
bool Inside(const TkvExcelRect& r, int row, int column) {
  return row >= r.Top && row <= r.Bottom && column >= r.Left && column <= r.Right;
}

// A cell's style: the distinct ones become cellXfs.
struct TStyle {
  // Zero is the General format.
  int NumberFormat = 0;
  // A colour as Rgb takes it; negative means no fill, since 0 is black.
  int Fill = -1;
  bool Wrap = false;
  // Automation constants, turned into names by AlignName; 0 means not set.
  int HAlign = 0, VAlign = 0;
  bool Border = false;
  // Both the map's order and the comparison in WriteSheet go through this tuple. A new field must
  // be added here, or cells that differ only in it would share one style.
  auto Key() const { return std::make_tuple(NumberFormat, Fill, Wrap, HAlign, VAlign, Border); }
  bool operator<(const TStyle& o) const { return Key() < o.Key(); }
};

// Only the text format "@" has an id of its own, the built-in 49; other formats fall back to
// General.
int NumberFormatId(const QString& format) { return format == QLatin1String("@") ? 49 : 0; }

// An unlisted value, such as the default 0, gives an empty name, which WriteStyles takes as no
// alignment. The centre constant serves both directions.
QString AlignName(int value) {
  switch (value) {
    case kvxlCenter: return QStringLiteral("center");
    case -4131: return QStringLiteral("left");
    case -4152: return QStringLiteral("right");
    case -4160: return QStringLiteral("top");
    case -4107: return QStringLiteral("bottom");
    default: return QString();
  }
}

// Sheet name as a formula needs it. A name with anything but letters, digits and underscores goes
// in apostrophes, with its own apostrophes doubled: Q1's becomes 'Q1''s'.
QString QuotedSheet(const QString& name) {
  for (QChar c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return QLatin1Char('\'') + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
  return name;
}

// Writes one sheet and adds the styles it meets to the map shared by all sheets of the workbook.
// The child elements follow the order the format demands: sheetPr, cols, sheetData, mergeCells,
// pageMargins, pageSetup. Moving one makes the file invalid for Excel.
void WriteSheet(TkvXMLWriter& w, const TkvExcelSheet& sheet, std::map<TStyle, int>& styles) {
  w.StartElement(QStringLiteral("worksheet"));
  w.WriteAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
  w.WriteAttribute(QStringLiteral("xmlns:r"), kRNs);
  const TkvExcelSheet::TPageSetup& page = sheet.PageSetup;
  // Without the fitToPage flag Excel ignores the page counts written in pageSetup at the end, so
  // both places depend on this one test.
  const bool fitted = page.FitToPagesWide > 0 || page.FitToPagesTall > 0;
  if (fitted) {
    w.StartElement(QStringLiteral("sheetPr"));
    Element(w, QStringLiteral("pageSetUpPr"), {{QStringLiteral("fitToPage"), QStringLiteral("1")}});
    w.EndElement();
  }
  // The element may not be empty, so it is left out when no width was set.
  if (!sheet.ColumnWidths.empty()) {
    w.StartElement(QStringLiteral("cols"));
    for (const auto& [column, width] : sheet.ColumnWidths) {
      const QString index = QString::number(column);
      Element(w, QStringLiteral("col"),
              {{QStringLiteral("min"), index},
               {QStringLiteral("max"), index},
               {QStringLiteral("width"), QString::number(width, 'f', 2)},
               {QStringLiteral("customWidth"), QStringLiteral("1")}});
    }
    w.EndElement();
  }
  // The written area covers the formats as well as the values, so that a bordered or filled cell
  // without text still appears.
  int rows = static_cast<int>(sheet.Values.size()), columns = 0;
  for (const auto& row : sheet.Values) columns = std::max(columns, static_cast<int>(row.size()));
  for (const auto& f : sheet.Formats) {
    rows = std::max(rows, f.Rect.Bottom);
    columns = std::max(columns, f.Rect.Right);
  }
  const QString sName = QStringLiteral("s"), rName = QStringLiteral("r"), tName = QStringLiteral("t");
  const QString cName = QStringLiteral("c"), isName = QStringLiteral("is"), inlineStr = QStringLiteral("inlineStr");
  const QString spaceName = QStringLiteral("xml:space"), preserve = QStringLiteral("preserve");
  w.StartElement(QStringLiteral("sheetData"));
  std::vector<const TkvExcelSheet::TFormat*> rowFormats;
  // Indexed by column from 1, as are the vectors below; slot 0 stays unused.
  std::vector<QString> columnNames(columns + 1);
  std::vector<double> widths(columns + 1);
  // Names and widths are worked out once here, not once per cell.
  for (int c = 1; c <= columns; ++c) {
    columnNames[c] = ColumnName(c);
    widths[c] = sheet.ColumnWidth(c);
  }
  auto merged = [&](int row, int column) {
    for (const TkvExcelRect& m : sheet.Merges)
      if (Inside(m, row, column)) return true;
    return false;
  };
  struct TCellOut {
    TStyle Style;
    // True when the cell needs a style id, even one with all defaults.
    bool Styled = false;
    // Points into sheet.Values, which does not change while the sheet is written; null for a
    // missing or empty text.
    const QString* Text = nullptr;
  };
  // Reused for every row without clearing: the first pass over the columns overwrites each slot
  // before the second one reads it.
  std::vector<TCellOut> cells(columns + 1);
  // A column's cells mostly share one style: the id last written in it is kept beside it,
  // so a long sheet does not search the styles cell by cell.
  struct TColumnStyle {
    TStyle Style;
    QString Id;
  };
  std::vector<TColumnStyle> columnStyles(columns + 1);
  QString cellRef;
  for (int row = 1; row <= rows; ++row) {
    // Narrows the formats to those crossing this row and keeps their order, on which the
    // overriding below depends.
    rowFormats.clear();
    for (const auto& f : sheet.Formats)
      if (row >= f.Rect.Top && row <= f.Rect.Bottom) rowFormats.push_back(&f);
    // Rows below the last value exist only because of formats and have no texts.
    const std::vector<QString>* values = row <= static_cast<int>(sheet.Values.size()) ? &sheet.Values[row - 1] : nullptr;
    // A row with nothing in it may be left out, because each written row carries its own number.
    if (rowFormats.empty() && (!values || values->empty())) continue;
    // Styles first: the row's height, written before its cells, follows its wrapped texts.
    int lines = 1;
    for (int column = 1; column <= columns; ++column) {
      TStyle style;
      bool styled = false;
      // Formats are laid over one another in order: for one property the last wins, while
      // different ones add up. A fill on rows 1 to 3 and a later border on row 2 give row 2 both.
      for (const auto* f : rowFormats) {
        if (column < f->Rect.Left || column > f->Rect.Right) continue;
        styled = true;
        switch (f->Kind) {
          case TkvExcelSheet::TFormat::NumberFormat: style.NumberFormat = NumberFormatId(f->Text); break;
          case TkvExcelSheet::TFormat::Fill: style.Fill = f->Value; break;
          case TkvExcelSheet::TFormat::Wrap: style.Wrap = f->Value != 0; break;
          case TkvExcelSheet::TFormat::HAlign: style.HAlign = f->Value; break;
          case TkvExcelSheet::TFormat::VAlign: style.VAlign = f->Value; break;
          case TkvExcelSheet::TFormat::Border: style.Border = f->Value != 0; break;
        }
      }
      // Rows of values can be shorter than the sheet is wide, so the column is checked before the
      // text is taken.
      const QString* text =
          values && column <= static_cast<int>(values->size()) && !(*values)[column - 1].isEmpty() ? &(*values)[column - 1] : nullptr;
      // An office program shows a text of several lines, or one wider than its column,
      // whole only when it wraps and its row is tall enough; a merged title runs on.
      if (text && !merged(row, column)) {
        // Wrapping is switched on for a text that needs it, even if a Wrap format has switched it
        // off. The size in UTF-16 units is at least the longest line, so comparing it first spares
        // most short texts the scan. The 2 is the cell's margins, as in WrappedLines.
        if (!style.Wrap)
          style.Wrap = text->contains(QLatin1Char('\n')) || text->contains(QLatin1Char('\r')) ||
                       (text->size() + 2 > widths[column] && LongestLine(*text) + 2 > widths[column]);
        // A cell without any format still needs a style id if it is to wrap.
        styled = styled || style.Wrap;
        // The tallest text decides the height of the whole row.
        if (style.Wrap) lines = std::max(lines, WrappedLines(*text, widths[column]));
      }
      cells[column] = {style, styled, text};
    }
    const QString rowText = QString::number(row);
    w.StartElement(QStringLiteral("row"));
    w.WriteAttribute(rName, rowText);
    // Three lines give 45 points; from 28 lines on, the limit of 409.5 holds. A row of one line
    // gets no height, which leaves it to the office program.
    if (lines > 1) {
      w.WriteAttribute(QStringLiteral("ht"), QString::number(std::min(kMaxRowPoints, lines * kLinePoints)));
      w.WriteAttribute(QStringLiteral("customHeight"), QStringLiteral("1"));
    }
    for (int column = 1; column <= columns; ++column) {
      const auto& [style, styled, text] = cells[column];
      // Cells may be skipped like rows, since each carries its own reference.
      if (!text && !styled) continue;
      w.StartElement(cName);
      // one buffer for every cell's reference, not a new text each
      cellRef.resize(0);
      cellRef.append(columnNames[column]).append(rowText);
      w.WriteAttribute(rName, cellRef);
      if (styled) {
        TColumnStyle& last = columnStyles[column];
        // An empty id means nothing has been written in this column yet. Otherwise the map is
        // searched only when the style differs from that of the last styled cell above.
        if (last.Id.isEmpty() || last.Style.Key() != style.Key()) {
          auto it = styles.find(style);
          // Ids follow the order of first use and start at 1, because 0 is the default format
          // WriteStyles puts first. They have no gaps, which WriteStyles relies on.
          if (it == styles.end()) it = styles.emplace(style, static_cast<int>(styles.size()) + 1).first;
          last = {style, QString::number(it->second)};
        }
        w.WriteAttribute(sName, last.Id);
      }
      if (text) {
        // The text sits in the cell itself, so the package needs no part with shared strings.
        w.WriteAttribute(tName, inlineStr);
        w.StartElement(isName);
        w.StartElement(tName);
        // Without it, leading and trailing blanks of the text could be lost on reading.
        w.WriteAttribute(spaceName, preserve);
        w.WriteText(KvExcelCellText(*text));
        w.EndElement();
        w.EndElement();
      }
      w.EndElement();
    }
    w.EndElement();
  }
  w.EndElement();
  // Like cols, this element may not be empty.
  if (!sheet.Merges.empty()) {
    w.StartElement(QStringLiteral("mergeCells"));
    w.WriteAttribute(QStringLiteral("count"), QString::number(sheet.Merges.size()));
    for (const TkvExcelRect& m : sheet.Merges)
      Element(w, QStringLiteral("mergeCell"),
              {{QStringLiteral("ref"), CellName(m.Top, m.Left) + QLatin1Char(':') + CellName(m.Bottom, m.Right)}});
    w.EndElement();
  }
  // Excel's own margins, on A4.
  Element(w, QStringLiteral("pageMargins"),
          {{QStringLiteral("left"), QStringLiteral("0.7")}, {QStringLiteral("right"), QStringLiteral("0.7")},
           {QStringLiteral("top"), QStringLiteral("0.75")}, {QStringLiteral("bottom"), QStringLiteral("0.75")},
           {QStringLiteral("header"), QStringLiteral("0.3")}, {QStringLiteral("footer"), QStringLiteral("0.3")}});
  w.StartElement(QStringLiteral("pageSetup"));
  w.WriteAttribute(QStringLiteral("paperSize"), QStringLiteral("9"));
  w.WriteAttribute(QStringLiteral("orientation"),
                   page.Orientation == kvxlLandscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
  // When only one of the counts is set the other is written as 0, which Excel reads as any number
  // of pages: 1 wide and 0 tall fits the width and lets the length run.
  if (fitted) {
    w.WriteAttribute(QStringLiteral("fitToWidth"), QString::number(page.FitToPagesWide));
    w.WriteAttribute(QStringLiteral("fitToHeight"), QString::number(page.FitToPagesTall));
  }
  w.EndElement();
  w.EndElement();
}

void WriteStyles(TkvXMLWriter& w, const std::map<TStyle, int>& styles) {
  // The map is sorted by style, while a cell refers to a style by position, so the styles are put
  // back in order of id: id 1 goes to slot 0. Each slot is filled, as the ids run from 1 to the
  // size of the map.
  std::vector<TStyle> ordered(styles.size());
  for (const auto& [style, index] : styles) ordered[index - 1] = style;
  std::vector<int> fills;  // colours of the solid fills, from fill 2
  for (const TStyle& s : ordered)
    if (s.Fill >= 0 && std::find(fills.begin(), fills.end(), s.Fill) == fills.end()) fills.push_back(s.Fill);

  w.StartElement(QStringLiteral("styleSheet"));
  w.WriteAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
  w.StartElement(QStringLiteral("fonts"));
  w.WriteAttribute(QStringLiteral("count"), QStringLiteral("1"));
  w.StartElement(QStringLiteral("font"));
  Element(w, QStringLiteral("sz"), {{QStringLiteral("val"), QStringLiteral("11")}});
  Element(w, QStringLiteral("name"), {{QStringLiteral("val"), QStringLiteral("Calibri")}});
  Element(w, QStringLiteral("family"), {{QStringLiteral("val"), QStringLiteral("2")}});
  w.EndElement();
  w.EndElement();

  w.StartElement(QStringLiteral("fills"));
  // The two fixed fills below are counted too.
  w.WriteAttribute(QStringLiteral("count"), QString::number(fills.size() + 2));
  // Spreadsheets reserve fills 0 and 1 for these two patterns whatever the file says, so the first
  // colour can only be fill 2.
  for (const char* pattern : {"none", "gray125"}) {
    w.StartElement(QStringLiteral("fill"));
    Element(w, QStringLiteral("patternFill"), {{QStringLiteral("patternType"), QString::fromLatin1(pattern)}});
    w.EndElement();
  }
  for (int color : fills) {
    w.StartElement(QStringLiteral("fill"));
    w.StartElement(QStringLiteral("patternFill"));
    w.WriteAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
    // A solid pattern is drawn in its foreground colour, so the cell's colour goes here, with FF
    // in front for full opacity.
    Element(w, QStringLiteral("fgColor"), {{QStringLiteral("rgb"), QStringLiteral("FF") + Rgb(color)}});
    Element(w, QStringLiteral("bgColor"), {{QStringLiteral("indexed"), QStringLiteral("64")}});
    w.EndElement();
    w.EndElement();
  }
  w.EndElement();

  w.StartElement(QStringLiteral("borders"));
  w.WriteAttribute(QStringLiteral("count"), QStringLiteral("2"));
  // Border 0 has no lines and border 1 is thin on all four sides; the formats below choose between
  // them by that number.
  for (bool thin : {false, true}) {
    w.StartElement(QStringLiteral("border"));
    for (const char* side : {"left", "right", "top", "bottom"}) {
      w.StartElement(QString::fromLatin1(side));
      if (thin) {
        w.WriteAttribute(QStringLiteral("style"), QStringLiteral("thin"));
        Element(w, QStringLiteral("color"), {{QStringLiteral("indexed"), QStringLiteral("64")}});
      }
      w.EndElement();
    }
    Element(w, QStringLiteral("diagonal"), {});
    w.EndElement();
  }
  w.EndElement();

  w.StartElement(QStringLiteral("cellStyleXfs"));
  w.WriteAttribute(QStringLiteral("count"), QStringLiteral("1"));
  Element(w, QStringLiteral("xf"),
          {{QStringLiteral("numFmtId"), QStringLiteral("0")}, {QStringLiteral("fontId"), QStringLiteral("0")},
           {QStringLiteral("fillId"), QStringLiteral("0")}, {QStringLiteral("borderId"), QStringLiteral("0")}});
  w.EndElement();

  w.StartElement(QStringLiteral("cellXfs"));
  // One more for the default format written next. It is number 0, the one a cell without a style
  // id gets, and it shifts the collected styles to start at 1.
  w.WriteAttribute(QStringLiteral("count"), QString::number(ordered.size() + 1));
  Element(w, QStringLiteral("xf"),
          {{QStringLiteral("numFmtId"), QStringLiteral("0")}, {QStringLiteral("fontId"), QStringLiteral("0")},
           {QStringLiteral("fillId"), QStringLiteral("0")}, {QStringLiteral("borderId"), QStringLiteral("0")},
           {QStringLiteral("xfId"), QStringLiteral("0")}});
  for (const TStyle& s : ordered) {
    // The place in the list of colours plus the two reserved fills: the second distinct colour is
    // fill 3. No colour gives fill 0.
    const int fill = s.Fill >= 0 ? static_cast<int>(std::find(fills.begin(), fills.end(), s.Fill) - fills.begin()) + 2 : 0;
    w.StartElement(QStringLiteral("xf"));
    w.WriteAttribute(QStringLiteral("numFmtId"), QString::number(s.NumberFormat));
    w.WriteAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
    w.WriteAttribute(QStringLiteral("fillId"), QString::number(fill));
    w.WriteAttribute(QStringLiteral("borderId"), s.Border ? QStringLiteral("1") : QStringLiteral("0"));
    w.WriteAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
    // The apply flags tell the reader to take the property from this format and not from the base
    // style.
    if (s.NumberFormat) w.WriteAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
    if (fill) w.WriteAttribute(QStringLiteral("applyFill"), QStringLiteral("1"));
    if (s.Border) w.WriteAttribute(QStringLiteral("applyBorder"), QStringLiteral("1"));
    const QString h = AlignName(s.HAlign), v = AlignName(s.VAlign);
    // The alignment element appears only when it has something to say; an unknown alignment
    // constant has become an empty name and is left out.
    if (s.Wrap || !h.isEmpty() || !v.isEmpty()) {
      w.WriteAttribute(QStringLiteral("applyAlignment"), QStringLiteral("1"));
      w.StartElement(QStringLiteral("alignment"));
      if (!h.isEmpty()) w.WriteAttribute(QStringLiteral("horizontal"), h);
      if (!v.isEmpty()) w.WriteAttribute(QStringLiteral("vertical"), v);
      if (s.Wrap) w.WriteAttribute(QStringLiteral("wrapText"), QStringLiteral("1"));
      w.EndElement();
    }
    w.EndElement();
  }
  w.EndElement();

  // Names the single base style that each format's xfId 0 points to.
  w.StartElement(QStringLiteral("cellStyles"));
  w.WriteAttribute(QStringLiteral("count"), QStringLiteral("1"));
  Element(w, QStringLiteral("cellStyle"),
          {{QStringLiteral("name"), QStringLiteral("Normal")}, {QStringLiteral("xfId"), QStringLiteral("0")},
           {QStringLiteral("builtinId"), QStringLiteral("0")}});
  w.EndElement();
  w.EndElement();
}

// --- Word ---

const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

void Val(TkvXMLWriter& w, const QString& name, const QString& value) {
  Element(w, name, {{QStringLiteral("w:val"), value}});
}

// Writes one paragraph as a single run. Its text must already be free of line breaks and of
// characters XML cannot carry, as KvWordParagraphs leaves it. Empty text still gives a paragraph,
// which shows as a blank line.
void Paragraph(TkvXMLWriter& w, const QString& text, bool centre) {
  w.StartElement(QStringLiteral("w:p"));
  if (centre) {
    w.StartElement(QStringLiteral("w:pPr"));
    Val(w, QStringLiteral("w:jc"), QStringLiteral("center"));
    w.EndElement();
  }
  if (!text.isEmpty()) {
    w.StartElement(QStringLiteral("w:r"));
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      // Word wants a tab as an element of its own. One goes before each piece but the first, and
      // only then is an empty piece skipped, so "a", two tabs, "b" keeps both tabs, and so does a
      // text that starts with one.
      if (i) Element(w, QStringLiteral("w:tab"), {});
      if (parts[i].isEmpty()) continue;
      w.StartElement(QStringLiteral("w:t"));
      w.WriteAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
      w.WriteText(parts[i]);
      w.EndElement();
    }
    w.EndElement();
  }
  w.EndElement();
}

// KvWordParagraphs returns at least one item, so at least one paragraph is written even for empty
// text. WriteTable and WriteDocument rely on that, because a cell and the body must end with a
// paragraph.
void Paragraphs(TkvXMLWriter& w, const QString& text, bool centre) {
  for (const QString& p : KvWordParagraphs(text)) Paragraph(w, p, centre);
}

// Indexed by border constant plus 6: -6 is insideV in slot 0, -1 is top in slot 5.
const QString kBorderNames[6] = {QStringLiteral("w:insideV"), QStringLiteral("w:insideH"), QStringLiteral("w:right"),
                                 QStringLiteral("w:bottom"),  QStringLiteral("w:left"),    QStringLiteral("w:top")};

// Page: A4 with 2 cm margins, in twentieths of a point.
constexpr int kA4Short = 11906, kA4Long = 16838, kMargin = 1134;

// Column widths: a character and the cell's margins, in twips; no column narrower than six
// characters, so a short column still reads as words, not letters.
constexpr double kCharTwips = 120, kCellMarginTwips = 230;
constexpr int kMinColumnChars = 6;

// The named font's face as fontconfig finds it (a metric-compatible one stands in for a
// font this system lacks); none leaves the estimate below. A face is read by one thread at
// a time.
struct TWordFace {
  // To be held while Face is used; WidestWord and KvWordTextTwips both take it.
  std::mutex Lock;
  std::unique_ptr<TPDFFontFace> Face = TPDFFontFace::FindTrueType(QString::fromLatin1(kvWordFontName), false, false);
};

// The face is looked up on first use and kept until the program ends. C++ makes the setup of a
// local static safe between threads; the reading afterwards needs the lock.
TWordFace& WordFace() {
  static TWordFace face;
  return face;
}

// Without a face (or for a character it lacks) the widest a 12-point serif face may draw:
// Cyrillic letters and digits up to 0.6 em, capitals up to 0.75 em.
double EstimatedTwips(QChar c) { return (c.isUpper() ? 0.75 : 0.6) * kvWordFontHalfPoints * 10; }

// Adds up the advances, which are in thousandths of an em. With 24 half-points an em is 240 twips,
// so an advance of 500 adds 120. Glyph 0 means the face lacks the character, and the estimate is
// used for that character alone. The caller must hold the face's lock; a null face is allowed.
double WordTextTwips(TPDFFontFace* face, const QString& text) {
  const double em = kvWordFontHalfPoints * 10;  // twips
  double width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // The low half was already counted together with the high one.
    if (c.isLowSurrogate()) continue;
    const char32_t code = c.isHighSurrogate() && i + 1 < text.size() ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
    const uint16_t glyph = face ? face->GlyphOf(code) : 0;
    width += glyph ? face->AdvanceOf(glyph) * em / 1000 : EstimatedTwips(c);
  }
  return width;
}

// Width of the widest word of a text (words end at blanks and line breaks), in twips: a
// date or a word is broken in the middle in a column narrower than it.
double WidestWord(const QString& text) {
  TWordFace& face = WordFace();
  // Taken once for the whole text, as the inner function does not lock.
  std::lock_guard<std::mutex> lock(face.Lock);
  double widest = 0;
  qsizetype start = 0;
  // Runs one step past the end, so that the end of the text closes the last word just as a blank
  // does.
  for (qsizetype i = 0; i <= text.size(); ++i)
    if (i == text.size() || text.at(i).isSpace()) {
      // Blanks in a row give empty words, which are skipped.
      if (i > start) widest = std::max(widest, WordTextTwips(face.Face.get(), text.mid(start, i - start)));
      start = i + 1;
    }
  // a hair more than the face's advances: the renderers round and may kern apart
  return widest > 0 ? widest * 1.02 + 20 : 0;
}

// The least widths the page can give: each column its own when all fit, else the columns
// of short words keep theirs and the others share what is left equally.
std::vector<double> LeastWidths(std::vector<double> least, int pageWidth) {
  // Goes from the narrowest column up, each time comparing it with an equal share of what is left.
  // For 1000, 5000 and 6000 on a page of 9000: 1000 is under 3000 and stays, leaving 8000 for two;
  // 5000 is over 4000, so both get 4000. The sum does not pass the page.
  const size_t n = least.size();
  std::vector<size_t> order(n);
  for (size_t c = 0; c < n; ++c) order[c] = c;
  // Sorts the numbers of the columns, not the widths, so the result keeps the order of the
  // columns.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return least[a] < least[b]; });
  double room = pageWidth;
  for (size_t i = 0; i < n; ++i) {
    const double share = room / static_cast<double>(n - i);
    if (least[order[i]] > share) {
      // The columns after this one are at least as wide, so they are over the share too.
      for (size_t j = i; j < n; ++j) least[order[j]] = share;
      break;
    }
    room -= least[order[i]];
  }
  return least;
}

// Grid widths from the longest line of each column, fitted to the page. No column is
// narrower than its longest word (or six characters, so a short column still reads as
// words, not letters) while the page holds them so; longer texts wrap between words. One
// long text must not starve the others: a column is first held to what leaves the others
// their width (half the page at least), then all are scaled down, those that would fall
// under their least width keeping it.
std::vector<int> GridWidths(const std::vector<int>& longest, const std::vector<double>& words, int pageWidth) {
  // Both vectors must have the same length, one entry per column.
  const size_t n = longest.size();
  if (n == 0) return {};
  std::vector<double> least(n);
  // The floor is 6 * 120 + 230 = 950 twips, unless the longest word needs more.
  for (size_t c = 0; c < n; ++c) least[c] = std::max(words[c], kMinColumnChars * kCharTwips) + kCellMarginTwips;
  least = LeastWidths(std::move(least), pageWidth);
  std::vector<double> widths(n);
  double total = 0;
  for (size_t c = 0; c < n; ++c) {
    // The wish of the column: 20 characters give 20 * 120 + 230 = 2630 twips.
    widths[c] = std::max(std::max(longest[c], kMinColumnChars) * kCharTwips + kCellMarginTwips, least[c]);
    total += widths[c];
  }
  if (total > pageWidth) {
    double capped = 0;
    for (size_t c = 0; c < n; ++c) {
      double& x = widths[c];
      // On a page of 9638, columns wishing 12230 and 2630 sum to 14860. The first is held to 9638
      // - 2630 = 7008, the second is under half a page and stays, and the sum is exactly 9638. The
      // original total is used for each column, so the result does not depend on their order.
      x = std::max(least[c], std::min(x, std::max(pageWidth / 2.0, pageWidth - (total - x))));
      capped += x;
    }
    total = capped;
  }
  // Still too wide when several texts are long: three columns wishing 12230 are each held to half
  // a page, 4819, and are then scaled to a third of the page.
  if (total > pageWidth) {
    // The least widths together never pass the page, so the scaled columns keep some room.
    std::vector<bool> atLeast(n, false);
    // Holding a column at its least width leaves less for the rest and lowers the scale, which may
    // push another under its own least, hence the repetition. Each turn but the last holds at
    // least one more column, so the loop ends.
    for (bool changed = true; changed;) {
      changed = false;
      double held = 0, scaled = 0;
      for (size_t c = 0; c < n; ++c) {
        if (atLeast[c])
          held += least[c];
        else
          scaled += widths[c];
      }
      // The fallback of 1 covers the case where all the columns are held and there is nothing to
      // divide by.
      const double scale = scaled > 0 ? std::max(0.0, pageWidth - held) / scaled : 1;
      for (size_t c = 0; c < n; ++c)
        if (!atLeast[c] && widths[c] * scale < least[c]) {
          atLeast[c] = true;
          changed = true;
        }
      // The widths are changed only once the set of held columns has settled, so the scale is
      // applied once and not on top of an earlier one.
      if (!changed)
        for (size_t c = 0; c < n; ++c) widths[c] = atLeast[c] ? least[c] : widths[c] * scale;
    }
  }
  std::vector<int> result(n);
  // Dropping the fraction can only make the sum smaller, so the table does not outgrow the page by
  // rounding.
  for (size_t c = 0; c < n; ++c) result[c] = static_cast<int>(widths[c]);
  return result;
}

// Measures each cell before writing anything, because the grid of column widths comes ahead of the
// rows. An empty cell adds nothing, and its column falls back to the minimum width.
void WriteTable(TkvXMLWriter& w, const TkvWordTable& table, int pageWidth) {
  std::vector<int> longest(table.ColumnCount(), 0);
  std::vector<double> words(table.ColumnCount(), 0);
  for (int c = 1; c <= table.ColumnCount(); ++c)
    for (int r = 1; r <= table.RowCount(); ++r) {
      const QString& text = table.Cell(r, c).Text;
      longest[c - 1] = std::max(longest[c - 1], LongestLine(text));
      words[c - 1] = std::max(words[c - 1], WidestWord(text));
    }
  const std::vector<int> widths = GridWidths(longest, words, pageWidth);

  w.StartElement(QStringLiteral("w:tbl"));
  w.StartElement(QStringLiteral("w:tblPr"));
  // Leaves the table's own width to the reader, which works from the grid and the cell widths
  // below.
  Element(w, QStringLiteral("w:tblW"), {{QStringLiteral("w:w"), QStringLiteral("0")}, {QStringLiteral("w:type"), QStringLiteral("auto")}});
  w.StartElement(QStringLiteral("w:tblBorders"));
  // Word's order: top, left, bottom, right, insideH, insideV.
  for (int item : {-1, -2, -3, -4, -5, -6}) {
    // Any style other than a single line is written as no border at all.
    if (table.BorderLineStyle(item) != kvwdLineStyleSingle) continue;
    Element(w, kBorderNames[item + 6],
            {{QStringLiteral("w:val"), QStringLiteral("single")}, {QStringLiteral("w:sz"), QStringLiteral("4")},
             {QStringLiteral("w:space"), QStringLiteral("0")}, {QStringLiteral("w:color"), QStringLiteral("auto")}});
  }
  w.EndElement();
  if (table.AutoFit()) Element(w, QStringLiteral("w:tblLayout"), {{QStringLiteral("w:type"), QStringLiteral("autofit")}});
  w.EndElement();
  w.StartElement(QStringLiteral("w:tblGrid"));
  // Each cell repeats its column's width, so the numbers are turned into text only once.
  std::vector<QString> widthText;
  for (int x : widths) {
    widthText.push_back(QString::number(x));
    Element(w, QStringLiteral("w:gridCol"), {{QStringLiteral("w:w"), widthText.back()}});
  }
  w.EndElement();
  for (int r = 1; r <= table.RowCount(); ++r) {
    w.StartElement(QStringLiteral("w:tr"));
    // a row stays on one page; the heading rows start every page again
    w.StartElement(QStringLiteral("w:trPr"));
    Element(w, QStringLiteral("w:cantSplit"), {});
    // Heading rows are counted from the top; 0 marks none.
    if (r <= table.HeadingRows()) Element(w, QStringLiteral("w:tblHeader"), {});
    w.EndElement();
    for (int c = 1; c <= table.ColumnCount(); ++c) {
      const TkvWordTable::TCell& cell = table.Cell(r, c);
      w.StartElement(QStringLiteral("w:tc"));
      w.StartElement(QStringLiteral("w:tcPr"));
      Element(w, QStringLiteral("w:tcW"), {{QStringLiteral("w:w"), widthText[c - 1]}, {QStringLiteral("w:type"), QStringLiteral("dxa")}});
      // A negative shading means none, since 0 is black.
      if (cell.Shading >= 0)
        Element(w, QStringLiteral("w:shd"),
                {{QStringLiteral("w:val"), QStringLiteral("clear")}, {QStringLiteral("w:color"), QStringLiteral("auto")},
                 {QStringLiteral("w:fill"), Rgb(cell.Shading)}});
      if (cell.VerticalAlignment == kvwdCellAlignVerticalCenter) Val(w, QStringLiteral("w:vAlign"), QStringLiteral("center"));
      w.EndElement();
      // Horizontal alignment belongs to the paragraphs, so it is set on each one, unlike the
      // vertical alignment of the cell above.
      Paragraphs(w, cell.Text, cell.Alignment == kvwdAlignParagraphCenter);
      w.EndElement();
    }
    w.EndElement();
  }
  w.EndElement();
}

// The defaults every reader takes alike: the measured font, no space between paragraphs,
// Word's cell margins.
void WriteWordStyles(TkvXMLWriter& w) {
  // GridWidths trusts that cells are shown in the font measured by WordTextTwips, so both must use
  // the same name and size constants.
  const QString font = QString::fromLatin1(kvWordFontName), size = QString::number(kvWordFontHalfPoints);
  w.StartElement(QStringLiteral("w:styles"));
  w.WriteAttribute(QStringLiteral("xmlns:w"), kW);
  w.StartElement(QStringLiteral("w:docDefaults"));
  w.StartElement(QStringLiteral("w:rPrDefault"));
  w.StartElement(QStringLiteral("w:rPr"));
  Element(w, QStringLiteral("w:rFonts"),
          {{QStringLiteral("w:ascii"), font}, {QStringLiteral("w:hAnsi"), font}, {QStringLiteral("w:eastAsia"), font},
           {QStringLiteral("w:cs"), font}});
  Val(w, QStringLiteral("w:sz"), size);
  Val(w, QStringLiteral("w:szCs"), size);
  Element(w, QStringLiteral("w:lang"), {{QStringLiteral("w:val"), QStringLiteral("ru-RU")}});
  w.EndElement();
  w.EndElement();
  w.StartElement(QStringLiteral("w:pPrDefault"));
  w.StartElement(QStringLiteral("w:pPr"));
  // 240 with the auto rule is single line spacing.
  Element(w, QStringLiteral("w:spacing"),
          {{QStringLiteral("w:after"), QStringLiteral("0")}, {QStringLiteral("w:line"), QStringLiteral("240")},
           {QStringLiteral("w:lineRule"), QStringLiteral("auto")}});
  w.EndElement();
  w.EndElement();
  w.EndElement();
  // the default style of a kind, left open for its properties
  auto startStyle = [&w](const QString& type, const QString& id, const QString& name) {
    w.StartElement(QStringLiteral("w:style"));
    w.WriteAttribute(QStringLiteral("w:type"), type);
    w.WriteAttribute(QStringLiteral("w:default"), QStringLiteral("1"));
    w.WriteAttribute(QStringLiteral("w:styleId"), id);
    Val(w, QStringLiteral("w:name"), name);
  };
  startStyle(QStringLiteral("paragraph"), QStringLiteral("Normal"), QStringLiteral("Normal"));
  w.EndElement();
  startStyle(QStringLiteral("table"), QStringLiteral("TableNormal"), QStringLiteral("Normal Table"));
  w.StartElement(QStringLiteral("w:tblPr"));
  w.StartElement(QStringLiteral("w:tblCellMar"));
  // Word's own 108 twips a side, within the kCellMarginTwips the widths allow
  for (const auto& [side, width] : {std::pair{"w:top", 0}, {"w:left", 108}, {"w:bottom", 0}, {"w:right", 108}})
    Element(w, QString::fromLatin1(side),
            {{QStringLiteral("w:w"), QString::number(width)}, {QStringLiteral("w:type"), QStringLiteral("dxa")}});
  w.EndElement();
  w.EndElement();
  w.EndElement();
  w.EndElement();
}

void WriteDocument(TkvXMLWriter& w, const TkvWordDocument& doc) {
  const bool landscape = doc.Orientation == kvwdOrientLandscape;
  // The width between the margins: 11906 - 2 * 1134 = 9638 twips upright, 16838 - 2268 = 14570 in
  // landscape.
  const int pageWidth = (landscape ? kA4Long : kA4Short) - 2 * kMargin;
  w.StartElement(QStringLiteral("w:document"));
  w.WriteAttribute(QStringLiteral("xmlns:w"), kW);
  w.WriteAttribute(QStringLiteral("xmlns:r"), kRNs);
  w.StartElement(QStringLiteral("w:body"));
  int position = 0;
  // Cuts the text at the tables' offsets, which AddTable keeps sorted. For ten characters with
  // tables at 4 and 7, characters 0 to 3 are written, a table, 4 to 6, a table, then 7 to 9.
  for (const auto& [at, table] : doc.Tables()) {
    // Keeps the offset between what is already written and the end of the text. The text can be
    // changed directly, so an offset may lie past its end, and such a table goes at the end.
    const int end = std::clamp(at, position, static_cast<int>(doc.Text.size()));
    // Without the test, a table at the very start would get a blank paragraph above it.
    if (end > position) Paragraphs(w, doc.Text.mid(position, end - position), false);
    position = end;
    WriteTable(w, *table, pageWidth);
  }
  // The body ends with a paragraph after the last table.
  Paragraphs(w, doc.Text.mid(position), false);
  // The page setup must be the last thing in the body.
  w.StartElement(QStringLiteral("w:sectPr"));
  // The orient attribute does not turn the page by itself, so width and height are swapped as
  // well.
  Element(w, QStringLiteral("w:pgSz"),
          landscape ? std::initializer_list<std::pair<QString, QString>>{{QStringLiteral("w:w"), QString::number(kA4Long)},
                                                                          {QStringLiteral("w:h"), QString::number(kA4Short)},
                                                                          {QStringLiteral("w:orient"), QStringLiteral("landscape")}}
                    : std::initializer_list<std::pair<QString, QString>>{{QStringLiteral("w:w"), QString::number(kA4Short)},
                                                                          {QStringLiteral("w:h"), QString::number(kA4Long)}});
  const QString m = QString::number(kMargin);
  Element(w, QStringLiteral("w:pgMar"),
          {{QStringLiteral("w:top"), m}, {QStringLiteral("w:right"), m}, {QStringLiteral("w:bottom"), m},
           {QStringLiteral("w:left"), m}, {QStringLiteral("w:header"), QStringLiteral("709")},
           {QStringLiteral("w:footer"), QStringLiteral("709")}, {QStringLiteral("w:gutter"), QStringLiteral("0")}});
  w.EndElement();
  w.EndElement();
  w.EndElement();
}

}  // namespace kv_officemodel_impl

namespace kvom = kv_officemodel_impl;


// Measures with the same face as the tables, but without the small allowance WidestWord adds. Safe
// to call from any thread, as it takes the face's lock.
double KvWordTextTwips(const QString& text) {
  kvom::TWordFace& face = kvom::WordFace();
  std::lock_guard<std::mutex> lock(face.Lock);
  return kvom::WordTextTwips(face.Face.get(), text);
}

// --- the desktop ---

TkvOfficeOpener SetKvOfficeOpener(TkvOfficeOpener opener) {
  // Returns the former opener, so a caller can put it back later. After the swap the old one sits
  // in the argument. An empty opener brings the default back.
  QMutexLocker lock(&kvom::gLock);
  std::swap(kvom::gOpener, opener);
  return opener;
}

TkvOfficeProbe SetKvOfficeProbe(TkvOfficeProbe probe) {
  // Works as for the opener: the former probe is returned, and an empty one restores the default.
  QMutexLocker lock(&kvom::gLock);
  std::swap(kvom::gProbe, probe);
  return probe;
}

// Runs the opener on the calling thread; Show is what moves the call to the main thread. The copy
// lets the lock go before a call that may take long.
void KvOpenOfficeFile(const QString& fileName) {
  TkvOfficeOpener opener;
  {
    QMutexLocker lock(&kvom::gLock);
    opener = kvom::gOpener;
  }
  if (opener)
    opener(fileName);
  else
    kvom::DefaultOpen(fileName);
}

// The probe is copied and called outside the lock, as the opener is.
bool KvOfficeProgramInstalled(const QString& mimeType) {
  TkvOfficeProbe probe;
  {
    QMutexLocker lock(&kvom::gLock);
    probe = kvom::gProbe;
  }
  return probe ? probe(mimeType) : kvom::DefaultProbe(mimeType);
}

// Goes by the last suffix alone, in any case, and does not look into the file. Other suffixes give
// an empty text.
QString KvOfficeMimeType(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("xlsx")) return kvsMimeXlsx;
  if (suffix == QLatin1String("docx")) return kvsMimeDocx;
  return QString();
}

// The slash at the end matters, because KvOfficeExportFileName joins the folder and the name
// directly. The former folder is returned for putting back.
QString SetKvOfficeExportFolder(const QString& folder) {
  QMutexLocker lock(&kvom::gLock);
  QString old = kvom::gFolder;
  kvom::gFolder = WithTrailingSlash(folder);
  return old;
}

// A folder that was set wins, then the application's files, then the temporary folder. The lock is
// released before the application is asked.
QString KvOfficeExportFolder() {
  {
    QMutexLocker lock(&kvom::gLock);
    if (!kvom::gFolder.isEmpty()) return kvom::gFolder;
  }
  if (TkvApplication* app = KvApplicationIfExists()) return app->GetFilesPath(QStringLiteral("Export/"));
  return QDir::tempPath() + QStringLiteral("/Export/");
}

// Makes a file name from a free title: "Report a/b" becomes "Report a_b", a blank and the time
// stamp. The folder itself is not made here; TPackage does that.
QString KvOfficeExportFileName(const QString& title, const QString& suffix) {
  QString name = title.simplified();
  for (QChar& c : name)
    if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  // The cut at 100 characters can leave a blank at the end, which would double the one before the
  // stamp.
  name = name.left(100).trimmed();
  // Dots stand between the hours, minutes and seconds, as Windows allows no colon in a file name.
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
  name = name.isEmpty() ? stamp : name + QLatin1Char(' ') + stamp;
  const QString folder = KvOfficeExportFolder();
  QString fileName = folder + name + QLatin1Char('.') + suffix;
  // The stamp counts whole seconds, so a second export of the same title within one gets " (2)",
  // the next " (3)".
  for (int i = 2; QFileInfo::exists(fileName); ++i)
    fileName = folder + name + QStringLiteral(" (%1).").arg(i) + suffix;
  return fileName;
}

// --- Excel ---

QString KvExcelCellText(const QString& text) {
  // Makes a text fit for a cell: cuts it to the limit, then writes what XML cannot carry in
  // Excel's _xHHHH_ form. The cut comes first, so the escapes do not count towards the limit and
  // are not cut in half.
  QString source = text;
  if (source.size() > kvExcelMaxText) {
    qsizetype cut = kvExcelMaxText;
    // Steps back by one unit rather than keep half of a surrogate pair.
    if (source.at(cut - 1).isHighSurrogate()) --cut;
    source.truncate(cut);
  }
  // A quick look that lets ordinary texts through unchanged. It is stricter than needed: any
  // underscore or surrogate sends the text to the loop below, which then decides exactly.
  bool plain = true;
  for (qsizetype i = 0; i < source.size() && plain; ++i) {
    const char16_t c = source.at(i).unicode();
    plain = !(c < 0x20 && c != u'\t' && c != u'\n') && c != u'_' && !(c >= 0xD800 && c <= 0xDFFF) && c < 0xFFFE;
  }
  if (plain) return source;
  QString out;
  out.reserve(source.size() + 16);
  // Four hex digits in capitals with a small x, as Excel expects: a vertical tab becomes _x000B_.
  // The x is put back because toUpper raises it as well.
  auto code = [&](char32_t c) { out += QStringLiteral("_x%1_").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("_X"), QStringLiteral("_x")); };
  for (qsizetype i = 0; i < source.size(); ++i) {
    const QChar c = source.at(i);
    // A whole pair is one valid character and is copied as it is; a lone half reaches the escape
    // further down.
    if (c.isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate()) {
      out += c;
      out += source.at(++i);
    } else if (c == QLatin1Char('_') && i + 1 < source.size() && source.at(i + 1) == QLatin1Char('x')) {
      // Excel would read a text that really says _x0041_ as the letter A. Escaping its underscore
      // gives _x005F_x0041_, which shows as typed. Other underscores stay as they are.
      code(u'_');
    } else if (c == QLatin1Char('\r') || !kvom::XmlChar(c.unicode()) || c.isSurrogate()) {
      // CR is allowed in XML, but a parser turns it into LF on reading, so it is escaped too.
      code(c.unicode());
    } else {
      out += c;
    }
  }
  return out;
}

// Sets only the top left cell, however large the range is.
void TkvExcelRange::SetValue(const QString& text) { FSheet->SetText(FRect.Top, FRect.Left, text); }

// Writes a block from the range's top left cell on. Its size comes from the values, not from the
// range, and the rows may differ in length. The texts are moved out, and the caller's vector is
// left empty.
void TkvExcelRange::SetValues(std::vector<std::vector<QString>>&& values) {
  if (values.empty()) return;
  size_t width = 0;
  for (const auto& row : values) width = std::max(width, row.size());
  // Checks the far corner before anything is stored, so a block that does not fit throws and
  // leaves the sheet as it was.
  TkvExcelSheet::CheckCell(FRect.Top + static_cast<int>(values.size()) - 1, FRect.Left + static_cast<int>(width) - 1);
  auto& target = FSheet->Values;
  if (target.size() < FRect.Top - 1 + values.size()) target.resize(FRect.Top - 1 + values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    auto& row = target[FRect.Top - 1 + i];
    // A whole row can be taken over at once when it begins at the first column and there is
    // nothing to keep.
    if (row.empty() && FRect.Left == 1) {
      row = std::move(values[i]);
    } else {
      // The row only grows: two values from column 3 need a length of 4. Existing cells outside
      // the block keep their texts.
      if (row.size() < FRect.Left - 1 + values[i].size()) row.resize(FRect.Left - 1 + values[i].size());
      for (size_t j = 0; j < values[i].size(); ++j) row[FRect.Left - 1 + j] = std::move(values[i][j]);
    }
  }
  values.clear();
}

// Names the top left cell of the range. Names are compared without regard to case, and setting a
// known name again moves it instead of adding a second one.
void TkvExcelRange::SetName(const QString& name) {
  for (auto& n : FSheet->Names)
    if (n.first.compare(name, Qt::CaseInsensitive) == 0) {
      n.second = {FRect.Top, FRect.Left, FRect.Top, FRect.Left};
      return;
    }
  FSheet->Names.emplace_back(name, TkvExcelRect{FRect.Top, FRect.Left, FRect.Top, FRect.Left});
}

// The format is kept as text and becomes an id in NumberFormatId when the sheet is written.
void TkvExcelRange::SetNumberFormat(const QString& format) {
  FSheet->AddFormat({TkvExcelSheet::TFormat::NumberFormat, FRect, 0, format});
}

void TkvExcelRange::Merge() {
  // A single cell is nothing to merge.
  if (FRect.Top == FRect.Bottom && FRect.Left == FRect.Right) return;
  // As Excel does, merged areas the range overlaps become part of the new one.
  TkvExcelRect area = FRect;
  auto& merges = FSheet->Merges;
  // Each time the area grows it may reach merges already passed over, so the search starts again.
  // With A1:B1 and C1:D1 merged, merging B1:C1 grows to A1:C1 and then to A1:D1. Each turn removes
  // one merge, so the loop ends, and the merges left do not overlap the new one.
  for (bool grown = true; grown;) {
    grown = false;
    for (auto it = merges.begin(); it != merges.end(); ++it) {
      if (it->Left > area.Right || it->Right < area.Left || it->Top > area.Bottom || it->Bottom < area.Top) continue;
      area = {std::min(area.Top, it->Top), std::min(area.Left, it->Left), std::max(area.Bottom, it->Bottom),
              std::max(area.Right, it->Right)};
      // Erasing invalidates the iterator, so the inner loop must be left at once.
      merges.erase(it);
      grown = true;
      break;
    }
  }
  merges.push_back(area);
}

void TkvExcelRange::SetInteriorColor(int color) { FSheet->AddFormat({TkvExcelSheet::TFormat::Fill, FRect, color, {}}); }
void TkvExcelRange::SetWrapText(bool value) { FSheet->AddFormat({TkvExcelSheet::TFormat::Wrap, FRect, value ? 1 : 0, {}}); }
// The constant is kept as given; one that AlignName does not know has no effect in the file.
void TkvExcelRange::SetHorizontalAlignment(int value) { FSheet->AddFormat({TkvExcelSheet::TFormat::HAlign, FRect, value, {}}); }
void TkvExcelRange::SetVerticalAlignment(int value) { FSheet->AddFormat({TkvExcelSheet::TFormat::VAlign, FRect, value, {}}); }
// Only the continuous style draws borders; any other value takes them off again where an earlier
// format set them.
void TkvExcelRange::SetBordersLineStyle(int value) {
  FSheet->AddFormat({TkvExcelSheet::TFormat::Border, FRect, value == kvxlContinuous ? 1 : 0, {}});
}
// Measures the whole columns of the range, including the rows outside it.
void TkvExcelRange::AutoFitEntireColumn() { FSheet->AutoFit(FRect.Left, FRect.Right); }

// Rows and columns count from 1, and the last ones allowed are the limits themselves.
void TkvExcelSheet::CheckCell(int row, int column) {
  if (row < 1 || column < 1 || row > kvExcelMaxRows || column > kvExcelMaxColumns)
    throw Exception(kvom::kBadCell.arg(row).arg(column).arg(kvExcelMaxRows).arg(kvExcelMaxColumns));
}

// The range keeps a pointer to this sheet, so it must not outlive it.
TkvExcelRange TkvExcelSheet::Cells(int row, int column) {
  CheckCell(row, column);
  return TkvExcelRange(this, {row, column, row, column});
}

// Understands names given by SetName, not addresses such as A1, and throws on an unknown one. Two
// names joined by a colon give the rectangle spanning both in either order: cells B2 and D5 give
// B2:D5.
TkvExcelRange TkvExcelSheet::Range(const QString& reference) {
  auto find = [&](const QString& name) {
    for (const auto& n : Names)
      if (n.first.compare(name, Qt::CaseInsensitive) == 0) return n.second;
    throw Exception(kvom::kUnknownName.arg(name));
  };
  const qsizetype colon = reference.indexOf(QLatin1Char(':'));
  const TkvExcelRect a = find(colon < 0 ? reference : reference.left(colon));
  const TkvExcelRect b = colon < 0 ? a : find(reference.mid(colon + 1));
  return TkvExcelRange(this, {std::min(a.Top, b.Top), std::min(a.Left, b.Left), std::max(a.Bottom, b.Bottom),
                              std::max(a.Right, b.Right)});
}

// Rows are stored only as long as their last written cell, so any reader of Values must check the
// length first.
void TkvExcelSheet::SetText(int row, int column, const QString& text) {
  CheckCell(row, column);
  if (Values.size() < static_cast<size_t>(row)) Values.resize(row);
  auto& r = Values[row - 1];
  if (r.size() < static_cast<size_t>(column)) r.resize(column);
  r[column - 1] = text;
}

// Takes the longest line of each column, leaving out merged cells, whose text runs over several
// columns. It measures the texts present now; later ones do not widen the column.
void TkvExcelSheet::AutoFit(int left, int right) {
  auto merged = [&](int row, int column) {
    for (const TkvExcelRect& m : Merges)
      if (kvom::Inside(m, row, column)) return true;
    return false;
  };
  std::vector<int> longest(right - left + 1, 0);
  for (size_t row = 0; row < Values.size(); ++row) {
    const std::vector<QString>& texts = Values[row];
    for (int column = left; column <= right && static_cast<size_t>(column) <= texts.size(); ++column) {
      const QString& text = texts[column - 1];
      // A text no longer than the widest yet cannot widen the column.
      if (text.size() <= longest[column - left] || merged(static_cast<int>(row) + 1, column)) continue;
      longest[column - left] = std::max(longest[column - left], kvom::LongestLine(text));
    }
  }
  // A longest line of 12 gives a width of 14, the 2 being the margins WrappedLines takes off
  // again. A column without text keeps its width, and past the largest fit the texts wrap.
  for (int column = left; column <= right; ++column)
    if (longest[column - left] > 0) ColumnWidths[column] = std::min(kvExcelMaxFitWidth, longest[column - left] + 2.0);
}

// Columns that were never set count with the standard width.
double TkvExcelSheet::ColumnWidth(int column) const {
  const auto it = ColumnWidths.find(column);
  return it == ColumnWidths.end() ? kvExcelStandardWidth : it->second;
}

// Tells which column a text running on to the right ends in. With columns 8 wide, 20 characters
// need 22: 8, 16, 24, so it ends in the third. The search stops at the last column of a sheet, and
// a text that fits gives its own column.
int TkvExcelSheet::TextEndColumn(int row, int column) const {
  CheckCell(row, column);
  const QString text = static_cast<size_t>(row) <= Values.size() && static_cast<size_t>(column) <= Values[row - 1].size()
                           ? Values[row - 1][column - 1]
                           : QString();
  double need = kvom::LongestLine(text) + 2.0, width = ColumnWidth(column);
  while (width < need && column < kvExcelMaxColumns) width += ColumnWidth(++column);
  return column;
}

// A new workbook has one sheet from the start, so Worksheet(1) works at once.
TkvExcelWorkbook::TkvExcelWorkbook() { FSheets.push_back(std::make_unique<TkvExcelSheet>()); }

// Sheets count from 1. The workbook keeps owning the sheet.
TkvExcelSheet* TkvExcelWorkbook::Worksheet(int index) {
  if (index < 1 || index > static_cast<int>(FSheets.size())) throw Exception(QStringLiteral("Нет листа %1.").arg(index));
  return FSheets[index - 1].get();
}

void TkvExcelWorkbook::SaveAs(const QString& fileName) const {
  kvom::TPackage package(fileName);
  const QString sheetType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
  // The workbook must stay first, because ContentTypes points the package's root relationship at
  // the first entry.
  std::vector<std::pair<QString, QString>> types = {
      {QStringLiteral("/xl/workbook.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
      {QStringLiteral("/xl/styles.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")}};
  for (size_t i = 0; i < FSheets.size(); ++i)
    types.emplace_back(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1), sheetType);
  kvom::ContentTypes(package, types);
  // Shared by all the sheets, so that equal cells on different sheets get one style.
  std::map<kvom::TStyle, int> styles;
  for (size_t i = 0; i < FSheets.size(); ++i) {
    const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    package.AddPart(name.c_str(), [&](TkvXMLWriter& w) { kvom::WriteSheet(w, *FSheets[i], styles); });
  }
  package.AddPart("xl/styles.xml", [&](TkvXMLWriter& w) { kvom::WriteStyles(w, styles); });
  package.AddPart("xl/workbook.xml", [&](TkvXMLWriter& w) {
    w.StartElement(QStringLiteral("workbook"));
    w.WriteAttribute(QStringLiteral("xmlns"), QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    w.WriteAttribute(QStringLiteral("xmlns:r"), kvom::kRNs);
    w.StartElement(QStringLiteral("sheets"));
    // The r:id must match the relationship written below for the same sheet; that is how a reader
    // finds the sheet's part.
    for (size_t i = 0; i < FSheets.size(); ++i)
      kvom::Element(w, QStringLiteral("sheet"),
              {{QStringLiteral("name"), FSheets[i]->Name},
               {QStringLiteral("sheetId"), QString::number(i + 1)},
               {QStringLiteral("r:id"), QStringLiteral("rId%1").arg(i + 1)}});
    w.EndElement();
    // The names element is written only when some sheet has a name or title rows.
    bool any = false;
    for (const auto& sheet : FSheets) any = any || !sheet->Names.empty() || sheet->PageSetup.TitleRowsFirst > 0;
    if (any) {
      w.StartElement(QStringLiteral("definedNames"));
      for (size_t i = 0; i < FSheets.size(); ++i) {
        const TkvExcelSheet::TPageSetup& page = FSheets[i]->PageSetup;
        if (page.TitleRowsFirst <= 0) continue;
        w.StartElement(QStringLiteral("definedName"));
        // Excel's built-in name for the rows repeated on each printed page. It belongs to one
        // sheet, given by localSheetId, which counts from 0 while sheetId counts from 1.
        w.WriteAttribute(QStringLiteral("name"), QStringLiteral("_xlnm.Print_Titles"));
        w.WriteAttribute(QStringLiteral("localSheetId"), QString::number(i));
        // Rows 1 to 3 of a sheet Data give Data!$1:$3. A last row below the first one is raised to
        // it, so the range has at least one row.
        w.WriteText(QStringLiteral("%1!$%2:$%3")
                        .arg(kvom::QuotedSheet(FSheets[i]->Name))
                        .arg(page.TitleRowsFirst)
                        .arg(std::max(page.TitleRowsLast, page.TitleRowsFirst)));
        w.EndElement();
      }
      for (const auto& sheet : FSheets)
        for (const auto& [name, rect] : sheet->Names) {
          w.StartElement(QStringLiteral("definedName"));
          w.WriteAttribute(QStringLiteral("name"), name);
          // An absolute reference to one cell, such as Data!$B$4. There is no localSheetId here,
          // so the name holds for the whole workbook.
          w.WriteText(QStringLiteral("%1!$%2$%3").arg(kvom::QuotedSheet(sheet->Name), kvom::ColumnName(rect.Left)).arg(rect.Top));
          w.EndElement();
        }
      w.EndElement();
    }
    w.EndElement();
  });
  package.AddPart("xl/_rels/workbook.xml.rels", [&](TkvXMLWriter& w) {
    w.StartElement(QStringLiteral("Relationships"));
    w.WriteAttribute(QStringLiteral("xmlns"), kvom::kRelsNs);
    for (size_t i = 0; i < FSheets.size(); ++i)
      kvom::Relationship(w, QStringLiteral("rId%1").arg(i + 1),
                   QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"),
                   QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
    // The sheets take rId1 up to their count, so the styles use the next free number.
    kvom::Relationship(w, QStringLiteral("rId%1").arg(FSheets.size() + 1),
                 QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"),
                 QStringLiteral("styles.xml"));
    w.EndElement();
  });
  package.Close();
}

std::unique_ptr<TkvExcelApplication> TkvExcelApplication::Create() {
  return std::make_unique<TkvExcelApplication>();
}

// The application owns the workbook. The pointer stays good when more are added, as only the
// owning pointers move.
TkvExcelWorkbook* TkvExcelApplication::AddWorkbook() {
  FBooks.push_back(std::make_unique<TkvExcelWorkbook>());
  return FBooks.back().get();
}

// Showing means exporting: the workbook added last is saved under a fresh name and shown. False,
// or having no workbook, does nothing, and each further call with true writes another file. A
// failed save throws before anything is shown.
void TkvExcelApplication::SetVisible(bool value) {
  if (!value || FBooks.empty()) return;
  const QString fileName = KvOfficeExportFileName(DocumentTitle, QStringLiteral("xlsx"));
  FBooks.back()->SaveAs(fileName);
  kvom::Show(fileName, OnShow);
}

// --- Word ---

std::vector<QString> KvWordParagraphs(const QString& text) {
  // Starts with one empty paragraph, so the result is never empty. A break at the end opens
  // another: "a" and LF give "a" and an empty one.
  std::vector<QString> result(1);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // CR LF must make one break, or each would leave a blank paragraph.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      result.emplace_back();
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      // Both halves are copied together, because each alone would be dropped below. What XML
      // cannot carry is left out without notice, unlike in Excel cells, where it is escaped.
      result.back() += c;
      result.back() += text.at(++i);
    } else if (c == QLatin1Char('\t') || (kvom::XmlChar(c.unicode()) && !c.isSurrogate())) {
      result.back() += c;
    }
  }
  return result;
}

// Negative sizes count as 0. The cells lie in one vector, row after row. It is sized from FRows
// and FColumns, so the class must declare those two before it.
TkvWordTable::TkvWordTable(int rows, int columns)
    : FRows(std::max(rows, 0)), FColumns(std::max(columns, 0)), FCells(static_cast<size_t>(FRows) * FColumns) {}

// Uses the checks of the const version. Casting the const away is allowed, since the table itself
// is not const here.
TkvWordTable::TCell& TkvWordTable::Cell(int row, int column) {
  return const_cast<TCell&>(static_cast<const TkvWordTable*>(this)->Cell(row, column));
}

const TkvWordTable::TCell& TkvWordTable::Cell(int row, int column) const {
  if (row < 1 || column < 1 || row > FRows || column > FColumns)
    throw Exception(kvom::kBadTableCell.arg(row).arg(column).arg(FRows).arg(FColumns));
  // With four columns, row 2 and column 3 give 1 * 4 + 3 - 1 = 6. The cast comes first, so the
  // product is not computed in int.
  return FCells[static_cast<size_t>(row - 1) * FColumns + column - 1];
}

// Borders are numbered -1 to -6 and kept in slots 5 to 0, in line with kBorderNames. Other numbers
// are ignored here and read back as 0.
void TkvWordTable::SetBorderLineStyle(int item, int style) {
  if (item >= -6 && item <= -1) FBorders[item + 6] = style;
}

int TkvWordTable::BorderLineStyle(int item) const { return item >= -6 && item <= -1 ? FBorders[item + 6] : 0; }

// A position outside the text is moved to its nearest end. Tables at or after it shift with the
// text, so text put in exactly at a table lands before it: a table at 5 moves to 8 when three
// characters go in at 5.
void TkvWordDocument::InsertBefore(int position, const QString& text) {
  const int at = std::clamp(position, 0, static_cast<int>(Text.size()));
  Text.insert(at, text);
  for (auto& t : FTables)
    if (t.first >= at) t.first += static_cast<int>(text.size());
}

// Sorted by offset, as WriteDocument walks the tables in that order; the stable sort keeps tables
// at one offset in the order of adding. The returned pointer survives the sort, since only the
// owning pointers move, and belongs to the document.
TkvWordTable* TkvWordDocument::AddTable(int position, int rows, int columns) {
  auto table = std::make_unique<TkvWordTable>(rows, columns);
  TkvWordTable* result = table.get();
  FTables.emplace_back(std::clamp(position, 0, static_cast<int>(Text.size())), std::move(table));
  std::stable_sort(FTables.begin(), FTables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return result;
}

void TkvWordDocument::SaveAs(const QString& fileName) const {
  kvom::TPackage package(fileName);
  // The document comes first, as the root relationship is taken from the first entry.
  kvom::ContentTypes(package,
                     {{QStringLiteral("/word/document.xml"),
                       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")},
                      {QStringLiteral("/word/styles.xml"),
                       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml")}});
  package.AddPart("word/document.xml", [&](TkvXMLWriter& w) { kvom::WriteDocument(w, *this); });
  package.AddPart("word/styles.xml", [&](TkvXMLWriter& w) { kvom::WriteWordStyles(w); });
  package.AddPart("word/_rels/document.xml.rels", [&](TkvXMLWriter& w) {
    w.StartElement(QStringLiteral("Relationships"));
    w.WriteAttribute(QStringLiteral("xmlns"), kvom::kRelsNs);
    // Ties the styles to the document; without it a reader would not apply the font and cell
    // margins the column widths are measured for.
    kvom::Relationship(w, QStringLiteral("rId1"),
                       QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"),
                       QStringLiteral("styles.xml"));
    w.EndElement();
  });
  package.Close();
}

std::unique_ptr<TkvWordApplication> TkvWordApplication::Create() {
  return std::make_unique<TkvWordApplication>();
}

// Owned by the application, and the pointer stays good when further documents are added.
TkvWordDocument* TkvWordApplication::AddDocument() {
  FDocuments.push_back(std::make_unique<TkvWordDocument>());
  return FDocuments.back().get();
}

// Saves and shows the document added last, in the same way as the workbook's version.
void TkvWordApplication::SetVisible(bool value) {
  if (!value || FDocuments.empty()) return;
  const QString fileName = KvOfficeExportFileName(DocumentTitle, QStringLiteral("docx"));
  FDocuments.back()->SaveAs(fileName);
  kvom::Show(fileName, OnShow);
}
