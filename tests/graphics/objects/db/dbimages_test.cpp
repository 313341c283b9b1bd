// Underlay pictures without a server: what an import stores, the calculation-file entries,
// the question before saving, a reloaded picture, a lost data file, and undoing a deletion.

#include "calc/kv_calcfile.h"
#include "calc/kv_calcstub.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_images.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"

#include "kv_dbimages_testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace dbimages_test {

using kvdbimgtest::DataOf;
using kvdbimgtest::ImageTable;
using kvdbimgtest::Picture;
using kvdbimgtest::PictureBytes;
using kvdbimgtest::ProbeData;
using kvtest::ErrorOf;

// One record with or without the column "file".
class TFileRecord : public TkvDataSet {
public:
  // The fields are fixed here. The test passes the entry name a saved row would carry, so reading
  // from a calculation file needs no database behind it.
  TFileRecord(bool hasField, const QString& file) : FHas(hasField), FFile(file) {}
  bool FieldExists(const QString& name) override { return FHas && name == QStringLiteral("file"); }
  // The name asked for is ignored: whatever the field, the answer is the path given to the
  // constructor. Only FieldExists tells "file" from other names.
  QString GetString(const QString&) override { return FFile; }
  void FetchRecord() override {}

private:
  bool FHas;
  QString FFile;
};

// A calculation file whose data steps the test gives.
class TStepFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  // Either step may stay empty and then does nothing, so one class serves as writer and as reader.
  // The tests' lambdas capture locals by reference, so the save or load must run while those
  // locals live.
  std::function<void(TkvCalcFile*)> Write, Read;

protected:
  void WriteData() override {
    if (Write) Write(this);
  }
  void ReadData() override {
    if (Read) Read(this);
  }
};

// A raster picture whose background load waits until the test opens the gate.
class TGatedPicture : public TkvPicture {
public:
  using TkvPicture::TkvPicture;
  static void Open() {
    {
      // The flag changes under the lock that LoadImage holds while it tests the flag. Without it a
      // loader could see a closed gate, miss the notification and then sleep on.
      std::lock_guard<std::mutex> lock(GateLock);
      GateOpen = true;
    }
    Gate.notify_all();
  }
  static inline std::mutex GateLock;
  static inline std::condition_variable Gate;
  // Static, because the pictures are made by a registered creator and the test has no instance to
  // set up. It stays true after Open(), so a test that needs a closed gate has to reset it before
  // its picture is made.
  static inline bool GateOpen = false;

protected:
  // Reports 10 × 10 without reading the device, so the size is known at once and only LoadImage is
  // held back.
  bool LoadData(QIODevice*, bool&) override {
    SetImageSize(10, 10);
    return true;
  }
  bool LoadImage() override {
    std::unique_lock<std::mutex> lock(GateLock);
    // The condition is tested before the first sleep, so a load that starts after Open() passes
    // straight through. A requested cancel counts as a reason to go on as well.
    Gate.wait(lock, [this] { return GateOpen || GetCancelRequested(); });
    return true;
  }
};

class DBImagesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvRegisterBitmapPicture(); }
  void SetUp() override {
    Table = ImageTable();
    // Questions go to the test instead of the user: each text is recorded and Answer is given
    // back. The previous handler is kept for TearDown.
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return Answer;
    });
  }
  void TearDown() override {
    Table.reset();
    // The recording handler captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    SetKvQuestionHandler(FOldQuestion);
  }
  TkvDBImageItem* AddRow(const QString& name = QString()) {
    // The cast holds because ImageTable() creates the table with a factory for TkvDBImageItem.
    auto* row = static_cast<TkvDBImageItem*>(Table->AddItem());
    row->SetName(name);
    return row;
  }
  TkvDBImageItem* AddRowWithPicture(const char* format = "PNG") {
    TkvDBImageItem* row = AddRow();
    // The source buffer is a temporary that dies at the end of this statement, so the image has to
    // live on its own copy of the bytes afterwards.
    row->GetImage()->ImportFromStream(Picture(format, 64, 32).get(), false);
    return row;
  }

  std::unique_ptr<TkvTable> Table;
  QStringList Questions;
  bool Answer = true;

private:
  TkvQuestionHandler FOldQuestion;
};

