/*
 * Associates a file extension with the program on a freedesktop system. Register checks the input,
 * then writes a MIME package that maps the extension to a type, a desktop entry that says how to
 * open that type, and the default application in mimeapps.list. The three are tied together by
 * names derived from the extension, in ProgID, MimeType and DesktopFileName. Files are rewritten
 * only when their bytes differ, so repeating a registration reports no change.
 */
#include "core/kv_filetypeinfo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/kv_inifile.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace kv_filetypeinfo_impl {

const QString kvsBadExtension = QStringLiteral("Недопустимое расширение файла '%s'");
const QString kvsFolderNotCreated = QStringLiteral("Не удалось создать папку '%s'");
const QString kvsFileNotWritten = QStringLiteral("Не удалось записать файл '%s': %s");
const QString kvsNoExecutable = QStringLiteral("Не известен путь к программе");

const QString MimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString MimeAppsSection = QStringLiteral("Default Applications");

// Plain ASCII only, as the extension goes into file names, a MIME type and a glob pattern. A "/"
// would change the path, and "*" or "?" would act as a wildcard.
bool IsExtensionChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' || u == '+';
}

// A string value of a desktop entry: backslash and control characters escaped, a
// leading blank kept.
QString DesktopString(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\\'))
      out += QLatin1String("\\\\");
    else if (c == QLatin1Char('\n'))
      out += QLatin1String("\\n");
    else if (c == QLatin1Char('\r'))
      out += QLatin1String("\\r");
    else if (c == QLatin1Char('\t'))
      out += QLatin1String("\\t");
    else if (c == QLatin1Char(' ') && i == 0)
      out += QLatin1String("\\s");
    else
      out += c;
  }
  return out;
}

// One argument of an Exec line: always quoted, with ", `, $ and \ escaped inside the
// quotes and "%" doubled, so no path can turn into a field code or a second argument.
QString ExecArgument(const QString& arg) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : arg) {
    // For example, /opt/a$b/100% becomes "/opt/a\$b/100%%", with the quotes as part of the result.
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  quoted += QLatin1Char('"');
  return quoted;
}

void MakeFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw Exception(Format(kvsFolderNotCreated, {folder}));
}

// Writes through a temporary file renamed into place; false when the file already
// held these bytes.
bool WriteFileIfChanged(const QString& fileName, const QByteArray& bytes) {
  {
    // The inner block closes the file before it is replaced. Comparing sizes first saves reading a
    // file that must differ; a missing file fails to open and so is written, even for empty bytes.
    QFile current(fileName);
    if (current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return false;
  }
  // The folder must come first, since QSaveFile creates its temporary file next to the target.
  MakeFolder(QFileInfo(fileName).absolutePath());
  QSaveFile file(fileName);
  // The target is replaced only by commit, so a failed open or a short write leaves the previous
  // file in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(Format(kvsFileNotWritten, {fileName, file.errorString()}));
  return true;
}

}  // namespace kv_filetypeinfo_impl

TkvFileTypeInfo::TkvFileTypeInfo(TCollection* collection) : TCollectionItem(collection) {}

QString TkvFileTypeInfo::ProgID() const { return kvsFileProgIDPrefix + FExtension; }

QString TkvFileTypeInfo::MimeType() const {
  // Lower case and hyphens give the type one plain form: an extension ".Abc" ends up as "-abc".
  // Extensions that differ only in case therefore share a type, though not a ProgID.
  QString name = ProgID().toLower();
  name.replace(QLatin1Char('.'), QLatin1Char('-'));
  return QStringLiteral("application/x-") + name;
}

QString TkvFileTypeInfo::DesktopFileName() const { return ProgID() + QStringLiteral(".desktop"); }

void TkvFileTypeInfo::CheckExtension() const {
  // At least a dot and one character: ".ab" passes, "." and "ab" do not. The size test also guards
  // the access to the first character. A second dot is refused by the loop, so ".tar.gz" is not
  // valid.
  bool valid = FExtension.size() >= 2 && FExtension[0] == QLatin1Char('.');
  for (qsizetype i = 1; valid && i < FExtension.size(); ++i)
    valid = kv_filetypeinfo_impl::IsExtensionChar(FExtension[i]);
  if (!valid) throw Exception(Format(kv_filetypeinfo_impl::kvsBadExtension, {FExtension}));
}

