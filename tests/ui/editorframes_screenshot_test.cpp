// A form holding one editor frame of each kind, saved as a picture for a person to look
// at. The test checks that every frame drew something and that the box layout gave the
// one-row frames the height they ask for at their width, the filling frames at least
// their minimum.

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_form.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_tabbed.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"

#include "core/kv_convert.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace editorframes_screenshot_test {

int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST(EditorFramesScreenshot, OneFrameOfEachKind) {
  T_kv_Form form;
  form.setWindowTitle(QStringLiteral("Параметры помещения"));
  auto* layout = new QVBoxLayout(&form);
  layout->setSpacing(0);
  QList<TFr_kv_CustomEditor*> frames;
  auto add = [&](TFr_kv_CustomEditor* frame, const char* title, int stretch = 0) {
    frame->SetTitle(QString::fromUtf8(title));
    frame->SetTitleWidth(190);
    layout->addWidget(frame, stretch);
    frames.append(frame);
  };

  auto* name = new TFr_kv_Edit;
  add(name, "Наименование помещения:");
  name->SetText(QStringLiteral("Зал заседаний"));

  auto* temperature = new TFr_kv_TemperatureEdit;
  add(temperature, "Начальная температура:");
  temperature->SetText(QStringLiteral("20"));

  auto* check = new TFr_kv_CheckBox;
  add(check, "Учитывать работу системы противодымной вентиляции при расчёте:");
  check->SetChecked(true);

  auto* radio = new TFr_kv_RadioButton;
  add(radio, "Тип проёма:");
  radio->Button1()->setText(QStringLiteral("Дверь"));
  radio->Button2()->setText(QStringLiteral("Окно"));
  radio->SetSecondChecked(true);

  auto* combo = new TFr_kv_ComboBox;
  add(combo, "Класс функциональной пожарной опасности:");
  combo->SetItemTexts({QStringLiteral("Ф1.1"), QStringLiteral("Ф2.1"), QStringLiteral("Ф3.1")});
  combo->SetItemIndex(1);

  auto* date = new TFr_kv_DateTimePicker;
  add(date, "Дата обследования:");
  date->SetDateText(QStringLiteral("14.03.2024"));

  auto* memo = new TFr_kv_MemoEdit;
  add(memo, "Примечание:", 1);
  memo->SetLines({QStringLiteral("Эвакуация через два выхода."), QStringLiteral("Второй выход заблокирован.")});

  auto* tabbed = new TFr_kv_MemoTabbedEdit;
  add(tabbed, "Текст сообщения:", 2);
  tabbed->SetText(QStringLiteral("<p>Время блокирования: <b>142 с</b></p>"));

  auto* sql = new TFr_kv_EditSQL;
  add(sql, "Запрос:", 2);
  sql->SetSQL(QStringLiteral("-- помещения этажа\nselect name, area\n  from rooms\n where floor = 2 and name <> 'Склад'\n"
                             " order by area desc /* крупные сначала */"));

  form.resize(620, 820);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QApplication::processEvents();

  // the picture shows a focused frame too
  memo->Memo()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(memo->Focused());
  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("editor_frames")));

  EXPECT_EQ(shot.size(), form.size() * form.devicePixelRatio());
  EXPECT_GT(DistinctColours(shot), 50);
  int bottom = 0;
  for (TFr_kv_CustomEditor* frame : frames) {
    SCOPED_TRACE(frame->metaObject()->className());
    // each frame drew its title and value, not just its background
    const QImage part = shot.copy(QRect(frame->mapTo(&form, QPoint(0, 0)), frame->size()));
    EXPECT_GT(DistinctColours(part), 8);
    // stacked in order, none over another
    EXPECT_GE(frame->y(), bottom);
    bottom = frame->geometry().bottom() + 1;
    if (frame->hasHeightForWidth()) {
      EXPECT_EQ(frame->height(), frame->heightForWidth(frame->width()));
      EXPECT_GE(frame->height(), frame->GetTitleHeight());
    } else {
      EXPECT_GE(frame->height(), frame->minimumSizeHint().height());
    }
  }
  // the long title wrapped and its row grew with it
  EXPECT_GT(check->height(), name->height());
  // the filling frames share what the rows leave, by their stretch
  EXPECT_GT(tabbed->height(), memo->height());
  EXPECT_LE(bottom, form.height());
}

}  // namespace editorframes_screenshot_test