TEST_F(DBImagesTest, KnownFormatsArePdfAndJpgInAnyCase) {
  const struct {
    const char* Ext;
    // Only the exact extensions count, apart from case: "jpeg" is expected to be unknown although
    // "jpg" is known.
    bool Known;
  } cases[] = {{"pdf", true}, {"PDF", true}, {"Jpg", true}, {"jpg", true}, {"png", false}, {"", false}, {"jpeg", false}};
  for (const auto& c : cases) EXPECT_EQ(TkvDBImage::IsKnownFormat(QString::fromUtf8(c.Ext)), c.Known) << c.Ext;
}

TEST_F(DBImagesTest, AnImportStoresABoundedJpegOrThePdfAsItIs) {
  const QByteArray smallJpeg = PictureBytes("JPG", 2000, 1000);
  // The third case expects its bytes back untouched, which applies only below the size limit. This
  // guards that premise should the encoder produce a larger file.
  ASSERT_LT(smallJpeg.size(), KvDBImageMaxBytes);
  const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
  const struct {
    const char* What;
    QByteArray Bytes;
    const char* Ext;
    // The expected size after the import. 5000 × 3000 is reduced to a width of 4096, and 3000 ×
    // 4096 / 5000 = 2457.6 gives 2458. A width of 0 means there is no pixel size to check.
    qint32 Width, Height;
    bool Unchanged;
  } cases[] = {
      {"PNG 800 × 600", PictureBytes("PNG", 800, 600), "jpg", 800, 600, false},
      {"JPEG 5000 × 3000", PictureBytes("JPG", 5000, 3000), "jpg", 4096, 2458, false},
      {"JPEG 2000 × 1000 below 4 MiB", smallJpeg, "jpg", 2000, 1000, true},
      {"PDF", pdf, "pdf", 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TkvDBImageItem* row = AddRow();
    QBuffer source;
    source.setData(c.Bytes);
    source.open(QIODevice::ReadOnly);
    row->GetImage()->ImportFromStream(&source, true);
    EXPECT_EQ(row->GetImage()->GetExt(), QString::fromUtf8(c.Ext));
    // Converted pictures are not compared byte by byte, since those bytes depend on the encoder;
    // their format and size are checked below instead.
    if (c.Unchanged) {
      EXPECT_EQ(DataOf(row->GetImage()), c.Bytes);
    }
    if (c.Width == 0) continue;
    const auto probe = ProbeData(row->GetImage());
    EXPECT_EQ(probe.Format, KV_IMAGE_JPEG);
    EXPECT_EQ(probe.Width, c.Width);
    EXPECT_EQ(probe.Height, c.Height);
    EXPECT_TRUE(row->CheckImageData(false));
  }
  // content that is no picture: an error, and the image holds nothing
  TkvDBImageItem* row = AddRowWithPicture();
  // The row already holds a good picture, so the checks below also show that a failed import drops
  // the old data and extension rather than keeping them.
  QBuffer junk;
  junk.setData("not a picture");
  junk.open(QIODevice::ReadOnly);
  EXPECT_EQ(ErrorOf([&] { row->GetImage()->ImportFromStream(&junk, false); }),
            "Программе не удалось распознать формат графического файла.");
  EXPECT_EQ(row->GetImage()->GetDataStream(), nullptr);
  EXPECT_EQ(row->GetImage()->GetExt(), QString());
  EXPECT_EQ(ErrorOf([&] { row->CheckImageData(true); }), "Изображение не содержит данных");
}

TEST_F(DBImagesTest, APngInACalculationFileComesBackAsJpgUnderItsEntryName) {
  TkvDBImageItem* png = AddRowWithPicture("PNG");
  // The ID becomes the name of the entry: row 7 is written as \Images\7.jpg.
  png->SetID(QStringLiteral("7"));
  TkvDBImageItem* empty = AddRow();
  empty->SetID(QStringLiteral("8"));
  // Taken after the import, so these are the converted JPEG bytes and not the PNG source. The
  // comparison after reading therefore covers only the way through the calculation file.
  const QByteArray stored = DataOf(png->GetImage());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plan.test"));
  std::unique_ptr<TkvCalculation, kvtest::TkvCalcStubFree> calc(new kvtest::TkvCalcStub());
  TkvDBFields pngFields, emptyFields;
  // The typed pointer is needed to set Write, which the base class does not have; the unique_ptr
  // below takes ownership. calc is declared earlier and so outlives both the writer and the
  // reader.
  auto* file = new TStepFile(calc.get());
  file->Write = [&](TkvCalcFile* f) {
    png->WriteToCalcFile(&pngFields, f);
    empty->WriteToCalcFile(&emptyFields, f);
  };
  std::unique_ptr<TkvCalcFile> writer(file);
  writer->SaveToFile(path);
  EXPECT_EQ(pngFields.FieldByName(QStringLiteral("file"))->AsString(), QStringLiteral("\\Images\\7.jpg"));
  // A row without a picture leaves the field null, so the record names no entry that the file does
  // not contain.
  EXPECT_TRUE(emptyFields.FieldByName(QStringLiteral("file"))->IsNull());

  TkvDBImageItem* back = AddRow();
  TkvDBImageItem* none = AddRow();
  auto* reader = new TStepFile(calc.get());
  reader->Read = [&](TkvCalcFile* f) {
    TFileRecord record(true, QStringLiteral("\\Images\\7.jpg"));
    back->ReadFromCalcFile(&record, f);
    TFileRecord missing(true, QStringLiteral("\\Images\\9.jpg"));  // no such entry: no picture, no error
    none->ReadFromCalcFile(&missing, f);
  };
  std::unique_ptr<TkvCalcFile> readerOwner(reader);
  readerOwner->LoadFromFile(path);
  EXPECT_EQ(back->GetImage()->GetExt(), QStringLiteral("jpg"));
  EXPECT_EQ(DataOf(back->GetImage()), stored);
  EXPECT_FALSE(none->CheckImageData(false));
  EXPECT_EQ(ErrorOf([&] { back->WriteToCalcFile(&pngFields, nullptr); }), "Для изображения не указан файл расчёта.");
}

TEST_F(DBImagesTest, SavingAsksAboutUnderlaysWithoutPicture) {
  AddRowWithPicture();
  EXPECT_TRUE(CheckImagesAvailable(Table.get()));
  EXPECT_TRUE(Questions.isEmpty()) << "all pictures there: no question";

  AddRow(QStringLiteral("A"));
  AddRowWithPicture();
  AddRow(QStringLiteral("B"));
  Answer = false;
  EXPECT_FALSE(CheckImagesAvailable(Table.get()));
  ASSERT_EQ(Questions.size(), 1);
  // The names follow the order of the rows, joined by a comma and a line break. The row with a
  // picture between A and B is left out.
  EXPECT_EQ(Questions[0], KvMissingImagesQuestion(QStringLiteral("A,\r\nB")));
  EXPECT_TRUE(Questions[0].startsWith(QStringLiteral("Ошибка!\r\nОтсутствуют установленные подложки:\r\n\r\nA,\r\nB\r\n\r\n")));
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("после него.Перед продолжением")));
  EXPECT_TRUE(Questions[0].endsWith(KvSupportPhone() + QStringLiteral(".\r\nПродолжить сохранение?")));
  // the event renames
  Answer = true;
  // The callback gets the name by reference before the list is built, so A and B appear as A! and
  // B!. The answer is now yes, and the check returns it.
  EXPECT_TRUE(CheckImagesAvailable(Table.get(), [](TkvDBImageItem*, QString& name) { name += QStringLiteral("!"); }));
  EXPECT_TRUE(Questions[1].contains(QStringLiteral("A!,\r\nB!")));
}

