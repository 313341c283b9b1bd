// The individual-flow calculation file: written, opened with Python's zipfile to see the
// archive as any reader does, read back equal; entries edited inside the archive give the
// file's edge cases.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/kv_errorlist.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_map.h"
#include "models/evacuation/eteit/kv_eteitchecks.h"
#include "models/evacuation/eteit/kv_eteitfile.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "platform/sysutils.h"

namespace eteitfile_test {

// The row's fields as text, taken through the row's own WriteFields. Two rows are equal here when
// they write the same values, whatever else the objects hold.
QString Row(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// Everything a reader should get back, one line per row.
QStringList Rows(TkvEteItModel& model) {
  QStringList out;
  // FileForm is on only while the rows are dumped. It is set back to false before returning,
  // because the model stays in use after the call; an early return in between would leave it on.
  model.Plots->FileForm = true;
  model.Links->FileForm = true;
  out << QStringLiteral("floors %1").arg(model.Map->GetFloorCount());
  for (int i = 0; i < model.Map->GetFloorCount(); ++i) {
    TkvEteItLayer* floor = model.Map->GetEteItFloor(i);
    out << floor->GetIdentifier() + QLatin1Char(' ') + floor->GetCaption() +
               QStringLiteral(" drawn %1").arg(floor->GetDrawingsGroup()->GetChildCount());
  }
  for (int i = 0; i < model.Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = model.Plots->GetEteItPlot(i);
    out << Row(plot);
    // Persons are listed only for plots with set_peoples_manually. For the others only the plot's
    // own row is compared, so a test that cares about their generated persons has to check them
    // itself.
    for (int k = 0; plot->set_peoples_manually && k < plot->GetPeople()->GetCount(); ++k)
      out << Row(plot->GetPeople()->GetItem(k));
  }
  for (int i = 0; i < model.Links->GetCount(); ++i) out << Row(model.Links->GetItem(i));
  for (int i = 0; i < model.Map->GetMarkers()->GetCount(); ++i) out << Row(model.Map->GetMarkers()->GetItem(i));
  model.Plots->FileForm = false;
  model.Links->FileForm = false;
  return out;
}

class EteItFile : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite, because Fill creates drawn objects by class
  // name.
  static void SetUpTestSuite() { KvgRegisterEngineClasses(); }
  // A fatal failure here keeps the test body from running without a usable temporary folder.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  // Two floors, the upper one with two drawn objects; three plots 1 → 2 → 3 on the
  // floors, plot 2 individual with two persons; a marker.
  void Fill(TkvEteItModel& model) {
    model.SetDefaults();
    model.SetID(QStringLiteral("5d0f3c52-2f37-4d4e-9a56-4f0d0d7f0001"));
    model.SetName(QStringLiteral("Файл"));
    // The markup characters < and & must come back unchanged, which makes the round trip cover XML
    // escaping as well.
    model.ReportFormat.mark = QStringLiteral("a<b&c");
    // Only the second floor is added here; the first is already in the map at index 0.
    T_kv_PlotsLayer* upper = model.Map->AddFloor(QStringLiteral("Этаж 2"), 3);
    upper->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
    upper->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
    std::vector<T_kv_EteItPlot*> plots;
    for (int i = 0; i < 3; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
      // Plots 1 and 2 lie on the lower floor and plot 3 on the upper, so the link from 2 to 3
      // crosses floors.
      plot->SetLayer(i == 2 ? upper : model.Map->GetEteItFloor(0));
      // The plots are 10 apart and 5 long: for i = 1 the rectangle runs from 10 to 15, so they do
      // not touch.
      plot->GetPoints()->SetRect2D(i * 10, 0, i * 10 + 5, 2);
      plot->SetName(QString::number(i + 1));
      plots.push_back(plot);
    }
    RenumberIndexedItems(model.Plots, false);
    plots[0]->LinkTo(plots[1], false, 0);
    plots[1]->LinkTo(plots[2], false, 0);
    // Plot 1 stays generated: it has a count of 3 and no persons entered by hand. Tests rely on
    // that 3 after reading.
    plots[0]->SetPeopleCount(kvInt(3));
    plots[0]->ResetPeople();
    plots[1]->set_peoples_manually = true;
    for (int i = 0; i < 2; ++i) {
      auto* person = static_cast<T_kv_People*>(plots[1]->GetPeople()->AddItem(false));
      // The two persons get 0.4 and 0.5, so swapping or mixing them up would show in their rows.
      person->a = 0.4 + i * 0.1;
    }
    plots[1]->SyncPeopleCount(false, false);
    auto* marker = static_cast<T_kv_EteItMarker*>(model.Map->GetMarkers()->AddItem());
    marker->SetMarkerType(1);
    // Placed on the upper floor, so a marker that lost its floor and fell back to the first could
    // be told apart.
    marker->SetFloor(upper);
  }

  QString Path(const char* name) const { return FDir.filePath(QString::fromUtf8(name)); }

  // Runs the Python script with the arguments; its output, or a failure.
  QString Python(const QString& script, const QStringList& arguments) {
    // The script goes to the interpreter as one argument without a shell, so it needs no shell
    // quoting. Failures are non-fatal and the output is still returned; it is trimmed because
    // print ends with a newline.
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
  }

  // Copies the archive, passing each entry through the Python expression `edit` (name n,
  // bytes b; None drops it), optionally adding (name, bytes) pairs.
  void Rewrite(const QString& from, const QString& to, const QString& edit, const QString& extra = QString()) {
    // Both texts are put in by one arg call, so a %1 or %2 inside the edit itself is not replaced
    // again. An empty extra leaves an empty list, and the second loop adds nothing. All entries
    // are written deflated, whatever method they had in the source.
    const QString script = QStringLiteral(
                               "import sys, zipfile\n"
                               "src = zipfile.ZipFile(sys.argv[1])\n"
                               "dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                               "for i in src.infolist():\n"
                               "    n = i.filename; b = src.read(n)\n"
                               "    b = %1\n"
                               "    if b is not None: dst.writestr(n, b)\n"
                               "for n, b in [%2]: dst.writestr(n, b)\n"
                               "dst.close()\n")
                               .arg(edit, extra);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, from, to});
    // Fatal checks return from this function only; the calling test goes on, and fails later on
    // the file it does not have.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  }

