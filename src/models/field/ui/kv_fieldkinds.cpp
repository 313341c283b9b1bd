/*
 * Describes two calculation kinds and registers them. Each is a TkvCalcKind filled with a code,
 * its names and two factories, one giving a new model for an owner collection, the other an
 * editor. The factories are only stored here, so filling a kind creates no model and no widget.
 */
#include "models/field/ui/kv_fieldkinds.h"

#include "calc/kv_calccollection.h"
#include "core/kv_application.h"
#include "core/kv_filetypetitles.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/ui/kv_fr_fdsmodeledit.h"
#include "models/field/ui/kv_fr_polmodeledit.h"
#include "shell/plugin/kv_calckinds.h"

namespace kv_fieldkinds_impl {
// Each code serves twice, as the kind's Code and as the key of its caption, so the two cannot
// drift apart.
constexpr int kFieldCode = 3;
constexpr int kFdsCode = 15;
}  // namespace kv_fieldkinds_impl

void InstallKvFieldModelUi() {
  using namespace kv_fieldkinds_impl;
  TkvCalcKind field;
  field.Code = kFieldCode;
  field.TypeName = kvsFileTypeField;
  field.FileTypeText = kvsFileTypeField;
  field.Extension = QStringLiteral(".krrtef");
  field.Caption = GetFileTypeTitle(kFieldCode);
  field.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* { return new TkvPolModel(owner); };
  field.MakeEditor = MakePolModelEdit;
  RegisterKvCalcKind(field);

  // kept on the server only: no local file type or extension
  TkvCalcKind fds;
  fds.Code = kFdsCode;
  fds.TypeName = kvsFileTypeFds;
  fds.Caption = GetFileTypeTitle(kFdsCode);
  fds.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* { return new TkvFdsModel(owner); };
  fds.MakeEditor = MakeFdsModelEdit;
  RegisterKvCalcKind(fds);
}