TEST_F(DBImagesTest, ADataFileDeletedUnderTheImageMakesItUnusable) {
  TkvDBImageItem* row = AddRowWithPicture();
  auto* file = dynamic_cast<QFile*>(row->GetImage()->GetDataStream());
  ASSERT_NE(file, nullptr) << "an import keeps its bytes in a temporary file";
  EXPECT_TRUE(IsHandleValid(file));
  // The file is removed by its path while the row's own QFile object still exists. IsHandleValid
  // must therefore notice the loss on disk, not just a closed device.
  QFile::remove(file->fileName());
  EXPECT_FALSE(IsHandleValid(file));
  EXPECT_FALSE(row->CheckImageData(false));
}

TEST_F(DBImagesTest, AReloadedPictureIsStoredAnewAndMayMakeTheRowNew) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("new.png"));
  {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(PictureBytes("PNG", 30, 20));
  }
  for (bool newRecord : {false, true}) {
    SCOPED_TRACE(newRecord);
    TkvDBImageItem* row = AddRowWithPicture("JPG");
    row->SetID(QStringLiteral("row-1"));
    row->SetPictureId(QStringLiteral("pic-1"));
    // The row is made to look like one already stored. Otherwise the check of isNew below could
    // not tell a reload that sets the state from one that leaves it alone.
    row->SetState(TkvDBItem::isNew, false);
    row->SetNewRecordOnReload(newRecord);
    ReplaceDBImageData(row, path);
    EXPECT_TRUE(row->GetImageChanged());
    // The old picture ID goes in both rounds, so the new data is not taken for the stored picture.
    // The row's own ID goes only when the reload makes the row new.
    EXPECT_EQ(row->GetPictureId(), QString());
    EXPECT_EQ(row->HasState(TkvDBItem::isNew), newRecord);
    EXPECT_EQ(row->GetID().isEmpty(), newRecord);
    // The replaced picture was 64 wide, so 30 shows that the data comes from the file.
    EXPECT_EQ(ProbeData(row->GetImage()).Width, 30);
  }
}

