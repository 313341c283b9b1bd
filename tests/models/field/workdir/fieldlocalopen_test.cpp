// A field drawing of many rooms opened from the local explorer: read under the wait form
// with its progress while the window stays alive, into the same drawing a direct read
// gives; a damaged one says why and leaves no editor behind.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "models/field/calc/kv_polmodelfile.h"
#include "models/field/drawing/kv_polrooms.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "shell/workdir/kv_test_localopen.h"
#include "../calc/kv_polfile_testutil.h"
#include "kv_fieldworkdir_fixture.h"

namespace fieldlocalopen_test {

using kvfieldworkdir::FieldWorkDir;

constexpr int DrawingRooms = 300;

struct TModelFree {
  void operator()(TkvPolModel* model) const { TkvCalculation::Free(model); }
};
using TModelPtr = std::unique_ptr<TkvPolModel, TModelFree>;

class FieldLocalOpen : public FieldWorkDir {
protected:
  // A drawing of so many rooms in a row saved as a local file; the file's path.
  QString WriteDrawing(const QString& name) {
    TModelPtr model(new TkvPolModel());
    model->NewLocal();
    model->SetName(QStringLiteral("Много помещений"));
    for (int i = 0; i < DrawingRooms; ++i)
      kvpolfiletest::AddPolRow(model->GetMap(), "PolRoom", kvpoltest::Rect(i * 5.0, 0, i * 5.0 + 4, 4), 3);
    const QString path = QDir(FDir.path()).filePath(name);
    model->SaveToFile(path, false);
    return path;
  }
  TFr_kv_LocalFileExplorer* Explorer() {
    MakeFrame();
    return kvtest::ShowLocalFiles(FFrame.get(), FDir.path());
  }

  QTemporaryDir FDir;
};

// A file at the wait form's size is read on its thread: the form shows once and its bar
// runs to the end in steps, the window's timer turns meanwhile, and the editor shows the
// rooms a direct read of the file gives. A smaller file reads at once without the form.
TEST_F(FieldLocalOpen, ALargeDrawingReadsUnderTheWaitFormIntoTheModelADirectReadGives) {
  ASSERT_TRUE(FDir.isValid());
  const QString path = WriteDrawing(QStringLiteral("Помещения.krrtef"));
  TModelPtr direct(new TkvPolModel());
  direct->LoadFromFile(path);
  ASSERT_EQ(direct->GetMap()->GetRooms()->GetCount(), DrawingRooms);
  TFr_kv_LocalFileExplorer* explorer = Explorer();
  for (const kvtest::TkvLocalOpenCase& c : kvtest::KvLocalOpenCases) {
    SCOPED_TRACE(c.Name);
    kvtest::TkvLocalOpenWatch watch;
    auto* opened = dynamic_cast<TkvPolModel*>(watch.OpenCopy(explorer, path, c));
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    watch.ExpectRead(c.UnderForm);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->State(), csReady);
    EXPECT_EQ(opened->Name(), direct->Name());
    EXPECT_EQ(kvtest::KvRowIds(opened->GetMap()->GetRooms()), kvtest::KvRowIds(direct->GetMap()->GetRooms()));
    EXPECT_EQ(kvtest::KvRowIds(opened->GetMap()->GetFloors()), kvtest::KvRowIds(direct->GetMap()->GetFloors()));
    EXPECT_NE(dynamic_cast<TFr_kv_PolModelEdit*>(opened->Control()), nullptr);
  }
}

// A drawing whose rooms entry is damaged is read under the form too: the error is told in
// Russian with the file's name, and no calculation or editor of it stays.
TEST_F(FieldLocalOpen, ADamagedLargeDrawingSaysWhyAndLeavesNoEditor) {
  ASSERT_TRUE(FDir.isValid());
  const QString path = WriteDrawing(QStringLiteral("Повреждённый.krrtef"));
  const QString rooms = TkvPolModelFile::TableEntry(QStringLiteral("Rooms"));
  kvtest::DamageKvZipEntry(path, rooms);
  TFr_kv_LocalFileExplorer* explorer = Explorer();
  kvtest::TkvLocalOpenWatch watch;
  watch.ExpectRefused(explorer, path, rooms, FErrors);
  EXPECT_EQ(dynamic_cast<TFr_kv_PolModelEdit*>(FFrame->ShownControl), nullptr);
}

}  // namespace fieldlocalopen_test