  QTemporaryDir FDir;
};

TEST_F(EteItFile, WrittenArchiveHasTheEntriesAndReadsBackEqual) {
  TkvEteItModel source;
  Fill(source);
  const QString path = Path("a.kreteit");
  source.SaveToFile(path, false);

  // testzip reads every entry and checks its checksum. None means no bad entry; otherwise the
  // assert ends the script with a non-zero code, which Python() reports.
  const QString listing = Python(QStringLiteral("import sys, zipfile\n"
                                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                                "assert z.testzip() is None\n"
                                                "for i in z.infolist():\n"
                                                "    print(i.filename, i.compress_type)\n"),
                                 {path});
  QStringList names;
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    // Relies on entry names without spaces: each line must split into exactly a name and a method.
    const QStringList parts = line.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2) << line.toStdString();
    names << parts[0];
    // The main entry and the edit log may be stored in another way; every other entry must use
    // method 8, deflate.
    if (parts[0] != TkvCalcFile::MainEntry && parts[0] != TkvCalcFile::EditLogEntry) {
      EXPECT_EQ(parts[1], QStringLiteral("8")) << "not deflated: " << parts[0].toStdString();
    }
  }
  const QString upperDrawing = TkvEteItModelFile::DrawingEntry(source.Map->GetEteItFloor(1)->GetIdentifier());
  for (const QString& entry : {TkvCalcFile::MainEntry, QStringLiteral("Layers.xml"), QStringLiteral("Plots.xml"),
                               QStringLiteral("Links.xml"), QStringLiteral("Peoples.xml"),
                               QStringLiteral("Markers.xml"), upperDrawing})
    EXPECT_TRUE(names.contains(entry)) << entry.toStdString() << " in " << listing.toStdString();
  // the floor without drawn objects has no drawing
  EXPECT_FALSE(names.contains(TkvEteItModelFile::DrawingEntry(source.Map->GetEteItFloor(0)->GetIdentifier())));
  // Prints the root tag, then each child with its number of persons. Only plot 2 may appear, with
  // 2; the three generated persons of plot 1 are not written.
  const QString peoples = Python(
      QStringLiteral("import sys, zipfile, xml.etree.ElementTree as E\n"
                     "r = E.fromstring(zipfile.ZipFile(sys.argv[1]).read('Peoples.xml'))\n"
                     "print(r.tag, ' '.join(c.tag + ':' + str(len(c)) for c in r))\n"),
      {path});
  EXPECT_EQ(peoples, QStringLiteral("RudodedTable Plot-") + source.Plots->GetEteItPlot(1)->GetID() + QStringLiteral(":2"));

  TkvEteItModel target;
  target.LoadFromFile(path);
  // The lists are compared in order, so a changed order of floors, plots, links or markers fails
  // too.
  EXPECT_EQ(Rows(target), Rows(source));
  EXPECT_EQ(target.ID(), source.ID());
  EXPECT_TRUE(target.ReportFormat == source.ReportFormat);
  // These persons are not in the file and Rows leaves them out. Getting 3 shows that they are
  // generated again on reading.
  EXPECT_EQ(target.Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 3);
}

