// A long individual-flow chain opened from the local explorer: read under the wait form with
// its progress while the window stays alive, into the same model a direct read gives; a
// damaged one says why and leaves no editor behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "kv_test_eteit_editor.h"
#include "../eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteitfile.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "shell/workdir/kv_test_localopen.h"

namespace eteit_localopen_test {

using kvtest::EteItEditorTest;

constexpr int ChainPlots = 300;

class EteItLocalOpen : public EteItEditorTest {
protected:
  // A chain of so many plots saved as a local file; the file's path.
  QString WriteChain(const QString& name) {
    eteit_chain::TModelPtr model(new TkvEteItModel());
    model->NewLocal();
    eteit_chain::FillChain(model.get(), QStringLiteral("Длинная цепочка"), ChainPlots);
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
// runs to the end in steps, the window's timer turns meanwhile, and the editor shows what a
// direct read of the file gives. A smaller file reads at once without the form.
TEST_F(EteItLocalOpen, ALargeChainReadsUnderTheWaitFormIntoTheModelADirectReadGives) {
  ASSERT_TRUE(FDir.isValid());
  const QString path = WriteChain(QStringLiteral("Цепочка.kreteit"));
  eteit_chain::TModelPtr direct(new TkvEteItModel());
  direct->LoadFromFile(path);
  ASSERT_EQ(direct->Plots->GetCount(), ChainPlots);
  TFr_kv_LocalFileExplorer* explorer = Explorer();
  for (const kvtest::TkvLocalOpenCase& c : kvtest::KvLocalOpenCases) {
    SCOPED_TRACE(c.Name);
    kvtest::TkvLocalOpenWatch watch;
    auto* opened = dynamic_cast<TkvEteItModel*>(watch.OpenCopy(explorer, path, c));
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    watch.ExpectRead(c.UnderForm);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->State(), csReady);
    EXPECT_EQ(opened->Name(), direct->Name());
    EXPECT_EQ(kvtest::KvRowIds(opened->Plots), kvtest::KvRowIds(direct->Plots));
    EXPECT_EQ(kvtest::KvRowIds(opened->Links), kvtest::KvRowIds(direct->Links));
    EXPECT_EQ(opened->Links->GetCount(), ChainPlots - 1);
    EXPECT_EQ(opened->Map->GetFloorCount(), direct->Map->GetFloorCount());
    auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(opened->Control());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->CalcName->GetText(), direct->Name());
  }
}

// A chain whose plots entry is damaged is read under the form too: the error is told in
// Russian with the file's name, and no calculation or editor of it stays.
TEST_F(EteItLocalOpen, ADamagedLargeChainSaysWhyAndLeavesNoEditor) {
  ASSERT_TRUE(FDir.isValid());
  const QString path = WriteChain(QStringLiteral("Повреждённая.kreteit"));
  kvtest::DamageKvZipEntry(path, TkvEteItModelFile::PlotsEntry);
  TFr_kv_LocalFileExplorer* explorer = Explorer();
  kvtest::TkvLocalOpenWatch watch;
  watch.ExpectRefused(explorer, path, TkvEteItModelFile::PlotsEntry, FErrors);
  EXPECT_EQ(dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl), nullptr);
}

}  // namespace eteit_localopen_test
