#include "shell/plugin/kv_calckinds.h"

#include <QDir>
#include <QPointer>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "ui/kv_msgbox.h"

namespace {

std::vector<TkvCalcKind>& CalcKinds() {
  static std::vector<TkvCalcKind> kinds;
  return kinds;
}

std::vector<TkvLegacyCalcKind>& LegacyKinds() {
  static std::vector<TkvLegacyCalcKind> kinds;
  return kinds;
}

template <class List>
auto FindCode(List& list, int code) {
  auto it = list.begin();
  while (it != list.end() && it->Code != code) ++it;
  return it;
}

}  // namespace

void RegisterKvCalcKind(const TkvCalcKind& kind) {
  auto it = FindCode(CalcKinds(), kind.Code);
  if (it != CalcKinds().end())
    *it = kind;
  else
    CalcKinds().push_back(kind);
}

void UnregisterKvCalcKind(int code) {
  auto it = FindCode(CalcKinds(), code);
  if (it != CalcKinds().end()) CalcKinds().erase(it);
}

const TkvCalcKind* FindKvCalcKind(int code) {
  auto it = FindCode(CalcKinds(), code);
  return it != CalcKinds().end() ? &*it : nullptr;
}

const TkvCalcKind* FindKvCalcKindByFileType(const QString& fileTypeText) {
  if (fileTypeText.isEmpty()) return nullptr;
  for (const TkvCalcKind& kind : CalcKinds())
    if (!kind.FileTypeText.isEmpty() && kind.FileTypeText.compare(fileTypeText, Qt::CaseInsensitive) == 0) return &kind;
  return nullptr;
}

const TkvCalcKind* KvCalcKindOfFile(const QString& path, QString* whyNot) {
  const QString type = TkvCalcFile::GetFileTypeOfFile(path);
  const TkvCalcKind* kind = FindKvCalcKindByFileType(type);
  if (!kind && whyNot) *whyNot = type.isEmpty() ? kvsFileHasNoCalculation : kvsKindNotAvailable;
  return kind;
}

void KvTellFileNotOpened(const QString& path, const QString& why) {
  ErrorMessageBox(KvApplicationTitle(), kvsFileNotOpened.arg(QDir::toNativeSeparators(path), why));
}

void AttachKvCalcEditor(const TkvCalcKind& kind, TkvCalculation* calculation) {
  if (!calculation || !kind.MakeEditor) return;
  IkvCalculationControl* editor = kind.MakeEditor(calculation);
  if (!editor) return;
  // a widget cannot be a child of the calculation: it goes when the calculation goes
  if (QObject* control = editor->GetControl()) {
    QPointer<QObject> guard(control);
    QObject::connect(calculation, &QObject::destroyed, [guard] { delete guard.data(); });
  }
  calculation->SetControl(editor);
}

TkvCalculation* MakeKvCalculation(int code, TkvCalcCollection* owner) {
  const TkvCalcKind* kind = FindKvCalcKind(code);
  if (!kind || !kind->MakeCalculation) return nullptr;
  TkvCalculation* calculation = kind->MakeCalculation(owner);
  AttachKvCalcEditor(*kind, calculation);
  return calculation;
}

void OpenKvCalculationOf(TkvCalculation* calc, const TkvServerFileRef& file, TkvConnection* connection) {
  if (!calc) return;
  if (calc->ID().isEmpty()) {
    calc->SetID(file.ID);
    calc->SetReadOnly(file.ReadOnly);
    calc->SetStamps({file.Calc, file.Results, file.Reports, file.SharedFiles, file.VideoResults});
  }
  if (calc->State() == csEmpty) {
    calc->SetConnection(connection);
    calc->SetCluster(file.Cluster);
    calc->Load(true);
  } else if (calc->State() == csReady) {
    TCalcChangeDateTime stamps = calc->Stamps();
    if (stamps.Calc != file.Calc || stamps.Results != file.Results || stamps.VideoResults != file.VideoResults) {
      stamps.Calc = file.Calc;
      stamps.Results = file.Results;
      stamps.VideoResults = file.VideoResults;
      calc->SetStamps(stamps);
      calc->ResetAndLoad(true, false);
    } else if (stamps.SharedFiles != file.SharedFiles) {
      // the report stamp is taken at the first binding only and never compared
      stamps.SharedFiles = file.SharedFiles;
      calc->SetStamps(stamps);
      if (calc->Control()) calc->Control()->SharedFilesChanged();
    }
  }
}

void RegisterKvLegacyCalcKind(const TkvLegacyCalcKind& kind) {
  auto it = FindCode(LegacyKinds(), kind.Code);
  if (it != LegacyKinds().end())
    *it = kind;
  else
    LegacyKinds().push_back(kind);
}

void UnregisterKvLegacyCalcKind(int code) {
  auto it = FindCode(LegacyKinds(), code);
  if (it != LegacyKinds().end()) LegacyKinds().erase(it);
}

const TkvLegacyCalcKind* FindKvLegacyCalcKind(int code) {
  auto it = FindCode(LegacyKinds(), code);
  return it != LegacyKinds().end() ? &*it : nullptr;
}
