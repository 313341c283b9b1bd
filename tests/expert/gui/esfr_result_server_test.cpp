// A fire-risk calculation as a user does it on the stand-in: both calculators answered by
// typing and clicking in the editor, the calculation saved and fixed ("Зафиксировать"),
// the result page read (the risks among the object's parameters, the cited clauses by
// their documents' names, not their ids) and exported to Word and Excel. The export of a
// requirements page too.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <vector>

#include "docs/kv_officeexport.h"
#include "docs/kv_officemodel.h"
#include "es_editor_fixture.h"
#include "expert/gui/esfr_hands.h"
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"
#include "expert/kv_esfrsocialconsts.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"

namespace esfr_result_server_test {

using namespace esfrtest;

// Acts on the next modal window once it is up (a timer fires inside its exec()).
void OnModal(std::function<void(QWidget*)> act, int triesLeft = 500) {
  // The first look comes with no delay, each retry 10 ms after the last, so 500 tries give a slow
  // window about 5 seconds before the failure is added. The lambda captures by copy because
  // OnModal has long returned when the timer fires.
  QTimer::singleShot(triesLeft == 500 ? 0 : 10, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      if (triesLeft > 0)
        OnModal(act, triesLeft - 1);
      else
        ADD_FAILURE() << "no modal window came up";
      return;
    }
    act(modal);
  });
}

