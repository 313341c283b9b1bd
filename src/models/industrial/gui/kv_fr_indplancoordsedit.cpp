/*
 * Edits an outline's vertices in a two-column grid without touching the object until Apply.
 * SetObject copies the vertices into FPoints and fills one row for each; the row's data points at
 * the vertex in that copy, and both share the same index, which adding, deleting and moving must
 * preserve. The point dialog reaches a vertex through TkvIndVertexPoint, which shows rounded
 * coordinates. Update decides which actions are enabled and runs on selection and whenever
 * vertices are loaded, added, removed or moved.
 */
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_gridview.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace kv_fr_indplancoordsedit_impl {

const QString sEditCaption = QStringLiteral("Редактирование координат");
const QString sViewCaption = QStringLiteral("Просмотр координат");

}  // namespace kv_fr_indplancoordsedit_impl
using namespace kv_fr_indplancoordsedit_impl;

double KvCoordinateValue(double value) {
  // Vertices placed by mouse carry single-precision noise (8.999999770129 for 9): a
  // coordinate reads as the fewest digits within half a single's step of it.
  if (!std::isfinite(value) || value == 0) return value;
  // For 8.999999770129 this is about 5.4e-7, and 9 lies only 2.3e-7 away, so one digit is enough.
  const double tolerance = std::fabs(value) * 0x1p-24;
  // Shortest first: 12.5 gives 10, then 12, then 12.5 at three digits, the first within tolerance;
  // 12.3456789 stops at eight digits as 12.345679.
  for (int digits = 1; digits < 15; ++digits) {
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
    double rounded = value;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, rounded).ec != std::errc()) break;
    if (std::fabs(rounded - value) <= tolerance) return rounded;
  }
  return value;
}

QString KvCoordinateText(double value) { return FloatToText(KvCoordinateValue(value)); }

// ---- TkvIndVertexPoint

TkvIndVertexPoint::TkvIndVertexPoint(TkvPoint* vertex) : FVertex(vertex) {}

// The point dialog shows what the table shows; an unchanged value leaves the vertex as it is.
double TkvIndVertexPoint::GetX() const { return Vertex() ? KvCoordinateValue(Vertex()->GetX()) : 0.0; }
double TkvIndVertexPoint::GetY() const { return Vertex() ? KvCoordinateValue(Vertex()->GetY()) : 0.0; }

void TkvIndVertexPoint::SetX(double value) {
  // Compared with the rounded reading: a vertex at 8.999999770129 shows as 9, and getting 9 back
  // writes nothing, so the stored digits stay.
  if (Vertex() && value != GetX()) Vertex()->SetX(value);
}

void TkvIndVertexPoint::SetY(double value) {
  if (Vertex() && value != GetY()) Vertex()->SetY(value);
}

// ---- TFr_kv_ObjectCoordinatesEdit

TFr_kv_ObjectCoordinatesEdit::TFr_kv_ObjectCoordinatesEdit(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("Coordinates"));
  SetTitle(QStringLiteral("Кординаты объекта"));
  ActMoveTop = new TkvAction(QStringLiteral("ActMoveTop"), QStringLiteral("Переместить вверх"),
                             QStringLiteral("Переместить точку вверх"), -1, QKeySequence(), this);
  ActMoveDown = new TkvAction(QStringLiteral("ActMoveDown"), QStringLiteral("Переместить вниз"),
                              QStringLiteral("Переместить координату вниз"), -1, QKeySequence(), this);
  BtnAdd = AddToolButton(QStringLiteral("BtnAdd"), ActAdd);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  BtnMoveTop = AddToolButton(QStringLiteral("BtnMoveTop"), ActMoveTop);
  BtnMoveDown = AddToolButton(QStringLiteral("BtnMoveDown"), ActMoveDown);
  ActAdd->OnExecute = [this](TkvAction*) { ActAddExecute(); };
  ActEdit->OnExecute = [this](TkvAction*) { ActEditExecute(); };
  ActDelete->OnExecute = [this](TkvAction*) { ActDeleteExecute(); };
  ActView->OnExecute = [this](TkvAction*) { ActViewExecute(); };
  ActMoveTop->OnExecute = [this](TkvAction*) { ActMoveTopExecute(); };
  ActMoveDown->OnExecute = [this](TkvAction*) { ActMoveDownExecute(); };
  TkvGridView* grid = TableControl();
  grid->Columns()->AddCaptionWidth(QStringLiteral("X"), 100);
  grid->Columns()->AddCaptionWidth(QStringLiteral("Y"), 100);
  grid->SetOptions(grid->Options() | goRowSelect);
  grid->OnItemDblClick = [this](TkvGridView*, TGridItem*) {
    if (ReadOnly())
      ActView->Execute();
    else
      ActEdit->Execute();
  };
  grid->OnSelected = [this](TkvGridView*) { Update(); };
  Update();
}