// A file edited inside its archive (Python expression over the entry name n and bytes b).
struct TEditCase {
  const char* Name;
  const char* Edit;
  // False means that LoadFromFile must throw an Exception and leave no plots behind.
  bool Reads;
  // what the read model shows: floors, drawn objects on the upper floor, plots, persons
  // of plot 2
  int Floors;
  int UpperDrawn;
  int Plots;
  int Individual;
};

// Missing or ignored entries are no error: their part of the model just stays empty. With a
// foreign root in the layers, for instance, there are no floors but still 3 plots. An identifier
// that is no GUID refuses the whole file.
TEST_F(EteItFile, EditedEntriesReadAsTheFileSays) {
  const TEditCase cases[] = {
      {"unchanged", "b", true, 2, 2, 3, 2},
      {"upper-case layers root", "b.replace(b'RudodedTable', b'RUDODEDTABLE') if n == 'Layers.xml' else b", true, 2,
       2, 3, 2},
      {"layers of another root are ignored",
       "b.replace(b'RudodedTable', b'OtherTable') if n == 'Layers.xml' else b", true, 0, 0, 3, 2},
      {"no drawing entries", "None if n.endswith('.kvg') else b", true, 2, 0, 3, 2},
      {"no persons entry", "None if n == 'Peoples.xml' else b", true, 2, 2, 3, 0},
      {"only the main entry", "b if n.startswith('Calculation') else None", true, 0, 0, 0, 0},
      {"a floor id that is no GUID",
       "b.replace(FLOOR.encode(), b'../x') if n == 'Layers.xml' else b", false, 0, 0, 0, 0},
      {"a plot id that is no GUID", "b.replace(PLOT.encode(), b'p 1') if n in ('Plots.xml', 'Links.xml') else b",
       false, 0, 0, 0, 0},
  };
  TkvEteItModel source;
  Fill(source);
  const QString path = Path("edit.kreteit");
  source.SaveToFile(path, false);
  const QString floorID = source.Map->GetEteItFloor(1)->GetIdentifier();
  const QString plotID = source.Plots->GetEteItPlot(0)->GetID();
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QString edit = QString::fromUtf8(c.Edit);
    // The placeholder becomes a quoted Python string, so FLOOR.encode() is valid code. The
    // replacement is plain text, so no other part of an edit may contain FLOOR or PLOT in
    // capitals.
    edit.replace(QStringLiteral("FLOOR"), QLatin1Char('\'') + floorID + QLatin1Char('\''));
    edit.replace(QStringLiteral("PLOT"), QLatin1Char('\'') + plotID + QLatin1Char('\''));
    const QString edited = Path("edited.kreteit");
    QFile::remove(edited);
    Rewrite(path, edited, edit);
    // A new model for each case, so counts from the case before cannot make this one pass.
    TkvEteItModel target;
    bool read = true;
    try {
      target.LoadFromFile(edited);
    } catch (const Exception&) {
      read = false;
    }
    EXPECT_EQ(read, c.Reads);
    // The mismatch is already reported, and the counts below would say nothing useful about it.
    if (read != c.Reads) continue;
    if (!read) {
      EXPECT_EQ(target.Plots->GetCount(), 0);
      continue;
    }
    ASSERT_EQ(target.Map->GetFloorCount(), c.Floors);
    // Some cases expect no floors at all, so index 1 is touched only when the case has it.
    if (c.Floors > 1) {
      EXPECT_EQ(target.Map->GetEteItFloor(1)->GetDrawingsGroup()->GetChildCount(), c.UpperDrawn);
    }
    ASSERT_EQ(target.Plots->GetCount(), c.Plots);
    if (c.Plots > 1) {
      EXPECT_EQ(target.Plots->GetEteItPlot(1)->GetPeople()->GetCount(), c.Individual);
    }
  }
}

