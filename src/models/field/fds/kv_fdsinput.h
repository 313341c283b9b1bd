#pragma once
// The FDS input file as the client writes it for the outside solver.

#include <QString>

// The text as UTF-8 without a byte-order mark. Written beside the target and renamed into
// place, so a failed write leaves the previous file whole. Raises with the system's reason.
void KvWriteFdsInput(const QString& path, const QString& text);
