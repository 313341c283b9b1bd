// Reads an individual-flow calculation file whose model entries hold arbitrary bytes. The
// input is split at its first five NUL bytes: "Layers.xml", "Plots.xml", "Links.xml",
// "Peoples.xml", "Markers.xml", and the rest is the drawing of the first floor id found in
// the layers (fewer pieces: fewer entries). The read either fails with the system's
// Exception and leaves the calculation empty, or gives rows whose ids are GUIDs; what it
// gives is written again, and reading that gives the same rows.

#include <QBuffer>
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "calc/kv_calcfile.h"
#include "core/kv_application.h"
#include "core/kv_guid.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_map.h"
#include "models/evacuation/eteit/kv_eteitfile.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_eteit_model_file {

// Writes the calculation row of a new calculation and the raw entries.
class Form : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  std::vector<std::pair<QString, QByteArray>> Entries;

protected:
  void WriteParams(TkvXMLNode* params) override {
    TkvEteItModel model;
    model.SetDefaults();
    model.SetID(QStringLiteral("5d0f3c52-2f37-4d4e-9a56-4f0d0d7f0001"));
    TkvXMLFields fields;
    model.WriteFields(&fields, true);
    fields.WriteToNode(params);
  }
  void WriteData() override {
    for (auto& [name, bytes] : Entries) {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      AddStream(&buffer, name);
    }
  }
};

class Calc : public TkvCalculation {
public:
  std::vector<std::pair<QString, QByteArray>> Entries;
  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = TkvEteItModel::KindCode;
    info.Key = kvsFileTypeEteIt;
    info.Extension = QStringLiteral(".kreteit");
  }
  void CreateCalcFile(TkvCalcFile*& file) override {
    auto* form = new Form(this);
    form->Entries = Entries;
    file = form;
  }
};

QTemporaryDir& Dir() {
  static QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_eteit_model_file-XXXXXX"));
  return dir;
}

QString Row(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// The rows in their file form, and whether every id is a GUID.
QStringList Rows(TkvEteItModel& model, bool& guids) {
  QStringList out;
  guids = true;
  const auto add = [&](TkvDBItem* item) {
    guids = guids && IsGUIDText(item->GetID());
    out << Row(item);
  };
  model.Plots->FileForm = true;
  model.Links->FileForm = true;
  for (int i = 0; i < model.Map->GetFloorCount(); ++i) {
    TkvEteItLayer* floor = model.Map->GetEteItFloor(i);
    guids = guids && IsGUIDText(floor->GetIdentifier());
    // a drawing's stream carries the time it was written: its objects and unread bytes count
    out << floor->GetIdentifier() + QStringLiteral(" %1 ").arg(floor->GetDrawingsGroup()->GetChildCount()) +
               QString::fromLatin1(floor->GetUnreadDrawing().toHex());
  }
  for (int i = 0; i < model.Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = model.Plots->GetEteItPlot(i);
    add(plot);
    for (int k = 0; plot->set_peoples_manually && k < plot->GetPeople()->GetCount(); ++k)
      add(plot->GetPeople()->GetItem(k));
  }
  for (int i = 0; i < model.Links->GetCount(); ++i) add(model.Links->GetItem(i));
  for (int i = 0; i < model.Map->GetMarkers()->GetCount(); ++i) add(model.Map->GetMarkers()->GetItem(i));
  model.Plots->FileForm = false;
  model.Links->FileForm = false;
  return out;
}

bool Load(const QString& path, TkvEteItModel& model) {
  try {
    model.LoadFromFile(path);
  } catch (const Exception&) {
    // a failed read keeps nothing
    if (model.Plots->GetCount() != 0 || model.Links->GetCount() != 0 || model.Map->GetFloorCount() != 0)
      std::abort();
    return false;
  }
  return true;
}

}  // namespace fuzz_eteit_model_file

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_eteit_model_file;
  static bool registered = (KvgRegisterEngineClasses(), true);
  (void)registered;
  static const QString names[] = {QStringLiteral("Layers.xml"), QStringLiteral("Plots.xml"),
                                  QStringLiteral("Links.xml"), QStringLiteral("Peoples.xml"),
                                  QStringLiteral("Markers.xml")};
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  auto* calc = new Calc;
  qsizetype at = 0;
  for (const QString& name : names) {
    if (at > input.size())
      break;
    const qsizetype end = input.indexOf('\0', at);
    calc->Entries.emplace_back(name, input.mid(at, end < 0 ? -1 : end - at));
    at = end < 0 ? input.size() + 1 : end + 1;
  }
  if (at <= input.size()) {
    static const QRegularExpression guid(QStringLiteral("[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"));
    const QRegularExpressionMatch floor = guid.match(QString::fromUtf8(calc->Entries[0].second));
    if (floor.hasMatch())
      calc->Entries.emplace_back(TkvEteItModelFile::DrawingEntry(floor.captured()), input.mid(at));
  }
  const QString path = Dir().filePath(QStringLiteral("input.kreteit"));
  try {
    calc->SaveToFile(path, true);
  } catch (const Exception&) {
    std::abort();
  }
  TkvCalculation::Free(calc);

  TkvEteItModel model;
  if (!Load(path, model))
    return 0;
  bool guids = false;
  const QStringList rows = Rows(model, guids);
  if (!guids)
    std::abort();
  if (kvfuzz::InShare(data, size, 8)) {
    const QString second = Dir().filePath(QStringLiteral("again.kreteit"));
    model.SaveToFile(second, true);
    TkvEteItModel copy;
    if (!Load(second, copy) || Rows(copy, guids) != rows)
      std::abort();
  }
  return 0;
}
