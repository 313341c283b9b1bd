#pragma once
// The PDF renderer the view is built on: opening documents, page count and size,
// drawing a page into a painter and copying pages into a new file. Documents are
// opaque handles; nullptr is "none". Paths are UTF-8.

#include <QByteArray>

#include <cstdint>

class QPainter;

namespace kvpdf {

struct TDocument;
using THandle = TDocument*;

// nullptr when the file cannot be read as a PDF (or needs a password).
THandle OpenFile(const QByteArray& utf8Path);
// The bytes are copied; nullptr when they are no PDF.
THandle OpenFromMemory(const void* data, int64_t count);
void Free(THandle doc);
// False for no document or a document without pages.
bool GetPageCount(THandle doc, int32_t* count);
// The page's natural size in points; false (sizes untouched) for a bad handle or index.
bool GetPageSize(THandle doc, int32_t index, float* width, float* height);
// Draws the page scaled to fill (x, y, width, height), antialiased on white. False when
// it was not drawn (bad arguments, renderer failure, aborted).
bool DrawPage(THandle doc, int32_t index, QPainter* painter, int x, int y, int width, int height);
// The listed pages of the source file into a new PDF at dest. The destination is
// replaced only when the whole new file has been written. 1 on success, 0 otherwise.
int SavePagesFromFile(const QByteArray& utf8Source, const QByteArray& utf8Dest, const int32_t* pages, int count);
// Asks a draw running on another thread to stop; safe from any thread.
void Abort(THandle doc);

}  // namespace kvpdf