// A plot's number that is no number in the file reads as it stands and the plot's check
// refuses it, so the calculation is neither saved nor started with it.
TEST_F(EteItFile, APlotSizeThatIsNoNumberInTheFileIsRefusedByTheCheck) {
  struct TCase {
    const char* Field;
    const char* Text;
    const char* Message;
  };
  // NaN is expected to fail the lower bound, as a value that is not greater than it. Infinity
  // passes the lower bound and fails the upper one, while minus infinity fails the lower.
  const TCase cases[] = {
      {"width", "NaN", "Ширина участка 1 должна быть больше 0.30."},
      {"width", "INF", "Ширина участка 1 должна быть меньше 1000.00."},
      {"length", "NaN", "Длина участка 1 должна быть больше 0.30."},
      {"length", "-INF", "Длина участка 1 должна быть больше 0.30."},
      {"a", "NaN", "Значение ширины человека должно быть больше 0"},
      {"t0", "NaN", "Значение времени начала эвакуации должно быть больше или равно 0"},
  };
  TkvEteItModel source;
  Fill(source);
  const QString path = Path("nan.kreteit");
  source.SaveToFile(path, false);
  // The substitution stops after one match (count=1), so only the first plot changes. Its pattern
  // also takes the self-closing form, since an empty field may be written that way.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Field << " " << c.Text);
    const QString edited = Path("nan-edited.kreteit");
    QFile::remove(edited);
    // the first plot's element, empty or not, takes the text
    Rewrite(path, edited,
            QStringLiteral("__import__('re').sub(rb'<%1>[^<]*</%1>|<%1/>', b'<%1>%2</%1>', b, count=1) "
                           "if n == 'Plots.xml' else b")
                .arg(QString::fromUtf8(c.Field), QString::fromUtf8(c.Text)));
    TkvEteItModel target;
    // Not guarded by a try: reading must succeed with such a number, and only Validate refuses it.
    target.LoadFromFile(edited);
    ASSERT_EQ(target.Plots->GetCount(), 3);
    T_kv_EteItPlot* plot = target.Plots->GetEteItPlot(0);
    // The expected messages name plot 1, so the edited plot must really be the one called 1.
    ASSERT_EQ(plot->GetName(), QStringLiteral("1"));
    TkvErrorList errors;
    plot->Validate(&errors, TkvEteItLocator());
    QStringList texts;
    for (int i = 0; i < errors.Count(); ++i) texts << errors[i]->Text();
    // Looks for the message among all of them, because one bad number may cause further errors.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.Message))) << texts.join(u'|').toStdString();
  }
}

TEST_F(EteItFile, PersonsOfAPlotThatIsNotIndividualAreNotRead) {
  TkvEteItModel source;
  Fill(source);
  // With plot 2 switched to generated persons, no individual plot is left, so the persons entry
  // must have a root without children.
  source.Plots->GetEteItPlot(1)->set_peoples_manually = false;
  source.Plots->GetEteItPlot(1)->ResetPeople();
  const QString path = Path("p.kreteit");
  source.SaveToFile(path, false);
  EXPECT_EQ(Python(QStringLiteral("import sys, zipfile, xml.etree.ElementTree as E\n"
                                  "print(len(E.fromstring(zipfile.ZipFile(sys.argv[1]).read('Peoples.xml'))))\n"),
                   {path}),
            QStringLiteral("0"));
  // a persons element for the generated plot 1, with one person only
  const QString plot = source.Plots->GetEteItPlot(0)->GetID();
  const QString edited = Path("p2.kreteit");
  Rewrite(path, edited,
          QStringLiteral("b.replace(b'</RudodedTable>', b'<Plot-%1><Item><name>x</name></Item></Plot-%1></RudodedTable>')"
                         " if n == 'Peoples.xml' else b")
              .arg(plot));
  TkvEteItModel target;
  target.LoadFromFile(edited);
  ASSERT_EQ(target.Plots->GetCount(), 3);
  EXPECT_FALSE(target.Plots->GetEteItPlot(0)->set_peoples_manually);
  // Three persons as generated, not the single one from the element added to the file.
  EXPECT_EQ(target.Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 3);
}