// Update returns at once from here on, so a grid event during teardown cannot make it use members
// already destroyed.
TFr_kv_ObjectCoordinatesEdit::~TFr_kv_ObjectCoordinatesEdit() { FDestroying = true; }

void TFr_kv_ObjectCoordinatesEdit::SetObject(TkvGraphicObject* object) {
  // Setting the same object again keeps edits not yet applied. Null is ignored only when there is
  // no copy: if the object has died, FObject already reads null while FPoints still holds its
  // vertices, and the table must be cleared.
  if (object == FObject.Get() && (object || !FPoints)) return;
  FObject = object;
  if (object)
    LoadPoints(object->GetPoints());
  else
    ClearTable();
}

void TFr_kv_ObjectCoordinatesEdit::LoadPoints(const TkvPoints* points) {
  TkvGraphicObject* object = FObject.Get();
  // The object chooses the point class, so the copy's vertices are of its own kind; without an
  // object they are plain TkvPoint.
  FPoints = std::make_unique<TkvPoints>(object ? object->GetPointClass() : KvPointClass<TkvPoint>());
  // Null points leave an empty copy, which still accepts new vertices, unlike having no copy at
  // all.
  if (points) FPoints->AssignPointList(points->ToPointList());
  FillRows();
}

void TFr_kv_ObjectCoordinatesEdit::Apply() {
  TkvGraphicObject* object = FObject.Get();
  if (ReadOnly() || !object || !FPoints) return;
  // The table keeps ownership of FPoints and can go on editing it afterwards.
  object->SetPoints(FPoints.get());
}

void TFr_kv_ObjectCoordinatesEdit::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TFr_kv_TableControl::SetReadOnly(value);
  Update();
}

TkvPoint* TFr_kv_ObjectCoordinatesEdit::GetSelectedPoint() const {
  TGridItem* row = TableControl()->Selected();
  // The copy is tested before the row's data is used: ClearTable drops FPoints while the rows
  // still carry pointers into it.
  if (!row || !FPoints || FPoints->GetCount() == 0) return nullptr;
  return static_cast<TkvPoint*>(row->Data());
}

void TFr_kv_ObjectCoordinatesEdit::ClearTable() {
  FPoints.reset();
  TFr_kv_TableControl::ClearTable();
  Update();
}

void TFr_kv_ObjectCoordinatesEdit::Update() {
  if (FDestroying) return;
  TFr_kv_TableControl::Update();
  const bool editable = FPoints && !ReadOnly();
  const int index = TableControl()->SelectedIndex();
  const bool selected = GetSelectedPoint() != nullptr;
  // With 4 vertices this is 3, so row 0 can only move down and row 3 only up.
  const int last = FPoints ? FPoints->GetCount() - 1 : -1;
  ActAdd->setEnabled(editable);
  ActEdit->setEnabled(editable);
  ActDelete->setEnabled(editable && selected);
  ActView->setEnabled(FPoints && selected);
  ActMoveTop->setEnabled(editable && selected && index > 0);
  ActMoveDown->setEnabled(editable && selected && index < last);
  TableControl()->setVisible(FPoints && FPoints->GetCount() > 0);
}

