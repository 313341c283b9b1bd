#pragma once
// Addresses of documents served by the web application's report path: every list that
// fetches a document over HTTP builds its address here.

#include <QString>

// base (trailing slashes dropped) + "/rudoded-war/getreport/" + the file name and
// extension percent-encoded ("#", "%", "+", "&" and blanks are part of the name, not of
// the address) + "?id=" + the encoded id.
QString kv_report_url(const QString& base, const QString& fileName, const QString& extension, const QString& id);
// The address of an order's file: its name made safe (MakeSafeFileName, 255; empty:
// "report") and its format in lower case (empty: "docx"), then kv_report_url.
QString kv_report_file_url(const QString& base, const QString& name, const QString& format, const QString& id);
// The address of a stored document known by its file name on the server: the name
// without its extension made safe (MakeSafeFileName, 255), its extension kept (none:
// "DOCX"), and the whole file name as the id.
QString kv_stored_document_url(const QString& base, const QString& fileNameOnDisc);
