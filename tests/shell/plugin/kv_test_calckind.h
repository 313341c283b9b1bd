#pragma once
// A field-model-like calculation kind for the shell's tests: the calculation tests' model
// filed under type 3 ("TF_CALC_FIELD", ".krrtef"), kept in local files too, with a small
// editor; registered under code 3 while a test holds a TkvTestKindScope.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

#include "calc/gui/kv_fr_calculationedit.h"
#include "calc/kv_test_calcmodel.h"

class QLineEdit;

namespace kvtest {

class TkvTestFieldCalc : public TkvTestCalcModel {
  Q_OBJECT
public:
  using TkvTestCalcModel::TkvTestCalcModel;
  void GetFileType(TkvCalcTypeInfo& info) override;
  void CreateCalcFile(TkvCalcFile*& file) override;
  bool HasData() override { return true; }
};

class TkvTestFieldEdit : public TFr_kv_CalculationEdit {
  Q_OBJECT
public:
  explicit TkvTestFieldEdit(QWidget* parent = nullptr);
  ~TkvTestFieldEdit() override { SetCalculation(nullptr); }
  QLineEdit* ParamEdit = nullptr;

protected:
  void ReadOnlyChanged() override;
  void LoadFromCalculation() override;
  void SaveToCalculation() override;
};

// Registers the kind under code 3 (calculations on the schema given) and removes it again.
class TkvTestKindScope {
public:
  explicit TkvTestKindScope(const QString& schema = QString());
  ~TkvTestKindScope();
  TkvTestKindScope(const TkvTestKindScope&) = delete;
  TkvTestKindScope& operator=(const TkvTestKindScope&) = delete;
};

// Files a user may pick that open no calculation, each with the reason the program gives:
// an archive whose description is damaged or missing, a kind this build does not open.
struct TkvUnopenedFile {
  QString Name;  // with the calculation extension
  std::vector<std::pair<QString, QByteArray>> Entries;
  QString Why;
};
std::vector<TkvUnopenedFile> KvTestUnopenedFiles();
// Writes the entries as a ZIP archive, as no calculation would.
bool WriteKvTestArchive(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries);

}  // namespace kvtest
