// The administrator panel of the field-model editor as its user drives it: primitive lines
// typed into the memo, the 3D model's counts and its timed rebuild, the duplicate test and
// the debug triangles from a file; buttons that need a calculation do nothing without one.

#include "kv_adminpanel_fixture.h"

#include "../../../calc/kv_calcstub.h"

#include "core/kv_convert.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/calc/kv_poldebugtriangles.h"
#include "support/kv_test_errors.h"
#include "ui/kv_fr_textedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace adminpanel_panel_test {

using kvadminpaneltest::AdminPanelTest;

QString Points(const TkvPolDbgPrimitive& p) {
  QStringList out;
  for (const TPoint3& v : p.Points) out << QStringLiteral("(%1 %2 %3)").arg(v.X).arg(v.Y).arg(v.Z);
  return out.join(QLatin1Char(' '));
}

// The three lines: five numbers give one point (the incomplete group dropped), blanks and an
// empty part give a line, a letter stops the handler on line 2 with the lines before kept;
// "Создать список" twice leaves one copy.
TEST_F(AdminPanelTest, MemoLinesBecomePrimitives) {
  Bind(kvadminpaneltest::BuiltModel());
  std::vector<TkvPolDbgPrimitive>& primitives = Model->GetFreeVolume()->DebugPrimitives();
  TypeMemo({QStringLiteral("1;2;3;4;5"), QStringLiteral(" 1 ; 2;3;; 4; 5 ;6 "), QStringLiteral("x;1;2")});
  const QString conversion = kvtest::ErrorOf([] { TextToFloat(QStringLiteral("x")); });
  const QString error = QStringLiteral("Строка 2\r\nx;1;2\r\n") + conversion;

  Click(Panel->BtnAddToPrimitivesList);
  EXPECT_EQ(Errors, QStringList{error});
  ASSERT_EQ(primitives.size(), 2u);
  EXPECT_EQ(primitives[0].Mode, 0);
  EXPECT_EQ(Points(primitives[0]), QStringLiteral("(1 2 3)"));
  EXPECT_EQ(primitives[1].Mode, 1);
  EXPECT_EQ(Points(primitives[1]), QStringLiteral("(1 2 3) (4 5 6)"));
  for (const TkvPolDbgPrimitive& p : primitives) {
    EXPECT_EQ(p.Color, 0x00FF00u);  // lime
    EXPECT_EQ(p.Size, 2.0f);
  }

  Errors.clear();
  Click(Panel->BtnCreatePrimitiveList);
  Click(Panel->BtnCreatePrimitiveList);
  EXPECT_EQ(Errors, (QStringList{error, error}));
  EXPECT_EQ(primitives.size(), 2u);
  Click(Panel->BtnAddToPrimitivesList);
  EXPECT_EQ(primitives.size(), 4u);
  Click(Panel->BtnClearPrimitiveList);
  EXPECT_TRUE(primitives.empty());
}

