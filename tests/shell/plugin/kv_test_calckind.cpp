/*
 * Supplies a calculation kind that shell tests can register, edit and look up without a real
 * model. A TkvTestKindScope puts it into the registry with two factories: one makes a
 * TkvTestFieldCalc on the scope's schema, the other a TkvTestFieldEdit. The editor carries one
 * string, Param, between its line edit and the calculation. Separate from that,
 * KvTestUnopenedFiles lists archives with the refusal text expected for them, and
 * WriteKvTestArchive puts such entries on disk.
 */
#include "kv_test_calckind.h"

#include <QFile>
#include <QLineEdit>
#include <QVBoxLayout>

#include "calc/kv_calccollection.h"
#include "shell/plugin/kv_calckinds.h"

#include <zip.h>

namespace kvtest {

void TkvTestFieldCalc::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

void TkvTestFieldCalc::CreateCalcFile(TkvCalcFile*& file) { file = NewTestCalcFile(this); }

TkvTestFieldEdit::TkvTestFieldEdit(QWidget* parent) : TFr_kv_CalculationEdit(parent) {
  ParamEdit = new QLineEdit(this);
  ParamEdit->setObjectName(QStringLiteral("ParamEdit"));
  layout()->addWidget(ParamEdit);
  // The cast holds only while the base class lays itself out with a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

void TkvTestFieldEdit::ReadOnlyChanged() { ParamEdit->setReadOnly(IsReadOnly()); }

void TkvTestFieldEdit::LoadFromCalculation() {
  // With no calculation set the field keeps its text.
  if (auto* calc = static_cast<TkvTestCalcModel*>(GetCalculation())) ParamEdit->setText(calc->Param);
}

void TkvTestFieldEdit::SaveToCalculation() {
  if (auto* calc = static_cast<TkvTestCalcModel*>(GetCalculation())) calc->Param = ParamEdit->text();
}

TkvTestKindScope::TkvTestKindScope(const QString& schema) {
  TkvCalcKind kind;
  kind.Code = 3;
  kind.TypeName = QStringLiteral("TF_CALC_FIELD");
  kind.FileTypeText = QStringLiteral("TF_CALC_FIELD");
  kind.Extension = QStringLiteral(".krrtef");
  kind.Caption = QStringLiteral("Vizedav-ОП (полевая модель)");
  // The schema is captured by value because the factory runs after this constructor has returned.
  kind.MakeCalculation = [schema](TkvCalcCollection* owner) -> TkvCalculation* {
    return new TkvTestFieldCalc(owner, schema);
  };
  kind.MakeEditor = [](TkvCalculation*) -> IkvCalculationControl* { return new TkvTestFieldEdit; };
  RegisterKvCalcKind(kind);
}

// Removal goes by code, so this 3 must match kind.Code above.
TkvTestKindScope::~TkvTestKindScope() { UnregisterKvCalcKind(3); }

std::vector<TkvUnopenedFile> KvTestUnopenedFiles() {
  const QByteArray fds = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<RudodedFile><FileInfo>"
                         "<FileType>TF_CALC_FDS</FileType><Version>1.0.0.0</Version></FileInfo></RudodedFile>";
  return {
      {QStringLiteral("без сведений.krrtef"), {{QStringLiteral("Calculation.xml"), "<RudodedFile><Data/></RudodedFile>"}},
       kvsFileHasNoCalculation},
      {QStringLiteral("без описания.krrtef"), {{QStringLiteral("Data.xml"), "<Data/>"}}, kvsFileHasNoCalculation},
      {QStringLiteral("модель FDS.krrtef"), {{QStringLiteral("Calculation.xml"), fds}}, kvsKindNotAvailable},
  };
}

bool WriteKvTestArchive(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, data] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it during zip_close, so the
    // entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // A successful zip_file_add hands the source to the archive; after a failed one it still
      // belongs to the caller.
      if (source) zip_source_free(source);
      ok = false;
    }
  }
  if (!ok) {
    zip_discard(zip);
    return false;
  }
  return zip_close(zip) == 0;
}

}  // namespace kvtest
