// The rescue model's checks: what the root, the plots and the paths validators add, at
// which level, under which source and in which order.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "models/evacuation/rescue/kv_etsvalidator.h"
#include "support/kv_test_errors.h"

namespace etsvalidator_test {

const QString NoPath = QStringLiteral("Участок начала спасения не связан с путём спасения");
const QString NoPeople = QStringLiteral("На участке начала спасения отсутствуют немобильные люди");
const QString OddStaff = QStringLiteral("НКоличество персонала должно быть кратно двум");
const QString NoStaff = QStringLiteral("На участке начала спасения отсутствует персонал");
const QString Unreached =
    QStringLiteral("Путь спасения немобильных людей не связан с участком начала спасения");

// "level|source|text" per message, in list order.
QStringList Messages(TkvEtsModel& model) {
  TkvErrorList errors;
  model.Validate(&errors);
  QStringList out;
  for (int i = 0; i < errors.Count(); ++i) {
    TkvError* e = errors.GetItem(i);
    out << QStringLiteral("%1|%2|%3").arg(e->Level()).arg(e->SectionText(), e->Text());
  }
  return out;
}

QString Plot(const QString& name, const QString& text) {
  return QStringLiteral("3|Участок начала спасения '%1'|%2").arg(name, text);
}
QString Path(const QString& name, const QString& text) {
  return QStringLiteral("3|Путь спасения '%1'|%2").arg(name, text);
}

TkvEtsPlot* AddPlot(TkvEtsModel& model, int people, int staff) {
  auto* plot = static_cast<TkvEtsPlot*>(model.Plots()->AddItem());
  for (int i = 0; i < people; ++i) plot->GetPeoples()->AddItem();
  for (int i = 0; i < staff; ++i) plot->GetStaff()->AddItem();
  return plot;
}
TkvEtsPath* AddPath(TkvEtsModel& model) { return static_cast<TkvEtsPath*>(model.Paths()->AddItem()); }

TEST(EtsValidatorTest, WithoutModelRaises) {
  TkvEtsValidator validator(nullptr);
  TkvErrorList errors;
  EXPECT_EQ(kvtest::ErrorOf([&] { validator.Validate(nullptr, &errors); }),
            QStringLiteral("Не указана модель спасения"));
  EXPECT_EQ(errors.Count(), 0);
}

TEST(EtsValidatorTest, EmptyModelLacksPlotsAndPaths) {
  TkvEtsModel model;
  EXPECT_EQ(Messages(model),
            (QStringList{QStringLiteral("3|Модель спасения немобильных людей|Нет участков начала спасения"),
                         QStringLiteral("3|Модель спасения немобильных людей|Нет путей эвакуации")}));
}

// Plots without paths: the root's message, then every plot unlinked; a plot with nothing
// at all gets path, people, staff in that order.
TEST(EtsValidatorTest, PlotsWithoutPathsAndEmptyPlot) {
  TkvEtsModel model;
  AddPlot(model, 1, 2);
  AddPlot(model, 0, 0);
  EXPECT_EQ(Messages(model),
            (QStringList{QStringLiteral("3|Модель спасения немобильных людей|Нет путей эвакуации"),
                         Plot(QStringLiteral("НС 1"), NoPath), Plot(QStringLiteral("НС 2"), NoPath),
                         Plot(QStringLiteral("НС 2"), NoPeople), Plot(QStringLiteral("НС 2"), NoStaff)}));
}

// Staff must come in pairs: odd counts and none are told apart.
TEST(EtsValidatorTest, StaffCounts) {
  const struct {
    int Staff;
    QStringList Expected;
  } cases[] = {
      {0, {Plot(QStringLiteral("НС 1"), NoStaff)}},
      {1, {Plot(QStringLiteral("НС 1"), OddStaff)}},
      {2, {}},
      {3, {Plot(QStringLiteral("НС 1"), OddStaff)}},
      {4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Staff);
    TkvEtsModel model;
    TkvEtsPlot* plot = AddPlot(model, 1, c.Staff);
    plot->SetPath(AddPath(model));
    EXPECT_EQ(Messages(model), c.Expected);
  }
}

// Paths: a chain from a plot passes whole; a path nobody reaches fails even when it
// leads on, and the path it leads to passes.
TEST(EtsValidatorTest, PathsReachedFromPlotOrPath) {
  TkvEtsModel model;
  TkvEtsPlot* plot = AddPlot(model, 2, 2);
  TkvEtsPath* a = AddPath(model);
  TkvEtsPath* b = AddPath(model);
  TkvEtsPath* c = AddPath(model);
  TkvEtsPath* d = AddPath(model);
  plot->SetPath(a);
  a->SetNextPath(b);
  c->SetNextPath(d);
  EXPECT_EQ(Messages(model), (QStringList{Path(c->GetName(), Unreached)}));
  c->SetNextPath(nullptr);
  EXPECT_EQ(Messages(model), (QStringList{Path(c->GetName(), Unreached), Path(d->GetName(), Unreached)}));
}

// Names: two plots whose names differ only in case both get the framework's duplicate
// error (level 4); a plot without a name gets the missing-name error and, like every item
// message of an unnamed item, an empty source.
// A value that is no number (a file, a paste or the server may carry one) blocks the save,
// named by the caption of its edit; a valid stairs path and its plot tell nothing.
TEST(EtsValidatorTest, AValueThatIsNoNumberIsNamed) {
  struct TCase {
    const char* Caption;
    bool OfPlot;
    void (*Set)(TkvEtsPlot* plot, TkvEtsPath* path, double v);
  };
  const TCase cases[] = {
      {"Время укладывания человека на носилки (t_1), мин", true,
       [](TkvEtsPlot* p, TkvEtsPath*, double v) { p->SetTimeLaying(kvDouble(v)); }},
      {"Время перекладывания человека с носилок на подготовленную поверхность (t_2), мин", true,
       [](TkvEtsPlot* p, TkvEtsPath*, double v) { p->SetTimeShifting(kvDouble(v)); }},
      {"Высота лестничного марша (H), м", false,
       [](TkvEtsPlot*, TkvEtsPath* p, double v) { p->SetLadderHeight(kvDouble(v)); }},
      {"Скорость с человеком (Vc), м/мин", false,
       [](TkvEtsPlot*, TkvEtsPath* p, double v) { p->SetSpeedWithPeople(kvDouble(v)); }},
      {"Скорость без человека (V), м/мин", false,
       [](TkvEtsPlot*, TkvEtsPath* p, double v) { p->SetSpeedWithoutPeople(kvDouble(v)); }},
      {"Длинна лестничного марша (L), м", false,
       [](TkvEtsPlot*, TkvEtsPath* p, double v) { p->GetPoints()->GetItem(1)->SetPoint(TPoint3(v, 0, 0)); }},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const TCase& c : cases) {
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
      SCOPED_TRACE(testing::Message() << c.Caption << " " << v);
      TkvEtsModel model;
      TkvEtsPlot* plot = AddPlot(model, 1, 2);
      TkvEtsPath* path = AddPath(model);
      path->SetType(kvInt(etsPathStairDown));
      path->SetLadderHeight(kvDouble(3));
      path->GetPoints()->SetCount(2);
      path->GetPoints()->GetItem(0)->SetPoint(TPoint3(0, 0, 0));
      path->GetPoints()->GetItem(1)->SetPoint(TPoint3(5, 0, 0));
      plot->SetPath(path);
      ASSERT_EQ(Messages(model), QStringList{});
      c.Set(plot, path, v);
      const QString source = c.OfPlot ? QStringLiteral("Участок начала спасения '%1'").arg(plot->GetName())
                                      : QStringLiteral("Путь спасения '%1'").arg(path->GetName());
      EXPECT_EQ(Messages(model), QStringList{QStringLiteral("4|%1|Поле '%2' должно быть действительным числом.")
                                                 .arg(source, QString::fromUtf8(c.Caption))});
    }
  }
}

