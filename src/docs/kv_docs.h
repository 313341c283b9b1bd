#pragma once
// Start-up hook of document output: the PDF view for the viewer and page chooser, the
// Word and Excel export of table frames, and the document builder as the HTML data view's
// template filler.

#include "docs/kv_docbuilder.h"

// The HTML data view's row source: query values are text, so "&", "<", ">" and '"' reach
// the page escaped and a value cannot inject markup.
class TkvDocBuilderHtmlDataSetIntf : public TkvDocBuilderDataSetIntf {
public:
  using TkvDocBuilderDataSetIntf::TkvDocBuilderDataSetIntf;
  QString GetValue(const QString& fieldName) override;
};

// Installs all three; the application calls it once at start-up.
void InstallKvDocumentOutput();