// A drawing this build cannot read stays out of the floor but goes back into the next
// file as it came; the other floor's drawing still reads.
TEST_F(EteItFile, AnUnreadableDrawingIsKeptAndWrittenBack) {
  TkvEteItModel source;
  Fill(source);
  T_kv_PlotsLayer* lower = source.Map->GetEteItFloor(0);
  // An empty floor gets no drawing entry, so the lower floor needs an object before there is
  // anything to damage.
  lower->GetDrawingsGroup()->CreateObjectByClass(QString::fromUtf8(KVG_CLASS_LAYER), 1, true);
  const QString path = Path("d.kreteit");
  source.SaveToFile(path, false);
  const QString damaged = Path("d2.kreteit");
  const QString lowerEntry = TkvEteItModelFile::DrawingEntry(lower->GetIdentifier());
  // The entry name contains backslashes. They are doubled because the name lands in an ordinary
  // Python string, where a single one could start an escape.
  Rewrite(path, damaged, QStringLiteral("b'\\x01garbage' if n == '%1' else b").arg(QString(lowerEntry).replace(QStringLiteral("\\"), QStringLiteral("\\\\"))));

  TkvEteItModel read;
  read.LoadFromFile(damaged);
  ASSERT_EQ(read.Map->GetFloorCount(), 2);
  // The damaged drawing leaves the floor itself in place with no objects, and the load does not
  // throw.
  EXPECT_EQ(read.Map->GetEteItFloor(0)->GetDrawingsGroup()->GetChildCount(), 0);
  EXPECT_EQ(read.Map->GetEteItFloor(1)->GetDrawingsGroup()->GetChildCount(), 2);

  const QString again = Path("d3.kreteit");
  read.SaveToFile(again, false);
  // Here the name stands in a raw string (r'...'), so its backslashes must not be doubled.
  const QString script = QStringLiteral("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read(r'%1').hex())\n")
                             .arg(lowerEntry);
  // The same eight bytes in hex: 01, then the seven letters of "garbage". An entry dropped or
  // written anew from the empty floor would differ.
  EXPECT_EQ(Python(script, {again}), QStringLiteral("0167617262616765"));
}

// With KV_ETEIT_FUZZ_CORPUS naming the corpus folder, the entries of a real save become the
// file reader's seeds (see fuzz/eteit_model_file.cpp), with edited copies of them.
TEST_F(EteItFile, SeedsOfTheFileReader) {
  const QString corpus = qEnvironmentVariable("KV_ETEIT_FUZZ_CORPUS");
  // Skipped in ordinary runs; the test writes outside its temporary folder only when the variable
  // is set.
  if (corpus.isEmpty()) GTEST_SKIP() << "KV_ETEIT_FUZZ_CORPUS not set";
  TkvEteItModel source;
  Fill(source);
  const QString path = Path("seed.kreteit");
  source.SaveToFile(path, false);
  const QString folder = corpus + QStringLiteral("/eteit_model_file");
  QDir().mkpath(folder);
  // A seed is the five tables in the order of names, then the upper floor's drawing, joined by
  // zero bytes, so the position of a part tells what it is. The variants cut the whole to two
  // thirds, change the root's case, spoil a plot identifier, damage the drawing, or stop after the
  // links.
  const char* script = R"(
import sys, os, zipfile
z = zipfile.ZipFile(sys.argv[1]); out = sys.argv[2]; floor = sys.argv[3]; plot = sys.argv[4]
names = ['Layers.xml', 'Plots.xml', 'Links.xml', 'Peoples.xml', 'Markers.xml']
parts = [z.read(n) for n in names] + [z.read('\\Graphic\\' + floor + '.kvg')]
whole = b'\0'.join(parts)
seeds = {'whole': whole, 'cut': whole[:len(whole) * 2 // 3],
         'upper_root': whole.replace(b'RudodedTable', b'RUDODEDTABLE'),
         'plot_id_no_guid': whole.replace(plot.encode(), b'p 1'),
         'damaged_drawing': b'\0'.join(parts[:5] + [b'\x01garbage']),
         'no_people': b'\0'.join(parts[:3])}
for k, v in seeds.items():
    open(os.path.join(out, k + '.bin'), 'wb').write(v)
)";
  // The floor passed must be one with drawn objects, here the upper. Without its drawing entry
  // z.read raises, and the non-zero exit code fails the test.
  Python(QString::fromUtf8(script), {path, folder, source.Map->GetEteItFloor(1)->GetIdentifier(),
                                     source.Plots->GetEteItPlot(0)->GetID()});
}

}  // namespace eteitfile_test
