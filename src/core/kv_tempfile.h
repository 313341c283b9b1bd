#pragma once
// Unique temporary file names; the file is created empty so the name stays taken.

#include <QString>

// A new empty file in the system's temporary folder; empty text on failure.
QString NewTempFileName();
// A new empty file in `folder`; empty text on failure. An empty folder means the
// current directory.
QString GetTempFileNameIn(const QString& folder);
