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
// Asks a draw or an enumeration running on another thread to stop; safe from any
// thread. It holds while the document stays open: an abort sent before the work starts
// still ends it.
void Abort(THandle doc);
bool AbortRequested(THandle doc);

// One painted path of a page, in the page's device space at 72 dpi from the crop box's
// top-left corner (y down): letters M, L, C with their operands in order, a lower-case
// letter for the segment that closes a subpath; Matrix (a b c d e f) maps them.
struct TPageNode {
  int32_t Kind = 0;  // 2 stroked path, 3 filled path
  const char* Commands = nullptr;
  int32_t CommandCount = 0;
  const float* Operands = nullptr;
  int32_t OperandCount = 0;
  uint32_t Color = 0;  // 0x00BBGGRR
  float Matrix[6] = {1, 0, 0, 1, 0, 0};
};
using TPageNodeCallback = void (*)(void* user, const TPageNode* node);
enum : int32_t { kvPageNodeStroke = 2, kvPageNodeFill = 3 };

// Calls back once per stroked or filled path of the page (shadings, images and text give
// none). False for a bad handle or index, a renderer failure or an abort.
bool EnumPageNodes(THandle doc, int32_t index, void* user, TPageNodeCallback callback);

// What the page-content reader opens again: the document's bytes, else its file.
struct TDocumentSource {
  QByteArray Bytes;
  QByteArray Path;  // UTF-8
};
TDocumentSource SourceOf(THandle doc);

}  // namespace kvpdf
