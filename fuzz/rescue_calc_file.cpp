// Reads a calculation file whose rescue entries hold arbitrary bytes into a rescue model.
// The input is split at NUL bytes: the first piece becomes "Salvation.Plots.xml", the
// second "Salvation.Paths.xml", the third "Salvation.Peoples.xml" (fewer pieces: fewer
// entries). A load either succeeds or fails with the operation's prefix and the model
// not loaded; it never ends in a loop or with results. What loads with unique ids is
// written again, and reading that must give the same rows and links.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "db/kv_xmlfields.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_rescue_calc_file {

class Form : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  void WriteData() override;
  void ReadData() override;
};

// Writes the raw entries, or the model when there are none; reads into the model.
class Calc : public TkvCalculation {
public:
  TkvEtsModel* Model = nullptr;
  std::vector<std::pair<QString, QByteArray>> Entries;
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 8;
    info.Key = QStringLiteral("TF_CALC_ETE_IT");
  }
  void CreateCalcFile(TkvCalcFile*& file) override { file = new Form(this); }
};

Calc& Of(TkvCalcFile* file) { return *static_cast<Calc*>(file->Calculation()); }

void Form::WriteData() {
  Calc& calc = Of(this);
  if (calc.Entries.empty()) {
    calc.Model->SaveToCalcFile(this);
    return;
  }
  for (auto& [name, bytes] : calc.Entries) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, name);
  }
}

void Form::ReadData() { Of(this).Model->LoadFromCalcFile(this); }

void Free(Calc* calc) { TkvCalculation::Free(calc); }

QTemporaryDir& Dir() {
  static QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_rescue_calc_file-XXXXXX"));
  return dir;
}

QString Row(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

QStringList Rows(TkvEtsModel& model) {
  QStringList out;
  for (int i = 0; i < model.Plots()->GetCount(); ++i) {
    TkvEtsPlot* plot = model.Plots()->GetPlot(i);
    out << Row(plot) + QStringLiteral(" ") + (plot->GetPath() ? plot->GetPath()->GetID() : QString());
    for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
      for (int k = 0; k < table->GetCount(); ++k) out << Row(table->GetItem(k));
  }
  for (int i = 0; i < model.Paths()->GetCount(); ++i) {
    TkvEtsPath* path = model.Paths()->GetPath(i);
    out << Row(path) + QStringLiteral(" ") + (path->GetNextPath() ? path->GetNextPath()->GetID() : QString());
  }
  return out;
}

// The ids of every item are distinct (a file may repeat them; people then go to the first).
bool UniqueIDs(TkvEtsModel& model) {
  QSet<QString> seen;
  const auto fresh = [&seen](TkvDBItem* item) {
    const QString id = item->GetID();
    if (seen.contains(id))
      return false;
    seen.insert(id);
    return true;
  };
  for (int i = 0; i < model.Plots()->GetCount(); ++i) {
    TkvEtsPlot* plot = model.Plots()->GetPlot(i);
    if (!fresh(plot))
      return false;
    for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
      for (int k = 0; k < table->GetCount(); ++k)
        if (!fresh(table->GetItem(k)))
          return false;
  }
  for (int i = 0; i < model.Paths()->GetCount(); ++i)
    if (!fresh(model.Paths()->GetPath(i)))
      return false;
  return true;
}

// Loads the file into the model; false when the load failed (then checked for its form).
bool Load(const QString& path, TkvEtsModel& model) {
  auto* calc = new Calc;
  calc->Model = &model;
  bool loaded = true;
  try {
    calc->LoadFromFile(path);
  } catch (const Exception& e) {
    loaded = false;
    if (e.Message().contains(QStringLiteral("TkvEtsModel.")) &&
        (model.Loaded() || !e.Message().contains(QStringLiteral("TkvEtsModel.LoadFromCalcFile: "))))
      abort();  // a failed rescue load must say so and never look loaded
  }
  Free(calc);
  if (loaded && !model.Loaded())
    abort();
  if (model.Results()->ResultCount() != 0 || model.WithResults())
    abort();
  if (loaded)
    for (int i = 0; i < model.Plots()->GetCount(); ++i) model.Plots()->GetPlot(i)->Calculate();  // must end
  return loaded;
}

}  // namespace fuzz_rescue_calc_file

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_rescue_calc_file;
  static const QString names[] = {TkvEtsModel::PlotsEntry, TkvEtsModel::PathsEntry, TkvEtsModel::PeoplesEntry};
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const QList<QByteArray> pieces = input.split('\0');
  auto* calc = new Calc;
  for (int i = 0; i < 3 && i < pieces.size(); ++i) calc->Entries.emplace_back(names[i], pieces[i]);
  const QString path = Dir().filePath(QStringLiteral("input.krrteit"));
  try {
    calc->SaveToFile(path, true);
  } catch (const Exception&) {
    abort();
  }
  Free(calc);

  TkvEtsModel model;
  if (Load(path, model) && UniqueIDs(model) && kvfuzz::InShare(data, size, 8)) {
    const QStringList rows = Rows(model);
    auto* again = new Calc;
    again->Model = &model;
    const QString second = Dir().filePath(QStringLiteral("again.krrteit"));
    again->SaveToFile(second, true);
    Free(again);
    TkvEtsModel copy;
    if (!Load(second, copy) || Rows(copy) != rows)
      abort();
  }
  return 0;
}
