/*
 * Registers one calculation kind, with its names, file extension and the functions that make its
 * calculation and editor, and then the view that shows its scheme.
 */
#include "models/evacuation/editor/kv_eteiteditor.h"

#include "calc/kv_calccollection.h"
#include "core/kv_application.h"
#include "core/kv_filetypetitles.h"
#include "models/evacuation/editor/kv_fr_eteitmodeledit.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "shell/plugin/kv_calckinds.h"

void InstallKvEteItModelUi() {
  TkvCalcKind kind;
  // The caption is looked up with this same code, so both must name one kind.
  kind.Code = TkvEteItModel::KindCode;
  kind.TypeName = QStringLiteral("TF_CALC_ETE_IT");
  kind.FileTypeText = kvsFileTypeEteIt;
  kind.Extension = QStringLiteral(".kreteit");
  kind.Caption = GetFileTypeTitle(TkvEteItModel::KindCode);
  kind.MakeCalculation = [](TkvCalcCollection* owner) -> TkvCalculation* {
    return new TkvEteItModel(owner);
  };
  kind.MakeEditor = MakeEteItModelEdit;
  RegisterKvCalcKind(kind);
  // the scheme page makes its panel through the scheme view factory
  RegisterEteItSchemeView();
}
