// The rescue model in the individual-flow calculation file: its three entries written
// and read back, the people entry's exact form, files without or with odd entries, a
// stored loop of paths, the load's events (on the main thread, before an error) and the
// floor binding of the items' graphics.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/kv_mainthread.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "support/kv_test_errors.h"

namespace etsmodel_test {

class Form : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  void WriteData() override;
  void ReadData() override;
};

// A calculation that stores one rescue model and, besides or instead, raw entries.
class Calc : public TkvCalculation {
public:
  TkvEtsModel* Model = nullptr;
  bool WriteModel = true;
  std::vector<std::pair<QString, QByteArray>> Extra;
  QByteArray PeoplesEntry;  // as read

  void GetFileType(TkvCalcTypeInfo& info) override {
    info.Code = 8;
    info.Key = QStringLiteral("TF_CALC_ETE_IT");
  }
  void CreateCalcFile(TkvCalcFile*& file) override { file = new Form(this); }
};

Calc& Of(TkvCalcFile* file) { return *static_cast<Calc*>(file->Calculation()); }

void Form::WriteData() {
  Calc& calc = Of(this);
  if (calc.WriteModel)
    calc.Model->SaveToCalcFile(this);
  for (auto& [name, bytes] : calc.Extra) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, name);
  }
}

void Form::ReadData() {
  Calc& calc = Of(this);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  if (ReadStream(TkvEtsModel::PeoplesEntry, &buffer))
    calc.PeoplesEntry = buffer.data();
  calc.Model->LoadFromCalcFile(this);
}

struct CalcDeleter {
  void operator()(Calc* calc) const { TkvCalculation::Free(calc); }
};
using TCalcPtr = std::unique_ptr<Calc, CalcDeleter>;

// The row an item writes, as SQL literals.
QString Row(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// Every row of the model: plots each followed by its people and staff, then the paths
// with the ids of their neighbours.
QStringList Rows(TkvEtsModel& model) {
  QStringList out;
  for (int i = 0; i < model.Plots()->GetCount(); ++i) {
    TkvEtsPlot* plot = model.Plots()->GetPlot(i);
    TkvEtsPath* first = plot->GetPath();
    out << QStringLiteral("plot ") + Row(plot) + QStringLiteral(" first=") + (first ? first->GetID() : QString());
    for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
      for (int k = 0; k < table->GetCount(); ++k) out << QStringLiteral("  person ") + Row(table->GetItem(k));
  }
  for (int i = 0; i < model.Paths()->GetCount(); ++i) {
    TkvEtsPath* path = model.Paths()->GetPath(i);
    out << QStringLiteral("path ") + Row(path) + QStringLiteral(" next=") +
               (path->GetNextPath() ? path->GetNextPath()->GetID() : QString()) +
               QStringLiteral(" plot=") + (path->GetPlot() ? path->GetPlot()->GetID() : QString());
  }
  return out;
}

void SetPoints(TkvDBGItem* item, const std::vector<TPoint3>& points) {
  TkvPoints* own = item->GetPoints();
  own->SetCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) own->GetItem(static_cast<int>(i))->SetPoint(points[i]);
}

