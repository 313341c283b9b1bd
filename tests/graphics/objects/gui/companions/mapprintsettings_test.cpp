// The image-export settings over the OpenGL scene's printer, edited live: the format list,
// the pixel size of A4 at 4 dots per millimetre in both orientations, dots outside 1..10
// not applied while typed, and a typed width switching to the custom format.

#include "graphics/objects/gui/kv_fr_mapprintsettings.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace mapprintsettings_test {

class MapPrintSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Frame.SetObject(&Printer);
    Frame.resize(400, 300);
    Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  }
  // The old text replaced by the user in one edit (a paste): every key would pass through
  // the shorter numbers on its way.
  static void Type(TFr_kv_Edit* edit, const QString& text) {
    edit->Edit()->setFocus();
    edit->Edit()->selectAll();
    edit->Edit()->insert(text);
  }
  QString Width() const { return Frame.ImgWidth->GetText(); }
  QString Height() const { return Frame.ImgHeight->GetText(); }

  TkvSchemePrinter Printer;
  TFr_kv_MapPrintSettings Frame;
};

TEST_F(MapPrintSettingsTest, FormatListA4PortraitAndLandscapeAtFourDots) {
  const QStringList formats = Frame.PaperFormatEdit->GetItemTexts();
  ASSERT_EQ(formats.size(), 7);
  EXPECT_EQ(formats[0], QStringLiteral("Произвольный"));
  EXPECT_EQ(formats[1], QStringLiteral("A0 (841x1189 мм)"));
  EXPECT_EQ(formats[5], QStringLiteral("A4 (210x297 мм)"));
  EXPECT_EQ(Frame.PaperFormatEdit->GetText(), QStringLiteral("A4 (210x297 мм)"));
  EXPECT_TRUE(Frame.Vertical->isChecked());
  EXPECT_EQ(Frame.PixelPerMillimeter->GetText(), QStringLiteral("4"));
  EXPECT_EQ(Width(), QStringLiteral("840"));
  EXPECT_EQ(Height(), QStringLiteral("1188"));
  QTest::mouseClick(Frame.Horizontal, Qt::LeftButton);
  EXPECT_TRUE(Printer.GetLandscape());
  EXPECT_EQ(Width(), QStringLiteral("1188"));
  EXPECT_EQ(Height(), QStringLiteral("840"));
  // a format chosen in the list reaches the printer at once
  Frame.PaperFormatEdit->ComboBox()->setFocus();
  QTest::keyClick(Frame.PaperFormatEdit->ComboBox(), Qt::Key_Up);
  EXPECT_EQ(Printer.GetPaperFormat(), 4);
  EXPECT_EQ(Width(), QStringLiteral("1680"));
  EXPECT_EQ(Frame.GetSelectedFormat(), 4);
  // an unknown id selects the first entry
  Frame.SelectFormat(99);
  EXPECT_EQ(Frame.GetSelectedFormat(), 0);
}

TEST_F(MapPrintSettingsTest, DotsOutsideOneToTenAreNotAppliedWhileTyped) {
  const struct {
    const char* Typed;
    int Dots;
    const char* Width;
  } cases[] = {{"0", 4, "840"}, {"11", 4, "840"}, {"10", 10, "2100"}, {"1", 1, "210"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    Type(Frame.PixelPerMillimeter, QString::fromLatin1(c.Typed));
    EXPECT_EQ(Printer.GetDotsPerMM(), c.Dots);
    EXPECT_EQ(Width(), QString::fromLatin1(c.Width));
    Type(Frame.PixelPerMillimeter, QStringLiteral("4"));
  }
}

TEST_F(MapPrintSettingsTest, ATypedWidthSwitchesToTheCustomFormat) {
  Type(Frame.ImgWidth, QStringLiteral("840"));
  EXPECT_EQ(Printer.GetPaperFormat(), 5);  // the format's own width
  Type(Frame.ImgWidth, QStringLiteral("1000"));
  EXPECT_EQ(Printer.GetPaperFormat(), 0);
  EXPECT_EQ(Frame.PaperFormatEdit->GetText(), QStringLiteral("Произвольный"));
  EXPECT_EQ(Printer.GetImageWidth(), 1000);
  EXPECT_EQ(Printer.GetImageHeight(), 1188);
  // saving writes format, dots and orientation once more
  Frame.SelectFormat(2);
  QTest::mouseClick(Frame.Horizontal, Qt::LeftButton);
  EXPECT_TRUE(Frame.Save(false));
  EXPECT_EQ(Printer.GetPaperFormat(), 2);
  EXPECT_TRUE(Printer.GetLandscape());
}

}  // namespace mapprintsettings_test