TEST(EtsValidatorTest, PlotNames) {
  TkvEtsModel model;
  for (int i = 0; i < 3; ++i) AddPlot(model, 1, 2)->SetPath(AddPath(model));
  // names the editor refuses come only from stored rows
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  model.Plots()->SaveToXMLStream(&buffer);
  QString xml = QString::fromUtf8(buffer.data());
  ASSERT_TRUE(xml.contains(QStringLiteral(">НС 2<")) && xml.contains(QStringLiteral(">НС 3<")));
  xml.replace(QStringLiteral(">НС 2<"), QStringLiteral(">нс 1<")).replace(QStringLiteral("<num>НС 3</num>"),
                                                                          QStringLiteral("<num></num>"));
  QBuffer changed;
  changed.setData(xml.toUtf8());
  changed.open(QIODevice::ReadOnly);
  model.Plots()->LoadFromXMLStream(&changed);
  model.Paths()->ResolveLinks();
  ASSERT_EQ(model.Plots()->GetCount(), 3);
  auto* unnamed = static_cast<TkvEtsPlot*>(model.Plots()->GetItem(2));
  ASSERT_EQ(unnamed->GetName(), QString());
  const QString shown = unnamed->GetDisplayName();
  const QString unnamedSource = shown.isEmpty() ? QString() : QStringLiteral("Участок начала спасения '%1'").arg(shown);
  // the stored plots come without their people
  EXPECT_EQ(Messages(model),
            (QStringList{QStringLiteral("4|Участок начала спасения 'НС 1'|Дублирующееся имя объекта 'НС 1'"),
                         QStringLiteral("4|Участок начала спасения 'нс 1'|Дублирующееся имя объекта 'НС 1'"),
                         QStringLiteral("4|%1|Не указано имя объекта").arg(unnamedSource),
                         Plot(QStringLiteral("НС 1"), NoPeople), Plot(QStringLiteral("НС 1"), NoStaff),
                         Plot(QStringLiteral("нс 1"), NoPeople), Plot(QStringLiteral("нс 1"), NoStaff),
                         QStringLiteral("3||") + NoPeople, QStringLiteral("3||") + NoStaff}));
}

}  // namespace etsvalidator_test