// The primitive's kind by its point count and the fill box, in the colour and size chosen.
TEST_F(AdminPanelTest, PrimitiveKindColourAndSize) {
  Bind(kvadminpaneltest::BuiltModel());
  std::vector<TkvPolDbgPrimitive>& primitives = Model->GetFreeVolume()->DebugPrimitives();
  QTest::keyClick(Panel->PointColor, Qt::Key_Up);  // the standard colour before lime: red
  Panel->PointSize->setFocus();
  QTest::keyClick(Panel->PointSize, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Panel->PointSize, QStringLiteral("7"));
  const struct {
    const char* line;
    bool fill;
    int mode;  // -1: nothing added
  } cases[] = {
      {"1;2;3", false, 0},
      {"1;2;3;4;5;6", true, 1},
      {"0;0;0;1;0;0;1;1;0", false, 2},
      {"0;0;0;1;0;0;1;1;0", true, 9},
      {" ; ;", false, -1},
      {"1;2", true, -1},
      {"0;0;0;1;0;0;1;1;0;0;1;0;5", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (Panel->CheckBoxUseFill->isChecked() != c.fill) Click(Panel->CheckBoxUseFill);
    TypeMemo({QString::fromLatin1(c.line)});
    Click(Panel->BtnCreatePrimitiveList);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    if (c.mode < 0) {
      EXPECT_TRUE(primitives.empty());
      continue;
    }
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(primitives[0].Mode, c.mode);
    EXPECT_EQ(primitives[0].Color, 0x0000FFu);
    EXPECT_EQ(primitives[0].Size, 7.0f);
  }
}

// The counts of the drawing's lists and of the free volume's links; the rebuild builds the
// drawing again (a room added since shows) and says how long it took.
TEST_F(AdminPanelTest, InfoAndRebuildTexts) {
  Bind(kvadminpaneltest::BuiltModel());
  TkvPolMap* map = Model->GetMap();
  auto counts = [&] {
    return QStringLiteral(
               "   Вершин: %1\r\n   Треугольников: %2\r\n   Граней: %3\r\n   Треугольников в свободном объёмё: %4")
        .arg(map->GetVertexTable()->Count())
        .arg(map->GetTriangleTable()->Count())
        .arg(map->GetFaceTable()->Count())
        .arg(Model->GetFreeVolume()->GetLinks()->Count());
  };
  ASSERT_GT(Model->GetFreeVolume()->GetLinks()->Count(), 0);
  Click(Panel->Btn3DModelInfo);
  EXPECT_EQ(Infos, QStringList{QStringLiteral("3D модель.\r\n") + counts()});

  const int before = map->GetTriangleTable()->Count();
  kvtest::TPolBuilding(map).Add("PolRoom", kvtest::TPolBuilding::Rect(20, 0, 24, 4, 0), 3);
  map->Invalidate3D(false);
  Infos.clear();
  Click(Panel->BtnRebuid3DModel);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_GT(map->GetTriangleTable()->Count(), before);
  EXPECT_FALSE(map->GetRebuild3D());
  ASSERT_EQ(Infos.size(), 1);
  const QRegularExpression text(QStringLiteral("^3D модель построена\\.\r\n   Время обработки: \\d+ мсек\\.\r\n") +
                                QRegularExpression::escape(counts()) + QLatin1Char('$'));
  EXPECT_TRUE(text.match(Infos.first()).hasMatch()) << Infos.first().toStdString();
}

// Without duplicates a box says so; three equal links of one triangle (letter case aside)
// open the error dialog with the pairwise comparison's lines under the count.
TEST_F(AdminPanelTest, DuplicateTestShowsThePairwiseLines) {
  Bind(kvadminpaneltest::BuiltModel());
  EXPECT_TRUE(ClickSeeingDialogs(Panel->BtnCheckFreeVolDuplicateTriange).empty());
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Дублирующихся треугольников не найдено")});

  TkvPolTriangleLinkTable* links = Model->GetFreeVolume()->GetLinks();
  ASSERT_GT(links->Count(), 5);
  TkvPolDBLink* third = links->Get(3);
  links->AddLink(nullptr, third->PrimitiveID.toUpper(), -1, third->PrimitiveIndex);
  links->AddLink(nullptr, third->PrimitiveID.toLower(), -1, third->PrimitiveIndex);
  const QStringList pairwise = kvadminpaneltest::PairwiseDuplicateLines(links);
  ASSERT_EQ(pairwise.size(), 3);
  Infos.clear();
  const auto seen = ClickSeeingDialogs(Panel->BtnCheckFreeVolDuplicateTriange);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Caption, QStringLiteral("Дубликаты треугольников"));
  EXPECT_EQ(seen[0].Lines, QStringList{QStringLiteral("Найдено совпадений 3")} + pairwise);
  EXPECT_TRUE(Infos.isEmpty());
}

