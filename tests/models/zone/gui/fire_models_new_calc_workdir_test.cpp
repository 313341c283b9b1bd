// A new integral or zone calculation made in the working directory: once saved it is in the
// tree and chosen there at once, without "Обновить".

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/integral/int_model_support.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/kv_zonmodelkind.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_workdir.h"

namespace fire_models_new_calc_workdir_test {

// Plays the user's whole way through the working directory for both fire models: choose the
// folder, insert a new calculation, fill the editor, save, then look for the new file in the tree.
// SetUp points the global catalogue at one with a single load and registers both calculation
// kinds; TearDown undoes this after the frame is gone. Each fill function puts a hall into the
// model directly and hands back the controls, which the shared test then works by typed text,
// choices and a click.
class FireModelsNewCalcTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    set_decimal_separator(QChar('.'));
    for (const char* type : {"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"})
      FAccess->SetFileTypeByName(QString::fromLatin1(type));
    RegisterIntModelKind();
    RegisterZonModelKind();
    FCatalogue.items = {int_model_support::furniture_load()};
    FCatalogue.item_count = 1;
    FCatalogue.load_time = 1;
    FSavedCatalogue = combustible_substances;
    combustible_substances = &FCatalogue;
  }
  void TearDown() override {
    if (FConn) {
      // The frame goes first, because its editors may still use the catalogue and the registered
      // kinds.
      FFrame.reset();
      combustible_substances = FSavedCatalogue;
      UnregisterKvLegacyCalcKind(1);
      UnregisterKvLegacyCalcKind(2);
      set_decimal_separator(QChar(0));
    }
    WorkDirTest::TearDown();
  }
  // Types the text into the edit as the user does.
  static void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Characters are sent one by one as the text of an unknown key, because the names are Cyrillic
    // and Qt has no key codes for those letters.
    for (const QChar ch : text) {
      QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  static void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the user,
    // so it is emitted by hand.
    Q_EMIT combo->activated(index);
  }

  Raraduru_combustible_substances FCatalogue;
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
};

// The controls the user fills and the save button.
struct TEditorInputs {
  // The null defaults matter: an empty TEditorInputs tells the test that the editor was not of the
  // expected type.
  QLineEdit* name = nullptr;
  QComboBox* fire_room = nullptr;
  QComboBox* load = nullptr;
  QPushButton* save = nullptr;
};

template <class TFrame>
TEditorInputs InputsOf(TFrame* f) {
  return {f->e_name->e_text, f->cb_name_fire_placement->cb, f->cb_name_combustible_substance->cb, f->bb_yes_no->bb_yes};
}

// One hall 10 × 5 × 3 m as the room dialog would leave it; with the fire in it and the
// catalogue's load the editor's inputs pass every check of the save.
TEditorInputs FillIntegral(QWidget* editor) {
  auto* f = qobject_cast<Tfr_int_model_*>(editor);
  if (!f) return {};
  int_model_support::add_hall(*f->calc);
  // The hall went straight into the model, so the controls are filled again to offer it in the
  // room list.
  f->fill_controls();
  return InputsOf(f);
}

TEditorInputs FillZone(QWidget* editor) {
  auto* f = qobject_cast<Tfr_zon_model_*>(editor);
  if (!f) return {};
  auto& room = f->calc->placements[f->calc->add_placements(1)];
  room.name = QStringLiteral("Зал");
  room.width = 10;
  room.length = 5;
  room.height = 3;
  // The area is left empty; the sides of 10 and 5 m describe the floor.
  room.area = legacy_null_double;
  f->sg_placement_select();
  return InputsOf(f);
}

TEST_F(FireModelsNewCalcTest, SavedNewCalculationIsChosenInTheTreeWithoutReload) {
  struct Kind {
    int code;
    const char* name;
    std::function<TEditorInputs(QWidget*)> fill;
  };
  const Kind kinds[] = {{1, "Новый интегральный", FillIntegral}, {2, "Новый зонный", FillZone}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.code);
    const QString name = QString::fromUtf8(kind.name);
    MakeFrame();
    Select(FSub);
    ASSERT_NE(FFrame->InsertItem(kind.code), nullptr);
    FFrame->InsertItem(kind.code)->trigger();
    ASSERT_FALSE(FFrame->p_write->isHidden());
    QWidget* editor = FFrame->ShownControl;
    ASSERT_NE(editor, nullptr);
    const TEditorInputs inputs = kind.fill(editor);
    ASSERT_NE(inputs.save, nullptr);
    type(inputs.name, name);
    choose(inputs.fire_room, QStringLiteral("Зал"));
    choose(inputs.load, QStringLiteral("Мебель"));
    // A failed ASSERT in choose() leaves only choose(), so the test has to stop itself here.
    if (HasFatalFailure()) return;
    QTest::mouseClick(inputs.save, Qt::LeftButton);
    ASSERT_TRUE(FInfos.contains(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа.")))
        << FErrors.join('\n').toStdString();
    EXPECT_TRUE(FFrame->p_write->isHidden());

    // The folder is part of the query, so the file must have been saved under the chosen FSub and
    // not just somewhere.
    const QString id = QString::fromStdString(
        Scalar(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE name = '%1' AND id_parent = '%2'")
                   .arg(name, FSub)
                   .toStdString()));
    ASSERT_FALSE(id.isEmpty());
    // no reload by the test: the tree holds the new file and has it chosen
    EXPECT_EQ(FFrame->SelectedId(), id);
    EXPECT_NE(FFrame->FileTable->FindByID(id), nullptr);
    // Without this the second kind could pass the check for the save message on the text left by
    // the first.
    FInfos.clear();
    FFrame.reset();
  }
}

}  // namespace fire_models_new_calc_workdir_test
