#include "docs/kv_docs.h"

#include "docs/kv_docbuilder.h"
#include "docs/kv_pdfview.h"
#include "ui/kv_fr_htmldataview.h"

void InstallKvDocumentOutput() {
  InstallKvPDFView();
  SetKvHtmlTemplateFiller([](const QString& templateText, const QString& sectionName, TkvDataSet* rows) {
    TkvDocBuilder builder(templateText);
    TkvDocBuilderDataSetIntf source(rows);
    builder.ReplaceTable(sectionName, &source);
    return builder.Text;
  });
}