// Two plots (the first with two people, one renamed, and two staff; the second with
// nobody), a chain plot 1 -> a -> b and a path c nobody reaches, on two floors.
void Fill(TkvEtsModel& model) {
  auto* p1 = static_cast<TkvEtsPlot*>(model.Plots()->AddItem());
  auto* p2 = static_cast<TkvEtsPlot*>(model.Plots()->AddItem());
  p1->SetFloor(kvInt(2));
  p1->SetTimeLaying(kvDouble(0.25));
  p1->SetLayerID(QStringLiteral("0b5b7a3e-6c1d-4f2a-9e8b-1a2b3c4d5e6f"));
  p2->SetLayerID(QStringLiteral("1c6c8b4f-7d2e-4a3b-8f9c-2b3c4d5e6f70"));
  SetPoints(p1, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
  SetPoints(p2, {{10, 0, 3}, {12, 0, 3}, {12, 2, 3}, {10, 2, 3}});
  p1->GetPeoples()->AddItem();
  p1->GetPeoples()->AddItem()->SetName(QStringLiteral("Иванов 'И.'"));
  p1->GetStaff()->AddItem();
  p1->GetStaff()->AddItem();
  auto* a = static_cast<TkvEtsPath*>(model.Paths()->AddItem());
  auto* b = static_cast<TkvEtsPath*>(model.Paths()->AddItem());
  auto* c = static_cast<TkvEtsPath*>(model.Paths()->AddItem());
  SetPoints(a, {{1, 1, 0}, {15, 1, 0}});
  SetPoints(b, {{15, 1, 0}, {15, 7, 0}});
  SetPoints(c, {{20, 0, 3}, {20, 5, 3}});
  b->SetType(kvInt(etsPathStairDown));
  b->SetLadderHeight(kvDouble(3.3));
  b->SetSpeedWithPeople(kvDouble(30));
  c->SetLayerID(p2->GetLayerID());
  p1->SetPath(a);
  a->SetNextPath(b);
}

class EtsModelFileTest : public ::testing::Test {
protected:
  QString Save(TkvEtsModel& model, std::vector<std::pair<QString, QByteArray>> extra = {}, bool writeModel = true) {
    TCalcPtr calc(new Calc);
    calc->Model = &model;
    calc->WriteModel = writeModel;
    calc->Extra = std::move(extra);
    const QString path = FDir.filePath(QStringLiteral("calc%1.krrteit").arg(++FFiles));
    calc->SaveToFile(path, true);
    return path;
  }
  // The file read into the model; the people entry as the file held it.
  QByteArray Load(TkvEtsModel& model, const QString& path) {
    TCalcPtr calc(new Calc);
    calc->Model = &model;
    calc->LoadFromFile(path);
    return calc->PeoplesEntry;
  }

  QTemporaryDir FDir;
  int FFiles = 0;
};

// Plots, people and staff (names, numbers, automatic flags), paths and every link come
// back as they were written; the results never come from a file.
TEST_F(EtsModelFileTest, RoundTrip) {
  TkvEtsModel model;
  Fill(model);
  const QStringList written = Rows(model);
  const QString path = Save(model);

  TkvEtsModel read;
  int begins = 0, ends = 0;
  read.OnBeginLoad = [&](TkvEtsModel* m) {
    EXPECT_EQ(m, &read);
    EXPECT_FALSE(m->Loaded());
    ++begins;
  };
  read.OnEndLoad = [&](TkvEtsModel* m) {
    EXPECT_TRUE(m->Loaded());
    ++ends;
  };
  Load(read, path);
  EXPECT_EQ(Rows(read), written);
  EXPECT_TRUE(read.Loaded());
  EXPECT_FALSE(read.WithResults());
  EXPECT_EQ(read.Results()->ResultCount(), 0);
  EXPECT_EQ(std::make_pair(begins, ends), std::make_pair(1, 1));

  // loading again replaces, never adds
  Load(read, path);
  EXPECT_EQ(Rows(read), written);
}

// "Salvation.Peoples.xml": root "RudodedTable", per plot in table order an "Item" with
// the plot's id holding "peoples" and then "staff", each with one "Item" per person.
TEST_F(EtsModelFileTest, PeoplesEntryForm) {
  TkvEtsModel model;
  Fill(model);
  TkvEtsModel read;
  const QByteArray entry = Load(read, Save(model));
  TkvXMLDocument document;
  QBuffer buffer;
  buffer.setData(entry);
  buffer.open(QIODevice::ReadOnly);
  ASSERT_TRUE(document.LoadFromStream(&buffer));
  TkvXMLNode* root = document.Root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Name(), QStringLiteral("RudodedTable"));
  ASSERT_EQ(root->GetChildCount(), 2);
  const int people[2][2] = {{2, 2}, {0, 0}};
  for (int i = 0; i < 2; ++i) {
    TkvXMLNode* item = root->GetChild(i);
    EXPECT_EQ(item->Name(), QStringLiteral("Item"));
    EXPECT_EQ(item->GetAttributeValue(QStringLiteral("id")), model.Plots()->GetPlot(i)->GetID());
    ASSERT_EQ(item->GetChildCount(), 2);
    EXPECT_EQ(item->GetChild(0)->Name(), QStringLiteral("peoples"));
    EXPECT_EQ(item->GetChild(1)->Name(), QStringLiteral("staff"));
    for (int k = 0; k < 2; ++k) {
      TkvXMLNode* group = item->GetChild(k);
      EXPECT_EQ(group->GetChildCount(), people[i][k]);
      for (int n = 0; n < group->GetChildCount(); ++n) {
        EXPECT_EQ(group->GetChild(n)->Name(), QStringLiteral("Item"));
        EXPECT_EQ(group->GetChild(n)->GetChildText(QStringLiteral("id_plot_salvations")),
                  model.Plots()->GetPlot(i)->GetID());
      }
    }
  }
  EXPECT_EQ(root->GetChild(0)->GetChild(0)->GetChild(1)->GetChildText(QStringLiteral("name")),
            QStringLiteral("Иванов 'И.'"));
}

