// The address of a stored document: its name made safe and percent-encoded, its
// extension kept (none: DOCX), the whole file name as the encoded id.

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "ui/kv_reporturl.h"

namespace reporturl_test {

TEST(StoredDocumentUrl, NameIsMadeSafeAndEncoded) {
  struct Case {
    QString File, Path;
  } cases[] = {
      {"A:B", "A-B.DOCX"},
      {"fz123", "fz123.DOCX"},
      {"SP1:2020.docx", "SP1-2020.docx"},
      {"a.b.pdf", "a.b.pdf"},
      {"x #1&y+z 50%.html", "x #1&y+z 50%.html"},
      {"dir.v1/file", "dir.v1_file.DOCX"},
      {"a?b*c;d|e<f>g\"h[i]", "a_b_c_d_e_f_g_h_i_.DOCX"},
      {"Закон.doc", "Закон.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.toStdString());
    const QString text = kv_stored_document_url(QStringLiteral("http://host:8080/"), c.File);
    EXPECT_TRUE(text.startsWith(QStringLiteral("http://host:8080/rudoded-war/getreport/"))) << text.toStdString();
    const QUrl url(text, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << text.toStdString();
    EXPECT_FALSE(url.hasFragment()) << text.toStdString();
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/rudoded-war/getreport/") + c.Path);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1) << text.toStdString();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), c.File);
  }
  // a name longer than a file name may be is cut, its extension kept
  const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".pdf");
  const QUrl url(kv_stored_document_url(QStringLiteral("http://h"), longName));
  EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/rudoded-war/getreport/") + QString(255, QLatin1Char('n')) +
                                              QStringLiteral(".pdf"));
}

}  // namespace reporturl_test