TEST_F(DBImagesTest, UndoingADeletionShowsThePictureAgain) {
  TkvEditHistory history;
  TkvDBImageItem* row = AddRowWithPicture();
  const QByteArray bytes = DataOf(row->GetImage());
  auto* layer = KvNewGraphic<TkvImage>(nullptr);  // any display parent
  row->SetGraphicParent(layer);
  row->AttachGraphic();
  TkvDBImage* image = row->GetImage();
  // Set only after the import and the attachment, so that the one Undo() below is aimed at the
  // deletion and not at the preparation.
  Table->SetHistory(&history);
  row->Delete(false);
  ASSERT_EQ(row->GetImage(), image) << "the picture stays with the deleted row";
  // The deleted row keeps the same image object, but the image has left the layer. Undo has to put
  // that object back, not build a new one.
  EXPECT_EQ(image->GetParent(), nullptr);
  ASSERT_TRUE(history.Undo());
  ASSERT_EQ(row->GetImage(), image);
  EXPECT_EQ(image->GetParent(), layer);
  EXPECT_TRUE(row->CheckImageData(false));
  EXPECT_EQ(DataOf(image), bytes);
  EXPECT_NE(image->GetPicture(), nullptr);

  // without a history the deletion takes the picture with it
  Table->SetHistory(nullptr);
  // From here on neither row nor image may be used. The layer was created without a parent, so the
  // test frees it itself.
  row->Delete(false);
  EXPECT_EQ(Table->GetCount(), 0);
  TkvGraphicObject::Free(layer);
}

TEST_F(DBImagesTest, ARowWhosePictureLoadsIsNotWrittenAndIgnoresTheLoadsChanges) {
  // The creator is registered globally, so it must be in place before the row gets its picture,
  // and the last line of the test registers the usual one again.
  KvSetPictureCreator(KV_PICTURE_RASTER, [] { return KvNewGraphic<TGatedPicture>(); });
  TGatedPicture::GateOpen = false;
  TkvDBImageItem* row = AddRowWithPicture();
  TkvPicture* picture = row->GetImage()->GetPicture();
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(picture->GetLoading());
  EXPECT_FALSE(row->CanSave());
  const uint64_t tick = row->ChangeTick();
  // The width does change, but the row must not count it as an edit while the load runs; the equal
  // tick shows this.
  row->GetImage()->SetWidth(5);
  EXPECT_EQ(row->ChangeTick(), tick) << "a change while the picture loads reached the row";

  TGatedPicture::Open();
  // Waits at most 500 × 10 ms = 5 s. qWait runs the event loop, so a notice of the finished load
  // that is delivered through it can arrive.
  for (int i = 0; i < 500 && picture->GetLoading(); ++i) QTest::qWait(10);
  ASSERT_FALSE(picture->GetLoading());
  EXPECT_TRUE(row->CanSave());
  // 6 differs from the 5 set during the load, so this is a real change and the tick has to move.
  row->GetImage()->SetWidth(6);
  EXPECT_NE(row->ChangeTick(), tick);
  KvRegisterBitmapPicture();
}

}  // namespace dbimages_test
