// The calculation clipboard and the calculation's table of saved versions.

#include "calc/kv_calcclipboard.h"

#include "calc/kv_calcsnapshot.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"

namespace kv_calcclipboard_impl {
// Refers to the clipboard without owning it; the destructor resets it, so a later KvCalcClipBoard
// call makes a new one.
TkvCalcClipBoard* TheClipBoard = nullptr;
}

TkvCalcClipBoard::TkvCalcClipBoard(QObject* owner) : QObject(owner) {}

TkvCalcClipBoard::~TkvCalcClipBoard() {
  // Other instances can be created too, and freeing one of those must not drop the program's
  // clipboard.
  if (kv_calcclipboard_impl::TheClipBoard == this)
    kv_calcclipboard_impl::TheClipBoard = nullptr;
}

void TkvCalcClipBoard::Clear() {
  // The old watch goes first: otherwise the end of a calculation held earlier would empty whatever
  // was copied since. Clear also runs from that watch, so it must not touch the calculation
  // itself.
  if (FWatch)
    QObject::disconnect(FWatch);
  FWatch = QMetaObject::Connection();
  FCalculation = nullptr;
  FCalcId.clear();
  FCalcName.clear();
  FSnapshotId.clear();
  FFileType = -1;
  FIsCut = false;
}

void TkvCalcClipBoard::Copy(TkvCalculation* calculation) {
  Clear();
  if (!calculation)
    return;
  TkvCalcTypeInfo info;
  calculation->GetFileType(info);
  FCalculation = calculation;
  // A calculation outside any collection has nobody else to empty the clipboard.
  FWatch = connect(calculation, &QObject::destroyed, this, [this] { Clear(); });
  FCalcId = calculation->ID();
  FCalcName = calculation->Name();
  FFileType = info.Code;
}

void TkvCalcClipBoard::CopyFile(const QString& id, const QString& name, const QString& snapshotId, int fileType) {
  Clear();
  if (id.isEmpty())
    return;
  FCalcId = id;
  FCalcName = name;
  FSnapshotId = snapshotId;
  FFileType = fileType;
}

void TkvCalcClipBoard::Cut(TkvCalculation* calculation) {
  // Tested before Copy, because Copy would empty the clipboard for null.
  if (!calculation)
    return;
  Copy(calculation);
  // Set after Copy, whose Clear resets the mark.
  FIsCut = true;
}

TkvCalcClipBoard* KvCalcClipBoard() {
  if (!kv_calcclipboard_impl::TheClipBoard)
    kv_calcclipboard_impl::TheClipBoard = new TkvCalcClipBoard(KvApplication());
  return kv_calcclipboard_impl::TheClipBoard;
}

TkvCalcClipBoard* KvCalcClipBoardIfAny() { return kv_calcclipboard_impl::TheClipBoard; }

// ---- the calculation's saved versions --------------------------------------------------------

void TkvCalculation::CreateSnapshotTable() {
  // Repeated calls keep the existing table.
  if (FSnapshots)
    return;
  auto* table = new TkvCalcDataSnapShotTable(this);
  table->AfterConstruction();
  table->SetConnection(FConnection);
  FSnapshots = table;
}

TkvCalcDataSnapShotTable* TkvCalculation::Snapshots() const {
  // An unchecked cast: it relies on the field holding only the type stored by CreateSnapshotTable.
  return static_cast<TkvCalcDataSnapShotTable*>(FSnapshots);
}
