// Reads a field-model calculation file of version 1.0 whose old entries hold arbitrary
// bytes. The input is split at its first three NUL bytes: "Vertices.xml", "Rooms.xml" (rows
// and their "Vertices2D" outline links), "Embrasures.xml" and "FirePlaneVertices.xml"
// (fewer pieces: fewer entries); the parameters name a fire vertex and a fire room. The
// read either fails with the system's Exception and leaves the drawing empty, or gives a
// drawing whose fire plane, when there is one, has its outline.

#include <QBuffer>
#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "db/kv_xmlfields.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelfile.h"
#include "models/field/calc/kv_polmodelparams.h"

#include "field_file_fuzz_map.h"
#include "kv_fuzz_share.h"

namespace fuzz_field_file_old_xml {

class Form : public TkvPolModelFile {
public:
  explicit Form(TkvPolModel* model) : TkvPolModelFile(model) { Version().Set(1, 0); }
  std::vector<std::pair<QString, QByteArray>> Entries;

protected:
  void WriteParams(TkvXMLNode* params) override {
    TkvXMLFields fields;
    Model()->GetParams()->WriteFields(&fields, false);
    fields.SetUUID(QStringLiteral("id_fire_vertex"), kvfuzz::FieldFileId(8));
    fields.SetUUID(QStringLiteral("id_fire_rooms"), kvfuzz::FieldFileId(1));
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

QTemporaryDir& Dir() {
  static QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_field_file_old_xml-XXXXXX"));
  return dir;
}

}  // namespace fuzz_field_file_old_xml

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_field_file_old_xml;
  kvfuzz::RegisterFieldFileClasses();
  static const QString names[] = {QStringLiteral("Vertices.xml"), QStringLiteral("Rooms.xml"),
                                  QStringLiteral("Embrasures.xml"), QStringLiteral("FirePlaneVertices.xml")};
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = Dir().filePath(QStringLiteral("old.krrtef"));
  {
    TkvPolModel source;
    Form form(&source);
    qsizetype at = 0;
    for (const QString& name : names) {
      if (at > input.size()) break;
      qsizetype end = input.indexOf('\0', at);
      if (end < 0 || &name == &names[3]) end = input.size();
      form.Entries.emplace_back(name, input.mid(at, end - at));
      at = end + 1;
    }
    form.SaveToFile(path);
  }
  TkvPolModel model;
  try {
    model.LoadFromFile(path);
  } catch (const Exception&) {
    // a failed read keeps nothing of the drawing
    TkvPolMap* map = model.GetMap();
    if (map->GetRooms()->GetCount() != 0 || map->GetOpenings()->GetCount() != 0 || map->GetFirePlane()) abort();
    return 0;
  }
  if (TkvPolFirePlane* plane = model.GetMap()->GetFirePlane()) {
    TkvGraphicObject* graphic = plane->CurrentGraphic();
    if (!graphic || !graphic->HasPoints() || graphic->GetPoints()->GetCount() == 0) abort();
  }
  return 0;
}