// The ASSERTs return from this helper alone, so a caller goes on after a failed click and has to
// check the effect itself. Visibility and enabled state are checked first because a click sent to
// a disabled button would just do nothing.
void ClickButton(QAbstractButton* button) {
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Fixture for the whole path from question to exported document. SetUp swaps the process-wide
// export settings and TearDown puts them back, so tests that run later in the same process meet
// the settings they expect. A test asks for its own questions with AskTheCalculators, then works
// through Frame.
class EsFRResult : public estest::EditorTest {
protected:
  EsFRResult() : EditorTest(true) {}

  void SetUp() override {
    EditorTest::SetUp();
    // A skip or an ASSERT in the base SetUp returns from that function only, so its outcome has to
    // be asked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // the office documents go to a folder of the test's own, "opened" by the test
    ASSERT_TRUE(FFolder.isValid());
    // Each setter hands back the value it replaces; the three are kept for TearDown.
    FOldFolder = SetKvOfficeExportFolder(FFolder.path());
    // Instead of starting a program the opener notes the file name. Export waits on this list to
    // learn that a document is finished.
    FOldOpener = SetKvOfficeOpener([this](const QString& fileName) { Opened.push_back(fileName); });
    FOldProbe = SetKvOfficeProbe([](const QString&) { return true; });
    // Asked before InstallKvOfficeExport. Asked after it, the exporters just installed would count
    // as having been there already, and TearDown would leave them in place.
    FHadWord = HasKvGridExporter(kvekWord);
    FHadExcel = HasKvGridExporter(kvekExcel);
    InstallKvOfficeExport();
  }
  void TearDown() override {
    // An empty factory takes the exporter away again, but only for a format that had none before
    // this test.
    if (!FHadWord) SetKvGridExporterFactory(kvekWord, {});
    if (!FHadExcel) SetKvGridExporterFactory(kvekExcel, {});
    // The temporary folder is deleted with the fixture object, after TearDown, so the setting must
    // stop pointing at it here.
    SetKvOfficeExportFolder(FOldFolder);
    SetKvOfficeOpener(FOldOpener);
    SetKvOfficeProbe(FOldProbe);
    EditorTest::TearDown();
  }

  // The test's folder asks the two calculators only; each answer sets a variable and is
  // cited by a solution.
  void AskTheCalculators() {
    const QString label = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_labels WHERE name = '%1'")
                                .arg(T("папка")));
    // The label's present links go first, so that the two questions linked below are the only ones
    // under it.
    Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_sys_label_to_qu WHERE id_label = '%1' RETURNING 1").arg(label));
    const QString document =
        Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc (short_name, num) VALUES ('%1', '382') "
                         "RETURNING id")
              .arg(T("Методика")));
    // Form is the class name in the question's form tag, Variable the name that takes the answer,
    // Description the caption the result page prints before the risk, and Clause the body of the
    // cited document part.
    const struct {
      const char* Form;
      const char* Variable;
      const char* Description;
      const char* Clause;
    } calculators[] = {
        {"КПР-производственный", "риск производства", "Риск в здании производственного объекта",
         "Риск производственного объекта определён"},
        {"КПР-общественный", "риск здания", "Риск в общественном здании", "Риск общественного здания определён"},
    };
    // One number serves as the question's order, part of its name and the clause number: the
    // industrial calculator gets 1 and is cited as "п. 1", the public one gets 2 and "п. 2".
    int sort = 1;
    for (const auto& c : calculators) {
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, description, data_type, "
                       "user_visible) VALUES ('%1', '%2', 'FLOAT', true) RETURNING id")
            .arg(T(QString::fromUtf8(c.Variable)), QString::fromUtf8(c.Description)));
      // The tripled quotes are SQL escapes: the stored alg_answers value keeps one pair of single
      // quotes around the form tag. alg_out names the variable inserted just above.
      const QString question =
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show, sort, question_type, alg_answers, "
                           "alg_out) VALUES ('%1', %2, 'DYNAMIC_FORM', '''<form class=\"%3\"/>''', '%4') RETURNING id")
                .arg(T(QStringLiteral("риск %1").arg(sort)))
                .arg(sort)
                .arg(QString::fromUtf8(c.Form), T(QString::fromUtf8(c.Variable))));
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu (id_label, id_object) VALUES ('%1', '%2') "
                       "RETURNING 1")
            .arg(label, question));
      // %1 stands twice in the text, so both num and paragraph take the sort number. The solution
      // then refers to the clause by the returned id, which the result page must turn into the
      // document's name.
      const QString clause =
          Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (num, id_doc, body, sort, paragraph) "
                           "VALUES ('%1', '%2', '%3', 1, 'разд. %1') RETURNING id")
                .arg(sort)
                .arg(document, QString::fromUtf8(c.Clause)));
      Solution(question, QStringLiteral("(doc_part,%1)").arg(clause));
      ++sort;
    }
  }
  template <class TCalc>
  TCalc* Calculator() const {
    // Gives null when the current question shows another kind of answer view or another
    // calculator, so the tests check the pointer before typing.
    auto* view = dynamic_cast<TAnswerDynamicForm*>(Frame->QuestionView->AnswerView());
    return view ? view->template findChild<TCalc*>() : nullptr;
  }
  // "Ответить" clicked; a refusal's error list is closed and counted.
  void AnswerQuestion() {
    // The button is recognised by the action it carries, not by a name or caption. If none carries
    // ActSave the pointer stays null and ClickButton reports it.
    QToolButton* save = nullptr;
    for (QToolButton* b : Frame->QuestionView->NavigationPanel->findChildren<QToolButton*>())
      if (b->defaultAction() == Frame->QuestionView->ActSave) save = b;
    ClickButton(save);
    QApplication::processEvents();
  }
  // The page as the user reads it.
  QString Page() const {
    // Tags are dropped and no-break spaces become plain ones; otherwise a search for a phrase
    // typed with ordinary spaces would miss it.
    return QTextDocumentFragment::fromHtml(Frame->ResultView->HtmlView()->HTMLText())
        .toPlainText()
        .replace(QChar(0xa0), QLatin1Char(' '));
  }
  QStringList GridRow(int row) const {
    TkvGridView* grid = Frame->ResultView->ResultGrid();
    QStringList texts;
    for (int c = 0; c < grid->Columns()->Count(); ++c) texts << grid->Items()->GetItem(row)->GetCellText(c);
    return texts;
  }
  // The whole row is compared, so it matches only when the grid has exactly these two columns. The
  // row's position does not matter.
  bool GridHas(const QString& first, const QString& second) const {
    TkvGridView* grid = Frame->ResultView->ResultGrid();
    for (int i = 0; i < grid->Items()->Count(); ++i)
      if (GridRow(i) == QStringList{first, second}) return true;
    return false;
  }
  // An export button clicked, every column kept ("Продолжить"): the document opened.
  void Export(QAbstractButton* button, const QString& suffix) {
    // Emptied first, so that the count of 1 below speaks of this export and not of an earlier one.
    Opened.clear();
    bool asked = false;
    // Set up before the click, since the click does not return while the modal window is open. The
    // flag tells afterwards that the window really came up.
    OnModal([&asked](QWidget* modal) {
      asked = true;
      QPushButton* yes = nullptr;
      for (QPushButton* b : modal->findChildren<QPushButton*>())
        if (b->text() == kvsExportContinue) yes = b;
      ASSERT_TRUE(yes) << modal->metaObject()->className();
      QTest::mouseClick(yes, Qt::LeftButton);
    });
    ClickButton(button);
    ASSERT_TRUE(WaitServing([this] { return !Opened.empty(); }, 20000));
    EXPECT_TRUE(asked);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(QFileInfo(Opened[0]).suffix(), suffix);
    // QFileInfo gives size 0 for a file that does not exist, so this also proves that the document
    // was written.
    EXPECT_TRUE(QFileInfo(Opened[0]).size() > 0);
  }

  std::vector<QString> Opened;

