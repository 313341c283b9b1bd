/*
 * Turns drawing calls into page content in one of two ways, chosen by FDirectMode: as nodes and
 * text lines in the tree under FCurrent, or as lines written straight to DirectStream. FCurrent
 * and FStack track the open layers and clip regions in both modes. A path held by HoldPath has not
 * reached the page yet, so the routines that add content or change the container call WriteHeld
 * first, which keeps the drawing order. Write closes the direct content and copies it out, or lets
 * the tree write itself.
 */
#include "docs/pdf/kv_pdfcanvas.h"

#include <QBuffer>

#include <algorithm>

#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdfimage.h"
#include "docs/pdf/kv_pdfobjects.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

namespace kv_pdfcanvas_impl {

// "m" to the first point, "l" to each of the others.
void AddPolyline(TPDFPathCommandList& commands, const TPDFPoint* points, int count) {
  // Reads points[0] without a test, so callers pass at least one point.
  commands.Reserve(count);
  MoveTo(&commands, points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(&commands, points[i].x, points[i].y);
}

}  // namespace kv_pdfcanvas_impl

using namespace kv_pdfcanvas_impl;

TPDFCanvas::TPDFCanvas() : FCurrent(this) {}

TPDFCanvas::~TPDFCanvas() {
  Clear();
  // the font may still ask the canvas for its list while it goes
  FFont.reset();
}

// The layer list, the stack and FCurrent only point into the tree, so they are emptied before the
// base class frees the nodes. The direct stream goes before its file, because it was built on a
// plain pointer to it.
void TPDFCanvas::Clear() {
  FHeldFill.reset();
  FHeldStroke.reset();
  FLayers.clear();
  FStack.clear();
  FStates.clear();
  FCurrent = this;
  FDirectStream.reset();
  FDirectFile.reset();
  TPDFChildContainer::Clear();
}

void TPDFCanvas::SetDirectMode() {
  // A second call must stop here, since Clear would throw away what was already drawn directly.
  if (FDirectMode) return;
  FDirectMode = true;
  Clear();
}

TPDFBufferedStream* TPDFCanvas::DirectStream() {
  // WriteHeld can come back here through WriteDirect and create the stream itself, so the test for
  // a missing stream follows it. The held lines are then in the stream ahead of whatever the
  // caller writes.
  WriteHeld();
  if (!FDirectStream) {
    FDirectFile = std::make_shared<TkvPDFTempFileStream>();
    FDirectStream = std::make_unique<TPDFBufferedStream>(FDirectFile.get(), false);
  }
  return FDirectStream.get();
}

std::shared_ptr<QIODevice> TPDFCanvas::DirectContent() {
  // Done before the stream test: a held path may be the only drawing on the page, and writing it
  // is what creates the stream.
  if (FDirectMode) WriteHeld();
  if (!FDirectMode || !FDirectStream) return nullptr;
  SetContainer(nullptr);
  FDirectStream->ReleaseBuffer();
  return FDirectFile;
}

void TPDFCanvas::ReleaseDirectBuffer() {
  if (FDirectStream) FDirectStream->ReleaseBuffer();
}

void TPDFCanvas::AddChild(TPDFGraphic* graphic) {
  if (FDirectMode) throw Exception(QStringLiteral("Нельзя создать объект во время прямой записи данных"));
  AddToCurrent(graphic);
}

// The comparison with this also prevents endless recursion, as the canvas's own AddChild leads
// back here.
void TPDFCanvas::AddToCurrent(TPDFGraphic* graphic) {
  WriteHeld();
  if (FCurrent != this && !FDirectMode)
    FCurrent->AddChild(graphic);
  else
    TPDFChildContainer::AddChild(graphic);
}

template <class T>
T* TPDFCanvas::Adopt(std::unique_ptr<T> node) {
  // The node is released only after AddChild returns, so if that throws, the unique_ptr still
  // frees it.
  AddChild(node.get());
  return node.release();
}

void TPDFCanvas::SetContainer(TPDFChildContainer* container) {
  if (container == FCurrent) return;
  // A held path belongs to the container that was current when it was held, so it is written
  // before FCurrent changes.
  WriteHeld();
  if (container && container != this) {
    // The stack keeps the parents, outermost first. With layer A open and clip B opened inside it,
    // the stack is canvas, A and FCurrent is B.
    FStack.push_back(FCurrent);
    FCurrent = container;
    if (FDirectMode) container->WriteBegin(DirectStream());
    return;
  }
  if (FDirectMode)
    while (PopContainer()) {
    }
  FStack.clear();
  FCurrent = this;
}

// Steps back to the parent container. In direct mode the end lines are written while the closed
// one is still current, and a clip region that was opened twice is freed only when its last
// opening is closed.
bool TPDFCanvas::PopContainer() {
  if (FStack.empty()) return false;
  WriteHeld();
  TPDFGraphic* closed = FCurrent;
  if (FDirectMode) static_cast<TPDFChildContainer*>(closed)->WriteEnd(DirectStream());
  FCurrent = FStack.back();
  FStack.pop_back();
  // a clip region has done its work once closed; keeping it would grow with the drawing
  if (FDirectMode && dynamic_cast<TPDFClipRegion*>(closed) &&
      std::find(FStack.begin(), FStack.end(), closed) == FStack.end() && closed != FCurrent)
    delete closed;
  return true;
}

TPDFLayer* TPDFCanvas::Layers(int index) const {
  if (index < 0 || index >= LayerCount()) throw PDFExceptionInvalidIndex(index);
  return FLayers[static_cast<size_t>(index)];
}

TPDFLayer* TPDFCanvas::FindLayer(const QByteArray& key) const {
  for (TPDFLayer* layer : FLayers)
    if (layer->Key().compare(key, Qt::CaseInsensitive) == 0) return layer;
  return nullptr;
}

TPDFLayer* TPDFCanvas::AddLayer(const QString& name, bool activate) {
  int number = LayerCount() + 1;
  while (FindLayer("/oc" + QByteArray::number(number))) ++number;
  const QString shown = name.isEmpty() ? QStringLiteral("Layer %1").arg(number) : name;
  auto layer = std::make_unique<TPDFLayer>(shown, "/oc" + QByteArray::number(number));
  // AddChild would raise in direct mode, so the layer goes in through AddToCurrent. The tree holds
  // the node; FLayers only refers to it.
  AddToCurrent(layer.get());
  TPDFLayer* added = layer.release();
  FLayers.push_back(added);
  if (activate) SetContainer(added);
  return added;
}

void TPDFCanvas::AddResource(const QByteArray& category, const QByteArray& name, const PDFVar& value) {
  if (!FResources)
    throw Exception(QStringLiteral("Для объекта %1 не установлен словарь ресурсов.").arg("TPDFCanvas"));
  FResources->SubDictionary(category).SetValue(name, value);
}

void TPDFCanvas::UseFont(TPDFFont* font) {
  if (font) AddResource(PDFText::Font, font->Name(), font->GetReference());
}

TPDFCanvasFont* TPDFCanvas::GetFont() {
  if (!FFont) FFont = std::make_unique<TPDFCanvasFont>(this);
  return FFont.get();
}

void TPDFCanvas::SetFont(TkvFont* font) {
  TPDFCanvasFont* own = GetFont();
  // A null font changes nothing, but the canvas font has been created by then. Passing the canvas
  // font itself skips the copy.
  if (font && font != own) own->Assign(font);
}

TPDFFont* TPDFCanvas::GetPDFFont() { return GetFont()->GetPDFFont(); }

void TPDFCanvas::WriteCommand(const QByteArray& text) {
  if (FDirectMode) {
    WriteOperator(DirectStream(), text, true);
    return;
  }
  TPDFByteChunks& lines = RecordedLines()->Lines();
  lines.Append(text);
  lines.Append(PDFText::CRLF, 2);
}

template <class Apply>
void TPDFCanvas::ApplyTransform(Apply apply) {
  // FMatrix is scratch space, reset for each call, and holds no running total. Translate followed
  // by Scale therefore gives two "cm" lines, which the PDF reader multiplies together.
  FMatrix.Identity();
  apply(FMatrix);
  if (FDirectMode) {
    FMatrix.Write(DirectStream(), PDFText::OpConcat);
    return;
  }
  TPDFLineBlock block(&RecordedLines()->Lines());
  block.MatrixLine(FMatrix, PDFText::OpConcat);
  block.Flush();
}

void TPDFCanvas::Translate(float tx, float ty) {
  ApplyTransform([=](TPDFMatrix& m) { m.Translate(tx, ty); });
}

void TPDFCanvas::Scale(float sx, float sy) {
  ApplyTransform([=](TPDFMatrix& m) { m.Scale(sx, sy); });
}

void TPDFCanvas::Rotate(float degrees) {
  ApplyTransform([=](TPDFMatrix& m) { m.Rotate(degrees); });
}

void TPDFCanvas::SetLineDash(const PDFLineDash& dash) {
  if (dash == FLineDash) return;
  FLineDash = dash;
  if (FDirectMode)
    PDFWriteBytes(DirectStream(), PDFDashLine(FLineDash));
  else
    RecordedLines()->Lines().Append(PDFDashLine(FLineDash));
}

// Equal states share one object, so many paths with the same opacity add a single resource. The
// number is the count plus one: the first state is "/GS1", the second different one "/GS2".
QByteArray TPDFCanvas::GetGraphicStateName(const TPDFGraphicState& state) {
  for (TPDFGraphicStateObject* object : FStates)
    if (object->State().Equals(state)) return object->Name();
  if (!FObjects) throw Exception(QStringLiteral("Канва не связана со списком объектов документа"));
  auto* object = new TPDFGraphicStateObject(FObjects, state);
  object->SetName("/GS" + QByteArray::number(GraphicStateCount() + 1));
  FStates.push_back(object);
  AddResource(PDFText::ExtGState, object->Name(), object->GetReference());
  return object->Name();
}

void TPDFCanvas::DrawPathDirect(const TPDFPoint* points, int count, bool pairs, bool closed) {
  TPDFLineBlock block(DirectStream());
  bool opened = false;
  if (FAlpha != 1) {
    TPDFGraphicState state;
    state.SetAlpha(FAlpha);
    state.Stroking = true;
    const QByteArray name = GetGraphicStateName(state);
    if (!name.isEmpty()) {
      // The "q" here and the "Q" at the end enclose the path, so its opacity does not carry over
      // to later drawing.
      opened = true;
      block.AppendText("q\r\n" + name + " gs\r\n");
    }
  }
  block.ColorLine(FColor, PDFText::OpStrokeColor);
  block.NumbersLine(&FLineWidth, 1, PDFText::OpLineWidth);
  if (pairs) {
    for (int i = 0; i + 1 < count; i += 2) block.Polyline(points + i, 2);
  } else {
    block.Polyline(points, count);
  }
  if (closed) block.PathCommand(pdfPathClose, nullptr, 0);
  // Room for the longer ending: "S", "Q" and two line breaks make 6 bytes.
  block.Reserve(6);
  if (opened)
    block.Append("S\r\nQ\r\n", 6);
  else
    block.Append("S\r\n", 3);
  block.Flush();
}

// A count of 0 gives a path with only the style set, which StrokePoints relies on. With pairs the
// count must be even, because each step reads two points.
std::unique_ptr<TPDFStrokePath> TPDFCanvas::MakeStroke(const TPDFPoint* points, int count, bool pairs,
                                                       bool closed) const {
  auto path = std::make_unique<TPDFStrokePath>();
  path->SetAlpha(FAlpha);
  path->SetColor(FColor);
  path->SetLineWidth(FLineWidth);
  if (pairs) {
    path->Commands().Reserve(count);
    for (int i = 0; i < count; i += 2) AddPolyline(path->Commands(), points + i, 2);
  } else if (count > 0) {
    AddPolyline(path->Commands(), points, count);
    if (closed) AddCommand(&path->Commands(), pdfPathClose, 0, TPDFPoint());
  }
  return path;
}

TPDFStrokePath* TPDFCanvas::DrawLines(const TPDFPoint* points, int count) {
  if (!points || count <= 1) return nullptr;
  count -= count % 2;
  if (FDirectMode) {
    DrawPathDirect(points, count, true, false);
    return nullptr;
  }
  return Adopt(MakeStroke(points, count, true, false));
}

TPDFStrokePath* TPDFCanvas::DrawPolyline(const TPDFPoint* points, int count, bool closed) {
  if (!points || count <= 0) return nullptr;
  if (FDirectMode) {
    DrawPathDirect(points, count, false, closed);
    return nullptr;
  }
  return Adopt(MakeStroke(points, count, false, closed));
}

void TPDFCanvas::StrokePoints(const TPDFPoint* points, int count, bool pairs, bool closed) {
  // Trimmed before the test: 5 points become 4, two segments, while a single point becomes 0 and
  // is refused. Without pairs one point is enough.
  if (pairs) count -= count % 2;
  if (!points || count <= (pairs ? 1 : 0)) return;
  if (FDirectMode) {
    DrawPathDirect(points, count, pairs, closed);
    return;
  }
  // the lines straight from the points: no node keeps them
  auto path = MakeStroke(points, 0, pairs, false);
  TPDFLineBlock block(&path->CommandText());
  if (pairs) {
    for (int i = 0; i < count; i += 2) block.Polyline(points + i, 2);
  } else {
    block.Polyline(points, count);
    if (closed) block.PathCommand(pdfPathClose, nullptr, 0);
  }
  block.Flush();
  AddFinishedPath(std::move(path));
}

void TPDFCanvas::AddFinishedPath(std::unique_ptr<TPDFPath> path) {
  if (!path) return;
  if (FDirectMode) {
    WriteDirect(path.get());
    return;
  }
  // Earlier held paths must come first. Direct mode needs no such call, as WriteDirect gets there
  // through DirectStream.
  WriteHeld();
  AddRecordedPath(std::move(path));
}

void TPDFCanvas::AddRecordedPath(std::unique_ptr<TPDFPath> path) {
  // a matrix or a transparency state is written by the path itself at the save
  if (path->HasMatrix() || path->Alpha() != 1) {
    AddToCurrent(path.release());
    return;
  }
  TPDFLineBlock block(&RecordedLines()->Lines());
  path->WriteTo(block);
  block.Flush();
}

void TPDFCanvas::FinishNode(TPDFGraphic* node) {
  if (FDirectMode || !node || FHeldFill || FHeldStroke) return;
  TPDFGraphic* container = FCurrent;
  const int count = container->ChildCount();
  // Only the last child can be turned into text; an earlier one would move behind what was drawn
  // after it.
  if (count == 0 || container->Children(count - 1) != node) return;
  QByteArray text;
  {
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    node->Write(&buffer);  // still in place: it may ask for its canvas
  }
  // The text is complete by now, and the caller's pointer is dead from here on. The node has to be
  // gone before RecordedLines looks at the last child, so that the text can join a lines node
  // standing before it.
  delete node;
  RecordedLines()->Lines().Append(text);
}

// Only the last child is reused, since appending to an earlier lines node would change the drawing
// order. Held paths are written first because they may themselves add the node that ends up last.
TPDFContentLines* TPDFCanvas::RecordedLines() {
  WriteHeld();
  TPDFGraphic* container = FCurrent;
  const int count = container->ChildCount();
  if (auto* lines = count > 0 ? dynamic_cast<TPDFContentLines*>(container->Children(count - 1)) : nullptr)
    return lines;
  auto made = std::make_unique<TPDFContentLines>();
  AddToCurrent(made.get());
  return made.release();
}

TPDFImage* TPDFCanvas::DrawImage(TPDFPicture* picture, float x, float y, float width, float height, float angle) {
  if (!picture) return nullptr;
  // Both modes refer to the picture by its resource name, so the entry is made before they part.
  // In direct mode the image node is temporary and freed on return.
  AddResource(PDFText::XObject, picture->Name(), picture->GetReference());
  auto image = std::make_unique<TPDFImage>();
  image->SetPicture(picture);
  image->Translate(x, y);
  image->Scale(width, height);
  image->Rotate(angle);
  if (FDirectMode) {
    WriteDirect(image.get());
    return nullptr;
  }
  return Adopt(std::move(image));
}

TPDFClipRegion* TPDFCanvas::BeginClip(const TPDFPoint* points, int count) {
  if (!points || count <= 0) return nullptr;
  auto region = std::make_unique<TPDFClipRegion>();
  AddPolyline(region->Commands(), points, count);
  // Added while the old container is still current, so the region becomes a child of that one and
  // not of itself.
  AddToCurrent(region.get());
  TPDFClipRegion* added = region.release();
  SetContainer(added);
  return added;
}

void TPDFCanvas::EndClip() {
  if (dynamic_cast<TPDFClipRegion*>(FCurrent)) {
    PopContainer();
    return;
  }
  // The search runs from the innermost parent outwards. With a layer open inside a clip, the loop
  // below closes the layer until the clip is current, and the last PopContainer closes the clip.
  // Without an open clip nothing is closed.
  const auto found = std::find_if(FStack.rbegin(), FStack.rend(),
                                  [](TPDFGraphic* node) { return dynamic_cast<TPDFClipRegion*>(node) != nullptr; });
  if (found == FStack.rend()) return;
  const TPDFGraphic* region = *found;
  while (FCurrent != region && PopContainer()) {
  }
  PopContainer();
}

void TPDFCanvas::HoldPath(std::unique_ptr<TPDFPath> path) {
  if (!path) return;
  if (path->IsStroking()) {
    if (FHeldStroke) WriteHeld();
    FHeldStroke = std::move(path);
  } else {
    // A fill may cover what lies before it, so nothing stays held. After fill A and stroke B, a
    // new fill C causes A and then B to be written, and only C is held.
    WriteHeld();
    FHeldFill = std::move(path);
  }
}

void TPDFCanvas::WriteHeld() {
  if (!FHeldFill && !FHeldStroke) return;
  // taken first: the writes below come back here and must find nothing held
  std::unique_ptr<TPDFPath> held[] = {std::move(FHeldFill), std::move(FHeldStroke)};
  // The array order is the painting order: the fill first, its stroke on top.
  for (std::unique_ptr<TPDFPath>& path : held) {
    if (!path) continue;
    if (FDirectMode)
      WriteDirect(path.get());
    else
      AddRecordedPath(std::move(path));
  }
}

TPDFGraphic* TPDFCanvas::WriteDirect(TPDFGraphic* primitive) {
  if (!FDirectMode) throw Exception(QStringLiteral("Запись объектов доступна только в режиме прямой записи"));
  QIODevice* stream = DirectStream();
  if (!primitive) return nullptr;
  // The node may ask for its canvas while writing, so this one is lent to it and the previous one
  // put back, also when Write throws.
  TPDFCanvas* previous = primitive->AssignedCanvas();
  primitive->SetCanvas(this);
  try {
    primitive->Write(stream);
  } catch (...) {
    primitive->SetCanvas(previous);
    throw;
  }
  primitive->SetCanvas(previous);
  return primitive;
}

void TPDFCanvas::Write(QIODevice* stream) {
  WriteHeld();
  if (!FDirectMode) {
    TPDFChildContainer::Write(stream);
    return;
  }
  if (!FDirectStream) return;
  // Closing the containers writes their end lines into the stream, so it must come before the
  // flush and the copy.
  SetContainer(nullptr);
  FDirectStream->Flush();
  PDFCopyStream(FDirectStream->Destination(), stream);
  // later direct lines go after what was written so far
  FDirectStream->seek(FDirectStream->Destination()->size());
}
