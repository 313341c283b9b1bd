#pragma once
// Start-up hook of document output: the PDF view for the viewer and page chooser, and
// the document builder as the HTML data view's template filler.

// Installs both; the application calls it once at start-up.
void InstallKvDocumentOutput();