private:
  QTemporaryDir FFolder;
  QString FOldFolder;
  TkvOfficeOpener FOldOpener;
  TkvOfficeProbe FOldProbe;
  bool FHadWord = false, FHadExcel = false;
};

TEST_F(EsFRResult, BothCalculatorsAnsweredSavedFixedReadAndExported) {
  AskTheCalculators();
  // Begun after the questions are in the database, so that the new calculation can ask them.
  estest::EsPtr calc = BeginNew(kvEsCalcCode);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  Bind(calc.get(), QSize(1200, 900));
  Frame->Tabs->setCurrentWidget(Frame->TabQuestionEdit);

  // the industrial object: 2000 m², the first purpose, no exits, 2000 hours a year
  auto* industrial = Calculator<Tfr_kv_EsFRCalculatorIndustrialObject>();
  ASSERT_NE(industrial, nullptr);
  Type(industrial->ObjectSquare, QStringLiteral("2000"));
  Click(industrial->HasOutputs);
  Type(industrial->HoursPer, QStringLiteral("2000"));
  // Kept as text, because the same characters are looked for on the result page later. "0" is what
  // a calculator without a result answers, hence the check that follows.
  const QString industrialRisk = esfrtest::Answer(industrial);
  ASSERT_NE(industrialRisk, QStringLiteral("0"));
  AnswerQuestion();
  // The count shows that the answer was accepted; a refused one would leave it at 0 and the second
  // calculator would not come up.
  ASSERT_EQ(calc->QuestionResults()->GetCount(), 1) << BoxErrors.join('\n').toStdString();

  // the public building: Ф2.1 museum, all four systems, 12 hours a day
  auto* museum = Calculator<Tfr_kv_EsFRCalculatorSocialObject>();
  ASSERT_NE(museum, nullptr);
  // The list offers descriptions, so the code is looked up in the class table, which ends at a row
  // with an empty code.
  for (const kvfr::TkvFRFunctionalClass* row = kvfr::FunctionalClasses; row->Code[0]; ++row)
    if (QString::fromUtf16(row->Code) == QStringLiteral("Ф2.1"))
      Choose(museum->CFPOItems, QString::fromUtf16(row->Description));
  Choose(museum->ObjectTypeItems, QStringLiteral("Музеи"));
  for (TFr_kv_CheckBox* box : {museum->HasAUPT1, museum->HasSPS1, museum->HasSOUE1, museum->HasPDZ1}) Click(box);
  Type(museum->HoursPerDay, QStringLiteral("12"));
  const QString publicRisk = esfrtest::Answer(museum);
  // 0.0138 · (1 - 0.9) · (1 - 0.999) · (1 - 0.8704) = 1.78848e-7, and 12 of 24 hours halve it to
  // 8.9424e-8.
  EXPECT_TRUE(Near(publicRisk.toDouble(), 8.9424e-8));
  AnswerQuestion();
  ASSERT_EQ(calc->QuestionResults()->GetCount(), 2) << BoxErrors.join('\n').toStdString();
  EXPECT_EQ(Frame->WarningText->text(), QStringLiteral("Опрос закончен."));

  // saved: the result page is there before the calculation is fixed
  Frame->CalcName->SetText(T("пожарный риск"));
  ClickButton(Frame->BtnSave);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  ASSERT_FALSE(calc->Editing());
  // Run twice, after saving and again after fixing and reloading, because the page must read the
  // same in both states. Its ASSERT leaves the lambda only.
  const auto expectResult = [&] {
    ASSERT_TRUE(Frame->Tabs->isTabVisible(Frame->Tabs->indexOf(Frame->TabResults)));
    const QString page = Page();
    EXPECT_TRUE(page.contains(QStringLiteral("Риск в здании производственного объекта: ") + industrialRisk))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Риск в общественном здании: ") + publicRisk)) << page.toStdString();
    // the clauses by their documents' names
    EXPECT_TRUE(page.contains(T("Методика") + QStringLiteral(", п. 1: Риск производственного объекта определён")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(T("Методика") + QStringLiteral(", п. 2: Риск общественного здания определён")));
    // Looked for in the raw HTML and not in Page(), so that an unresolved reference inside a tag
    // would be found too.
    EXPECT_FALSE(Frame->ResultView->HtmlView()->HTMLText().contains(QStringLiteral("doc_part")));
    // and as the rows the export writes
    EXPECT_TRUE(GridHas(QStringLiteral("Риск в общественном здании"), publicRisk));
    // the solutions come in no fixed order
    const QString cited = T("Методика") + QStringLiteral(", п. 1: Риск производственного объекта определён");
    EXPECT_TRUE(GridHas(QStringLiteral("Результат 1"), cited) || GridHas(QStringLiteral("Результат 2"), cited));
  };
  expectResult();
  ASSERT_TRUE(Frame->BtnStartCalculation->isVisible());
  EXPECT_EQ(Frame->BtnStartCalculation->text(), QStringLiteral("Зафиксировать"));

  // fixed: the file's new status reloads it, as the working directory does
  ClickButton(Frame->BtnStartCalculation);
  ASSERT_TRUE(Settle(calc.get()));
  calc->Reload(false);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_EQ(calc->StatusValue(), 3) << Errors.join('\n').toStdString();
  Frame->Tabs->setCurrentWidget(Frame->TabResults);
  expectResult();

  // exported
  ASSERT_TRUE(Frame->ResultView->BtnExportToWord->isEnabled());
  ASSERT_TRUE(Frame->ResultView->BtnExportToExcel->isEnabled());
  Export(Frame->ResultView->BtnExportToWord, QStringLiteral("docx"));
  EXPECT_TRUE(QFileInfo(Opened[0]).fileName().startsWith(QStringLiteral("kbt"))) << Opened[0].toStdString();
  Export(Frame->ResultView->BtnExportToExcel, QStringLiteral("xlsx"));
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join('\n').toStdString();
  // The frame is a fixture member and would outlive calc, which is local to the test, so it is
  // dropped while the calculation it was bound to still exists.
  Frame.reset();
}

TEST_F(EsFRResult, RequirementsPageExportsItsTree) {
  // This calculation is fixed and reloaded without a frame; the frame is bound only when the
  // result is ready to be shown.
  estest::EsPtr calc = MakeAnswered(kvEsFsrCode, T("склад"));
  calc->StartCalculation();
  ASSERT_TRUE(Settle(calc.get()));
  calc->Reload(false);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_EQ(calc->StatusValue(), 3) << Errors.join('\n').toStdString();
  Bind(calc.get(), QSize(1000, 700));
  Frame->Tabs->setCurrentWidget(Frame->TabResults);
  TkvGridView* grid = Frame->ResultView->ResultGrid();
  // One row for each level of a single branch, numbered by depth from 1 down to 1.1.1.1. The
  // deepest row is the requirement itself, with its document's short name in brackets.
  ASSERT_EQ(grid->Items()->Count(), 4);
  EXPECT_EQ(GridRow(0), (QStringList{QStringLiteral("1"), T("Раздел")}));
  EXPECT_EQ(GridRow(2), (QStringList{QStringLiteral("1.1.1"), T("Пункт")}));
  EXPECT_EQ(GridRow(3), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("п. 4.1 Требование один (") + T("СП") +
                                                                       QStringLiteral(")")}));
  Export(Frame->ResultView->BtnExportToWord, QStringLiteral("docx"));
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join('\n').toStdString();
  Frame.reset();
}

}  // namespace esfr_result_server_test