// A triangle file: its scale factors shown, then the typed ones (an empty edit is 0) taken;
// the face-split test runs over the pairs.
TEST_F(AdminPanelTest, DebugTrianglesFromAFile) {
  Bind(kvadminpaneltest::BuiltModel());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("triangles.bin"));
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << qint32(3);
    const double triangles[3][9] = {
        {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 1, 0, 1, 0, 1, 1}};
    for (const auto& t : triangles)
      for (double v : t) out << v;
  }
  int asked = 0;
  QString chosen;  // first cancelled
  Panel->SetFileChooser([&](QWidget*) {
    ++asked;
    return chosen;
  });
  Click(Panel->BtnOpenTriangles);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(Model->GetFreeVolume()->HasDebugTriangles());
  chosen = name;
  Click(Panel->BtnOpenTriangles);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  TkvPolDebugTriangles* debug = Model->GetFreeVolume()->GetDebugTriangles();
  EXPECT_EQ(debug->GetA().Count(), 1);
  EXPECT_EQ(debug->GetB().Count(), 1);
  EXPECT_EQ(Panel->ScaleX->GetText(), QStringLiteral("1"));
  EXPECT_EQ(Panel->ScaleZ->GetText(), QStringLiteral("1"));

  TypeInto(Panel->ScaleX, QStringLiteral("2.5"));
  TypeInto(Panel->ScaleY, QString());
  TypeInto(Panel->ScaleZ, QStringLiteral("0,5"));
  Click(Panel->BtnSetScale);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(debug->ScaleX, 2.5);
  EXPECT_EQ(debug->ScaleY, 0.0);
  EXPECT_EQ(debug->ScaleZ, 0.5);
  Click(Panel->BtnSplitFaces);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// With the editor's 3D view the loaded triangles are shown even when hidden before; without
// it their display is left as it was.
TEST_F(AdminPanelTest, DebugTrianglesShownInTheView) {
  KvInstallOGLGraphics();
  ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
  Bind(kvadminpaneltest::BuiltModel());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("none.bin"));
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint32 none = 0;
    file.write(reinterpret_cast<const char*>(&none), sizeof(none));
  }
  Panel->SetFileChooser([&](QWidget*) { return name; });
  TkvPolDebugTriangles* debug = Model->GetFreeVolume()->GetDebugTriangles();
  debug->Visible = false;
  Click(Panel->BtnOpenTriangles);
  EXPECT_FALSE(debug->Visible);

  Tfr_kv_PolMapView3D view;
  view.resize(400, 300);
  view.show();
  view.SetCalculation(Model.get());
  Panel->View3D = &view;
  Click(Panel->BtnOpenTriangles);
  EXPECT_TRUE(debug->Visible);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  Panel->View3D = nullptr;
}

// Every calculation-bound button is quiet without a calculation.
TEST_F(AdminPanelTest, NothingWithoutACalculation) {
  Panel->SetFileChooser([](QWidget*) {
    ADD_FAILURE() << "the file dialog opened";
    return QString();
  });
  for (QPushButton* button :
       {Panel->Btn3DModelInfo, Panel->BtnCheckFreeVolDuplicateTriange, Panel->BtnRebuid3DModel, Panel->BtnOpenTriangles,
        Panel->BtnSetScale, Panel->BtnSplitFaces, Panel->BtnAddToPrimitivesList, Panel->BtnClearPrimitiveList,
        Panel->BtnCreatePrimitiveList, Panel->BtnLoadVideo}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_TRUE(ClickSeeingDialogs(button).empty());
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Infos.isEmpty()) << Infos.join('\n').toStdString();
}

// Another kind of calculation: the type-cast error, nothing else.
TEST_F(AdminPanelTest, AnotherKindOfCalculationIsRefused) {
  kvtest::TkvCalcStub other;
  Panel->SetCalculation(&other);
  Click(Panel->Btn3DModelInfo);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors.first().startsWith(QStringLiteral("Ошибка преобразования типа."))) << Errors.first().toStdString();
  EXPECT_TRUE(Infos.isEmpty());
  Panel->SetCalculation(nullptr);
}

// On the editor's page (860 pixels wide) no caption is cut, at each desktop font size.
TEST_F(AdminPanelTest, FitsTheEditorPage) {
  kvtest::AtDesktopFontSizes([&](double) {
    TFr_kv_PolAdminPanel panel;
    panel.resize(852, 540);
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(kvtest::ClippedTexts(&panel), QStringList());
  });
}

}  // namespace adminpanel_panel_test
