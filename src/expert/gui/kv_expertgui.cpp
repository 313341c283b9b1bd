#include "expert/gui/kv_expertgui.h"

#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "calc/kv_calccollection.h"
#include "expert/kv_expertsystem.h"
#include "shell/kv_calckinds.h"

void InstallKvExpertSystemUi() {
  SetKvAnswerEditorFactory([](const QString& answerType, QWidget* owner) -> TkvAnswerEditor* {
    return CreateAnswerView(answerType, owner);
  });
  int count = 0;
  const TkvEsKindInfo* kinds = EsKinds(count);
  for (int i = 0; i < count; ++i) {
    const int code = kinds[i].Code;
    TkvCalcKind kind;
    kind.Code = code;
    kind.TypeName = kinds[i].TypeKey;
    kind.Caption = kinds[i].Caption;
    // kept on the server only: no local file type or extension
    kind.MakeCalculation = [code](TkvCalcCollection* owner) -> TkvCalculation* {
      return MakeEsCalculation(code, owner);
    };
    kind.MakeEditor = MakeEsFsrModelEdit;
    RegisterKvCalcKind(kind);
  }
}