QByteArray TableXML(TkvTable* table) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  table->SaveToXMLStream(&buffer);
  return buffer.data();
}

// Files without the entries, of an empty model, or whose people entry has another root or
// names a plot nobody has: each loads without error, keeping what it can.
TEST_F(EtsModelFileTest, MissingAndOddEntries) {
  TkvEtsModel full;
  Fill(full);
  TkvEtsModel empty;
  const QString plotID = full.Plots()->GetPlot(0)->GetID();
  const QByteArray people =
      QStringLiteral("<RudodedTable><Item id=\"%1\"><peoples><Item><id>2d7d9c5a-8e3f-4b4c-9a0d-3c4d5e6f7081</id>"
                     "<name>X</name><id_plot_salvations>%1</id_plot_salvations><i_id>0</i_id>"
                     "<is_def_name>False</is_def_name></Item></peoples></Item>"
                     "<Item id=\"3e8e0d6b-9f4a-4c5d-8b1e-4d5e6f708192\"><staff>"
                     "<Item><id>4f9f1e7c-0a5b-4d6e-9c2f-5e6f70819203</id>"
                     "<name>Y</name><id_plot_salvations></id_plot_salvations><i_id>0</i_id>"
                     "<is_def_name>False</is_def_name></Item></staff></Item></RudodedTable>")
          .arg(plotID)
          .toUtf8();
  QByteArray otherRoot = people;
  otherRoot.replace("RudodedTable>", "OtherTable>");
  const auto tablesWith = [&](const QByteArray& peoples) {
    return std::vector<std::pair<QString, QByteArray>>{{TkvEtsModel::PlotsEntry, TableXML(full.Plots())},
                                                       {TkvEtsModel::PathsEntry, TableXML(full.Paths())},
                                                       {TkvEtsModel::PeoplesEntry, peoples}};
  };

  const struct {
    const char* Name;
    QString File;
    int Plots, Paths;
    QStringList Names;  // of the first plot's non-mobile people, then its staff
  } cases[] = {
      {"no entries", Save(full, {}, false), 0, 0, {}},
      {"empty model", Save(empty), 0, 0, {}},
      {"whole model", Save(full), 2, 3,
       {QStringLiteral("НМ 1"), QStringLiteral("Иванов 'И.'"), QStringLiteral("П 1"), QStringLiteral("П 2")}},
      {"people under another root", Save(full, tablesWith(otherRoot), false), 2, 3, {}},
      {"people of an unknown plot", Save(full, tablesWith(people), false), 2, 3, {QStringLiteral("X")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvEtsModel read;
    Fill(read);  // whatever was there goes
    EXPECT_EQ(kvtest::ErrorOf([&] { Load(read, c.File); }), QStringLiteral("<no error>"));
    EXPECT_TRUE(read.Loaded());
    EXPECT_EQ(read.Plots()->GetCount(), c.Plots);
    EXPECT_EQ(read.Paths()->GetCount(), c.Paths);
    EXPECT_EQ(read.IsEmpty(), c.Plots == 0);
    QStringList names;
    if (read.Plots()->GetCount() > 0) {
      TkvEtsPlot* plot = read.Plots()->GetPlot(0);
      for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
        for (int k = 0; k < table->GetCount(); ++k) names << table->GetItem(k)->GetName();
    }
    EXPECT_EQ(names, c.Names);
  }
}

// A table entry that breaks off ("<", a document cut inside its first tag) reads as no
// table at all: the file loaded, and saving it again raised "Таблица '' не активна.", which
// ended the program. Now the load fails naming the entry, and the model stays one that a
// later load and save take.
TEST_F(EtsModelFileTest, ATableEntryThatBreaksOffFailsTheLoadAndTheModelStillSaves) {
  TkvEtsModel full;
  Fill(full);
  for (const QString& entry : {TkvEtsModel::PlotsEntry, TkvEtsModel::PathsEntry}) {
    SCOPED_TRACE(entry.toStdString());
    std::vector<std::pair<QString, QByteArray>> entries{{TkvEtsModel::PlotsEntry, TableXML(full.Plots())},
                                                        {TkvEtsModel::PathsEntry, TableXML(full.Paths())}};
    for (auto& [name, bytes] : entries)
      if (name == entry) bytes = "<";
    TkvEtsModel read;
    const QString error = kvtest::ErrorOf([&] { Load(read, Save(full, entries, false)); });
    EXPECT_TRUE(error.contains(QStringLiteral("TkvEtsModel.LoadFromCalcFile: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("'%1'").arg(entry))) << error.toStdString();
    EXPECT_FALSE(read.Loaded());
    // what the model holds now saves, and so does a file read after it that lacks the entry
    EXPECT_EQ(kvtest::ErrorOf([&] { Save(read); }), QStringLiteral("<no error>"));
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == entry; }),
                  entries.end());
    EXPECT_EQ(kvtest::ErrorOf([&] { Load(read, Save(full, entries, false)); }), QStringLiteral("<no error>"));
    EXPECT_TRUE(read.Loaded());
    const QString again = kvtest::ErrorOf([&] {
      TkvEtsModel copy;
      Load(copy, Save(read));
      EXPECT_EQ(Rows(copy), Rows(read));
    });
    EXPECT_EQ(again, QStringLiteral("<no error>"));
  }
}

// A loop of paths in a file (a -> b -> a, written around the checks) loads with the
// closing link left unset, and the plot's calculation ends.
TEST_F(EtsModelFileTest, StoredLoopLoadsOpen) {
  TkvEtsModel model;
  Fill(model);
  TkvEtsPath* a = model.Paths()->GetPath(0);
  TkvEtsPath* b = model.Paths()->GetPath(1);
  QByteArray paths = TableXML(model.Paths());
  const QByteArray next = "<id_track_salvation_to></id_track_salvation_to>";
  const QByteArray none = "<id_track_salvation_to/>";
  ASSERT_TRUE(paths.contains(none) || paths.contains(next)) << paths.constData();
  // b's empty next id becomes a
  const QByteArray bID = b->GetID().toUtf8();
  const qsizetype at = paths.indexOf("<id>" + bID + "</id>");
  ASSERT_GE(at, 0);
  const QByteArray& empty = paths.indexOf(none, at) >= 0 ? none : next;
  paths.replace(paths.indexOf(empty, at), empty.size(),
                "<id_track_salvation_to>" + a->GetID().toUtf8() + "</id_track_salvation_to>");
  const QString file = Save(model, {{TkvEtsModel::PlotsEntry, TableXML(model.Plots())},
                                    {TkvEtsModel::PathsEntry, paths}},
                            false);
  TkvEtsModel read;
  EXPECT_EQ(kvtest::ErrorOf([&] { Load(read, file); }), QStringLiteral("<no error>"));
  ASSERT_EQ(read.Paths()->GetCount(), 3);
  TkvEtsPath* ra = read.Paths()->GetPath(0);
  TkvEtsPath* rb = read.Paths()->GetPath(1);
  // exactly one of the two links stays: the chain is open again
  EXPECT_NE(ra->GetNextPath() == rb, rb->GetNextPath() == ra);
  TkvEtsPlot* plot = read.Plots()->GetPlot(0);
  ASSERT_EQ(plot->GetPath(), ra);
  plot->Calculate();
  EXPECT_FALSE(plot->GetPathLength().IsNull());
}

// A path whose next id is nobody's fails the load naming the id, behind the operation's
// prefix; both events ran before the error reached the caller, and the model is not
// loaded.
TEST_F(EtsModelFileTest, UnknownNextPathFailsAfterEvents) {
  TkvEtsModel model;
  Fill(model);
  const QString missing = QStringLiteral("5a0a2f8d-1b6c-4e7f-8d3a-6f708192a3b4");
  QByteArray paths = TableXML(model.Paths());
  const QByteArray bID = model.Paths()->GetPath(0)->GetNextPath()->GetID().toUtf8();
  ASSERT_EQ(paths.count(">" + bID + "</id_track_salvation_to>"), 1);
  paths.replace(">" + bID + "</id_track_salvation_to>", ">" + missing.toUtf8() + "</id_track_salvation_to>");
  const QString file = Save(model, {{TkvEtsModel::PlotsEntry, TableXML(model.Plots())},
                                    {TkvEtsModel::PathsEntry, paths}},
                            false);
  TkvEtsModel read;
  QStringList events;
  read.OnBeginLoad = [&](TkvEtsModel* m) { events << QStringLiteral("begin %1").arg(m->Loaded()); };
  read.OnEndLoad = [&](TkvEtsModel* m) { events << QStringLiteral("end %1").arg(m->Loaded()); };
  const QString error = kvtest::ErrorOf([&] { Load(read, file); });
  EXPECT_TRUE(error.contains(QStringLiteral("TkvEtsModel.LoadFromCalcFile: "))) << error.toStdString();
  EXPECT_TRUE(error.contains(missing)) << error.toStdString();
  EXPECT_EQ(events, (QStringList{QStringLiteral("begin 0"), QStringLiteral("end 0")}));
  EXPECT_FALSE(read.Loaded());
}

// Loaded on a worker thread: the events run on the main thread, the tables load on the
// worker, the graphics have no parent until BindLayers puts each plot and path under
// the floor the host gives for its layer id (none detaches).
TEST_F(EtsModelFileTest, WorkerLoadAndBindLayers) {
  TkvEtsModel model;
  Fill(model);
  const QString file = Save(model);
  TkvEtsModel read;
  std::vector<bool> eventsOnMain;
  read.OnBeginLoad = [&](TkvEtsModel*) { eventsOnMain.push_back(IsMainThread()); };
  read.OnEndLoad = [&](TkvEtsModel*) { eventsOnMain.push_back(IsMainThread()); };
  QString error;
  std::thread worker([&] {
    try {
      Load(read, file);
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  JoinServing(worker);
  ASSERT_EQ(error, QString());
  EXPECT_EQ(eventsOnMain, (std::vector<bool>{true, true}));
  ASSERT_EQ(read.Plots()->GetCount(), 2);
  ASSERT_EQ(read.Paths()->GetCount(), 3);
  std::vector<TkvDBGItem*> items{read.Plots()->GetPlot(0), read.Plots()->GetPlot(1), read.Paths()->GetPath(0),
                                 read.Paths()->GetPath(1), read.Paths()->GetPath(2)};
  for (TkvDBGItem* item : items) {
    ASSERT_TRUE(item->GetGraphic());
    EXPECT_EQ(item->GetGraphic()->GetParent(), nullptr);
  }

  TkvGraphicObject* floor = KvNewGraphic<TkvEtsGraphicPlot>();
  int host = 0;
  QStringList asked;
  read.BindLayers(
      [&](QObject* h, int kind, const QString& layer) -> TkvGraphicObject* {
        EXPECT_EQ(h, reinterpret_cast<QObject*>(&host));
        asked << QStringLiteral("%1 %2").arg(kind).arg(layer);
        return layer == read.Plots()->GetPlot(0)->GetLayerID() ? floor : nullptr;
      },
      reinterpret_cast<QObject*>(&host));
  const QString l1 = read.Plots()->GetPlot(0)->GetLayerID(), l2 = read.Plots()->GetPlot(1)->GetLayerID();
  EXPECT_EQ(asked, (QStringList{QStringLiteral("0 ") + l1, QStringLiteral("0 ") + l2, QStringLiteral("1 "),
                                QStringLiteral("1 "), QStringLiteral("1 ") + l2}));
  EXPECT_EQ(items[0]->GetGraphic()->GetParent(), floor);
  for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(items[i]->GetGraphic()->GetParent(), nullptr) << i;

  // deleting the floor deletes what is drawn on it, and only that
  read.DeleteLayerItems(floor);
  EXPECT_EQ(read.Plots()->GetCount(), 1);
  EXPECT_EQ(read.Paths()->GetCount(), 3);
  for (int i = 0; i < read.Paths()->GetCount(); ++i) read.Paths()->GetPath(i)->GetGraphic()->SetParent(floor);
  read.DeleteLayerItems(floor);
  EXPECT_EQ(read.Plots()->GetCount(), 1);
  EXPECT_EQ(read.Paths()->GetCount(), 0);
  read.Clear();
  TkvGraphicObject::Free(floor);
}

// A new calculation id: every item and person takes a new id and is new again, and each
// item the layer id and parent the host gives (preset with its own).
TEST(EtsModelTest, RenewLayerIds) {
  TkvEtsModel model;
  Fill(model);
  EXPECT_EQ(kvtest::ErrorOf([&] { model.RenewLayerIds(nullptr, nullptr); }),
            QStringLiteral("Не указан метод определения нового ID слоя"));
  TkvEtsPlot* plot = model.Plots()->GetPlot(0);
  TkvDBItem* person = plot->GetPeoples()->GetItem(0);
  const QStringList oldIDs{plot->GetID(), person->GetID(), model.Paths()->GetPath(2)->GetID()};
  for (TkvDBItem* item : {static_cast<TkvDBItem*>(plot), person}) item->SetState(TkvDBItem::isNew, false);
  TkvGraphicObject* floor = KvNewGraphic<TkvEtsGraphicPlot>();
  QStringList asked;
  model.RenewLayerIds(
      [&](QObject*, int kind, TkvGraphicObject*& parent, const QString& layer, const QString& current) {
        asked << QStringLiteral("%1 %2 %3").arg(kind).arg(layer, current);
        parent = kind == TkvEtsModel::ikPlot ? floor : nullptr;
        return QStringLiteral("new-") + current;
      },
      nullptr);
  const QString l1 = QStringLiteral("0b5b7a3e-6c1d-4f2a-9e8b-1a2b3c4d5e6f");
  const QString l2 = QStringLiteral("1c6c8b4f-7d2e-4a3b-8f9c-2b3c4d5e6f70");
  EXPECT_EQ(asked, (QStringList{QStringLiteral("0 %1 %1").arg(l1), QStringLiteral("0 %1 %1").arg(l2),
                                QStringLiteral("1  "), QStringLiteral("1  "), QStringLiteral("1 %1 %1").arg(l2)}));
  EXPECT_EQ(plot->GetLayerID(), QStringLiteral("new-") + l1);
  EXPECT_EQ(model.Paths()->GetPath(0)->GetLayerID(), QStringLiteral("new-"));
  EXPECT_EQ(plot->GetGraphic()->GetParent(), floor);
  EXPECT_EQ(model.Paths()->GetPath(0)->GetGraphic()->GetParent(), nullptr);
  const QStringList newIDs{plot->GetID(), person->GetID(), model.Paths()->GetPath(2)->GetID()};
  for (int i = 0; i < 3; ++i) EXPECT_NE(newIDs[i], oldIDs[i]) << i;
  EXPECT_TRUE(plot->HasState(TkvDBItem::isNew));
  EXPECT_TRUE(person->HasState(TkvDBItem::isNew));
  // the chain and the first path hold on
  EXPECT_EQ(plot->GetPath(), model.Paths()->GetPath(0));
  EXPECT_EQ(model.Paths()->GetPath(0)->GetNextPath(), model.Paths()->GetPath(1));
  model.Clear();
  TkvGraphicObject::Free(floor);
}

// Without the schema name neither a load nor a save starts: the bare message, no event.
TEST(EtsModelTest, NoSchemaRefusesLoadAndSave) {
  TkvEtsModel model;
  int events = 0;
  model.OnBeginLoad = [&](TkvEtsModel*) { ++events; };
  const QString message = QStringLiteral("Для модели спасения не установлено имя схемы БД.");
  EXPECT_EQ(kvtest::ErrorOf([&] { model.LoadFromBase(true); }), message);
  EXPECT_EQ(kvtest::ErrorOf([&] { model.SaveToBase(); }), message);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(model.Loaded());
}

}  // namespace etsmodel_test
