/*
 * Builds document addresses in three steps: choose a file name and extension, make the name safe,
 * then encode the parts into the path. The order-file and stored-document functions differ in how
 * they fill gaps, and both end in kv_report_url.
 */
#include "ui/kv_reporturl.h"

#include <QUrl>

#include "ui/kv_f_httpdownloadfile.h"

QString kv_report_url(const QString& base, const QString& fileName, const QString& extension, const QString& id) {
  QString root = base;
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  // The name and extension are encoded together: "a b" and "pdf" give "a%20b.pdf". The point is
  // added even for an empty extension.
  return root + QStringLiteral("/rudoded-war/getreport/") +
         QString::fromLatin1(QUrl::toPercentEncoding(fileName + QLatin1Char('.') + extension)) +
         QStringLiteral("?id=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString kv_report_file_url(const QString& base, const QString& name, const QString& format, const QString& id) {
  QString file = MakeSafeFileName(name, 255);
  if (file.isEmpty())
    file = QStringLiteral("report");
  QString extension = format.toLower();
  if (extension.isEmpty())
    extension = QStringLiteral("docx");
  return kv_report_url(base, file, extension, id);
}

QString kv_stored_document_url(const QString& base, const QString& fileNameOnDisc) {
  // a point before the last path or drive delimiter belongs to a folder, not to the file
  int dot = -1;
  for (int i = fileNameOnDisc.size() - 1; i >= 0; --i) {
    const QChar c = fileNameOnDisc.at(i);
    if (c == QLatin1Char('.')) {
      dot = i;
      break;
    }
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
      break;
  }
  // "act.pdf" gives "act" and "pdf"; "docs.v1/act" stops at the slash and gives the whole text and
  // "DOCX". A name ending in a point has an empty extension, not "DOCX".
  const QString stem = dot < 0 ? fileNameOnDisc : fileNameOnDisc.left(dot);
  const QString extension = dot < 0 ? QStringLiteral("DOCX") : fileNameOnDisc.mid(dot + 1);
  return kv_report_url(base, MakeSafeFileName(stem, 255), extension, fileNameOnDisc);
}