void TFr_kv_ObjectCoordinatesEdit::FillRow(int index) {
  TkvGridView* grid = TableControl();
  // A negative index means the selected row, as ActEditExecute asks for after the dialog.
  TGridItem* row = index < 0 ? grid->Selected() : grid->Items()->GetItem(index);
  if (!row) return;
  TkvPoint* vertex = FPoints->GetItem(index < 0 ? grid->SelectedIndex() : index);
  // Binds the row anew, since after a move another vertex stands at this index.
  row->SetData(vertex);
  row->SubItems()->BeginUpdate();
  row->SubItems()->Clear();
  row->SubItems()->Add(KvCoordinateText(vertex->GetX()));
  row->SubItems()->Add(KvCoordinateText(vertex->GetY()));
  row->SubItems()->EndUpdate();
}

void TFr_kv_ObjectCoordinatesEdit::FillRows() {
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  grid->Items()->Clear();
  for (int i = 0; FPoints && i < FPoints->GetCount(); ++i) {
    grid->Items()->Add();
    FillRow(i);
  }
  grid->EndUpdate();
  Update();
}

bool TFr_kv_ObjectCoordinatesEdit::ShowPointDialog(TkvPoint* vertex, const QString& caption, bool readOnly) {
  // Lives only for this call; the dialog writes through it into the vertex of the working copy.
  TkvIndVertexPoint point(vertex);
  return ShowObjectEditForm(caption, &TFr_kv_PointEdit::staticMetaObject,
                            TkvEditObject(static_cast<TCollectionItem*>(&point)), readOnly);
}

void TFr_kv_ObjectCoordinatesEdit::ActAddExecute() {
  if (!FPoints) return;
  // The dialog needs an existing vertex to edit, so one is added first and deleted again on
  // cancel; its row is made only after confirmation.
  TkvPoint* vertex = FPoints->Add();
  if (!ShowPointDialog(vertex, sEditCaption, ReadOnly())) {
    delete vertex;
    return;
  }
  TkvGridView* grid = TableControl();
  grid->Items()->Add();
  FillRow(grid->Items()->Count() - 1);
  grid->SetSelectedIndex(grid->Items()->Count() - 1);
  Update();
}

void TFr_kv_ObjectCoordinatesEdit::ActEditExecute() {
  TkvPoint* vertex = GetSelectedPoint();
  if (vertex && ShowPointDialog(vertex, sEditCaption, ReadOnly())) FillRow(-1);
}

void TFr_kv_ObjectCoordinatesEdit::ActViewExecute() {
  if (TkvPoint* vertex = GetSelectedPoint()) ShowPointDialog(vertex, sViewCaption, true);
}

void TFr_kv_ObjectCoordinatesEdit::ActDeleteExecute() {
  TkvGridView* grid = TableControl();
  TGridItem* row = grid->Selected();
  TkvPoint* vertex = GetSelectedPoint();
  if (!row || !vertex) return;
  // The row goes before the vertex, because its data points at the vertex.
  grid->Items()->Delete(grid->SelectedIndex());
  delete vertex;
  Update();
}

void TFr_kv_ObjectCoordinatesEdit::MoveSelected(int step) {
  TkvPoint* vertex = GetSelectedPoint();
  if (!vertex) return;
  const int from = vertex->Index();
  const int to = from + step;
  if (to < 0 || to >= FPoints->GetCount()) return;
  vertex->SetIndex(to);
  // A move by one place disturbs only these two rows. Taking vertex 2 down to 3 brings the former
  // 3 to index 2, so both are refilled from the copy, and the selection then follows the moved
  // vertex.
  FillRow(from);
  FillRow(to);
  TableControl()->SetSelectedIndex(to);
  Update();
}
