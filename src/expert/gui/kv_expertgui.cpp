/*
 * Enters the expert system into the program's registries: the function that makes answer editors,
 * a calculation kind for each entry of EsKinds, two calculators as "form" controls, and five pages
 * by frame key. It hands over functions, not widgets, so an editor or page is built only when its
 * function is called.
 */
#include "expert/gui/kv_expertgui.h"

#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "expert/gui/kv_fr_kbdocuments.h"
#include "expert/gui/kv_fr_kblabels.h"
#include "expert/gui/kv_fr_kbview.h"
#include "expert/gui/kv_fr_lowsfodpage.h"
#include "shell/plugin/kv_framefactory.h"
#include "calc/kv_calccollection.h"
#include "expert/kv_expertsystem.h"
#include "shell/plugin/kv_calckinds.h"
#include "ui/kv_dyncontrol.h"

void InstallKvExpertSystemUi() {
  SetKvAnswerEditorFactory([](const QString& answerType, QWidget* owner) -> TkvAnswerEditor* {
    return CreateAnswerView(answerType, owner);
  });
  int count = 0;
  const TkvEsKindInfo* kinds = EsKinds(count);
  for (int i = 0; i < count; ++i) {
    // Captured by value below, so each kind's MakeCalculation keeps its own code after the loop
    // has moved on.
    const int code = kinds[i].Code;
    TkvCalcKind kind;
    kind.Code = code;
    kind.TypeName = kinds[i].TypeKey;
    kind.Caption = kinds[i].Caption;
    // kept on the server only: no local file type or extension
    kind.MakeCalculation = [code](TkvCalcCollection* owner) -> TkvCalculation* {
      return MakeEsCalculation(code, owner);
    };
    // All these kinds share one editor function; only the code, type name and caption tell them
    // apart.
    kind.MakeEditor = MakeEsFsrModelEdit;
    RegisterKvCalcKind(kind);
  }
  // the calculators that stand as "form" answers; installing again keeps the first entry
  const auto registerForm = [](const QString& className, TkvDynCreateFunction create) {
    // The class name is the lookup key within "form", so changing its text makes it a different
    // entry.
    if (!DynamicControlFactory()->Find(QStringLiteral("form"), className))
      DynamicControlFactory()->Register(QStringLiteral("form"), className, create);
  };
  registerForm(QStringLiteral("КПР-производственный"), &Tfr_kv_EsFRCalculatorIndustrialObject::Create);
  registerForm(QStringLiteral("КПР-общественный"), &Tfr_kv_EsFRCalculatorSocialObject::Create);
  TkvFrameFactory::Instance().Register(QStringLiteral("FF_LOW_SFOD"), &MakeLowSfodPage);
  TkvFrameFactory::Instance().Register(KvFrameKey::ReportParts, &MakeKbReportPartsPage);
  TkvFrameFactory::Instance().Register(KvFrameKey::FsrStructure, &MakeKbFsrStructurePage);
  TkvFrameFactory::Instance().Register(KvFrameKey::KnowledgeBaseLabels, &MakeKnowledgeBaseLabelsPage);
  TkvFrameFactory::Instance().Register(KvFrameKey::ExpertSystem, &MakeKnowledgeBasePage);
}