QByteArray TkvFileTypeInfo::DesktopEntry(const TkvFileAssociationPlaces& places) const {
  using namespace kv_filetypeinfo_impl;
  const QString name = FDescription.isEmpty() ? ProgID() : FDescription;
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
  text += QStringLiteral("Name=") + DesktopString(name) + QLatin1Char('\n');
  // Two layers of escaping in this order: first the quoting of the argument, then that of a string
  // value, which is undone first on reading. A "$" in the path becomes \$ and then \\$. The %f
  // stays outside both, so it remains the field code for the opened file.
  text += QStringLiteral("Exec=") + DesktopString(ExecArgument(places.ExecutablePath)) + QStringLiteral(" %f\n");
  // A negative index means no icon; the line is then left out, as in MimePackage.
  if (FIconIndex >= 0)
    text += QStringLiteral("Icon=") + DesktopString(places.IconNamePrefix + QString::number(FIconIndex)) +
            QLatin1Char('\n');
  text += QStringLiteral("MimeType=") + MimeType() + QStringLiteral(";\nNoDisplay=true\nTerminal=false\n");
  return text.toUtf8();
}

QByteArray TkvFileTypeInfo::MimePackage(const TkvFileAssociationPlaces& places) const {
  using namespace kv_filetypeinfo_impl;
  // The XML declaration is written by hand, which is why the writer's own preamble is switched off
  // below.
  QByteArray bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  QBuffer buffer(&bytes);
  // Append makes the writer continue after the declaration; otherwise output would start at
  // position 0, on top of it.
  buffer.open(QIODevice::WriteOnly | QIODevice::Append);
  TkvXMLWriter writer;
  writer.SetEncoding(TkvXMLEncoding::UTF8);
  writer.SetWritePreamble(false);
  writer.SetFormatting(true);
  writer.BeginDocument(&buffer);
  writer.StartElement(QStringLiteral("mime-info"));
  writer.WriteAttribute(QStringLiteral("xmlns"), MimeNamespace);
  writer.StartElement(QStringLiteral("mime-type"));
  writer.WriteAttribute(QStringLiteral("type"), MimeType());
  writer.StartElement(QStringLiteral("comment"));
  writer.WriteText(FDescription.isEmpty() ? ProgID() : FDescription);
  writer.EndElement();
  if (FIconIndex >= 0) {
    writer.StartElement(QStringLiteral("icon"));
    writer.WriteAttribute(QStringLiteral("name"), places.IconNamePrefix + QString::number(FIconIndex));
    writer.EndElement();
  }
  writer.StartElement(QStringLiteral("glob"));
  // The extension already holds its dot, so ".abc" gives the pattern "*.abc".
  writer.WriteAttribute(QStringLiteral("pattern"), QLatin1Char('*') + FExtension);
  writer.EndElement();
  writer.EndElement();
  writer.EndElement();
  writer.EndDocument();
  buffer.close();
  bytes.replace("\r\n", "\n");  // the writer breaks lines the Windows way
  if (!bytes.endsWith('\n')) bytes += '\n';
  return bytes;
}

bool TkvFileTypeInfo::Register(const TkvFileAssociationPlaces& places) const {
  using namespace kv_filetypeinfo_impl;
  // Runs before anything is written, because the extension becomes part of the paths below.
  CheckExtension();
  if (places.ExecutablePath.isEmpty()) throw Exception(kvsNoExecutable);
  bool changed = false;
  // With |= each write is carried out whatever the earlier ones returned; a short-circuiting ||
  // would skip the rest after the first change. If a later step raises, the files written so far
  // stay, and a repeated call finds them equal and goes on to the remaining steps.
  changed |= WriteFileIfChanged(places.DataHome + QStringLiteral("/mime/packages/") + ProgID() + QStringLiteral(".xml"),
                                MimePackage(places));
  changed |=
      WriteFileIfChanged(places.DataHome + QStringLiteral("/applications/") + DesktopFileName(), DesktopEntry(places));
  MakeFolder(places.ConfigHome);
  TkvIniFile mimeApps(places.ConfigHome + QStringLiteral("/mimeapps.list"));
  // The entry is the desktop file's name without a folder, matching the file written under
  // applications above. It is written only when it differs, so an existing default for this type
  // is replaced but an equal one does not count as a change.
  if (mimeApps.ReadString(MimeAppsSection, MimeType(), QString()) != DesktopFileName()) {
    mimeApps.WriteString(MimeAppsSection, MimeType(), DesktopFileName());
    changed = true;
  }
  return changed;
}
