/*
 * Connects document output to the user interface at start-up; the HTML view's sections are filled
 * by a builder that reads rows through an escaping source.
 */
#include "docs/kv_docs.h"

#include "docs/kv_docbuilder.h"
#include "docs/kv_officeexport.h"
#include "docs/kv_pdfview.h"
#include "ui/kv_fr_htmldataview.h"

QString TkvDocBuilderHtmlDataSetIntf::GetValue(const QString& fieldName) {
  return TkvDocBuilderDataSetIntf::GetValue(fieldName).toHtmlEscaped();
}

void InstallKvDocumentOutput() {
  InstallKvPDFView();
  InstallKvOfficeExport();
  SetKvHtmlTemplateFiller([](const QString& templateText, const QString& sectionName, TkvDataSet* rows) {
    // Builder and source live for this call only; rows is merely borrowed.
    TkvDocBuilder builder(templateText);
    TkvDocBuilderHtmlDataSetIntf source(rows);
    builder.ReplaceTable(sectionName, &source);
    return builder.Text;
  });
}
