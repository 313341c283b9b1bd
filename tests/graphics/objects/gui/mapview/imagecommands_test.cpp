// Pictures from files into a map view under Xvfb: the picture file dialog, a one-page PDF
// file loaded as it is, a page of a two-page file chosen, extracted to a temporary file
// and placed by the add-image command, the temporary page file gone on every way out
// (also when loading raises), and a screenshot of the frame with a command's prompt.

#include "docs/kv_pdfpicture.h"
#include "docs/kv_pdfview.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objecteditpdfview.h"
#include "ui/kv_pdfviewbase.h"

#include "kv_mapview_fixture.h"
#include "support/kv_test_pdf.h"
#include "support/kv_test_widgets.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace imagecommands_test {

using kvmapviewtest::ExpectNear;
using kvmapviewtest::MapViewTest;

class ImageCommandsTest : public MapViewTest {
protected:
  void SetUp() override {
    KvRegisterBitmapPicture();
    KvRegisterPDFPicture();
    InstallKvPDFView();
    MapViewTest::SetUp();
    ASSERT_TRUE(FDir.isValid());
    // a wide first page and a tall second one tell the pages apart
    Write(OnePage(), kvtest::HalfFilledPdf({{QSize(200, 100), Qt::red}}));
    Write(TwoPages(), kvtest::HalfFilledPdf({{QSize(200, 100), Qt::red}, {QSize(100, 300), Qt::blue}}));
    Write(NoPicture(), "not a picture");
  }
  void TearDown() override {
    FWatchers.reset();
    MapViewTest::TearDown();
    SetPDFViewFactory({});
  }
  static void Write(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QString OnePage() const { return FDir.filePath(QStringLiteral("one.pdf")); }
  QString TwoPages() const { return FDir.filePath(QStringLiteral("two.pdf")); }
  QString NoPicture() const { return FDir.filePath(QStringLiteral("note.pdf.txt")); }

  // The file dialog gets the file; a page chooser, when one shows, goes to the second page
  // and is confirmed or cancelled. The watchers last until the next answers.
  void AnswerDialogs(const QString& file, bool confirmPage = true) {
    FChooserShown = false;
    FWatchers = std::make_unique<QObject>();
    Watch<QFileDialog>([file](QFileDialog* dialog) {
      dialog->selectFile(file);
      static_cast<QDialog*>(dialog)->accept();
    });
    Watch<Tkv_ObjectEditForm>([this, confirmPage](Tkv_ObjectEditForm* form) {
      FChooserShown = true;
      if (auto* frame = qobject_cast<TFr_kv_PDFView*>(form->Frame())) frame->BtnNext->click();
      if (confirmPage)
        form->ExOkClick();
      else
        form->reject();
    });
  }
  template <class D>
  void Watch(std::function<void(D*)> act) {
    auto* timer = new QTimer(FWatchers.get());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
        timer->stop();
        act(dialog);
      }
    });
    timer->start(10);
  }
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }

  QTemporaryDir FDir;
  bool FChooserShown = false;
  std::unique_ptr<QObject> FWatchers;
};

TEST_F(ImageCommandsTest, PicturesFromOneAndTwoPagePdfFilesArePlacedByTheAddImageCommand) {
  struct TCase {
    const char* name;
    QString file;
    bool chooser;
    double aspect;  // of the page loaded
  };
  const TCase cases[] = {{"one page", OnePage(), false, 0.5}, {"two pages, the second chosen", TwoPages(), true, 3.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int undo = UndoCount();
    auto* command = new T_kv_CommandAddImage();
    TkvImage* image = nullptr;
    command->CreateImage(image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetOwner(), nullptr);
    image->SetParent(Map);
    AnswerDialogs(c.file);
    QString loaded;
    QString fileName;
    // the loader path: the name the image is loaded from
    const bool opened = OpenImageFileEx(image, true, fileName, FDir.path(), [&](const QString& name) {
      loaded = name;
      EXPECT_TRUE(QFile::exists(name));
      image->LoadFromFile(name);
    });
    FocusScene();
    ASSERT_TRUE(opened);
    EXPECT_EQ(fileName, c.file);
    EXPECT_EQ(FChooserShown, c.chooser);
    EXPECT_EQ(loaded == c.file, !c.chooser) << "only a chosen page of several is extracted";
    EXPECT_EQ(QFile::exists(loaded), !c.chooser) << "the temporary page file is gone, the chosen file stays";
    EXPECT_EQ(image->GetFormat(), KV_PICTURE_PDF);
    command->SetImage(image);
    EXPECT_NEAR(command->GetAspectRatio(), c.aspect, 0.02);
    View->SetGraphicCommand(command);
    ClickAt(-4, -4);
    ClickAt(0, -4);
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    EXPECT_NEAR(image->GetWidth(), 4, 0.3);
    EXPECT_NEAR(image->GetHeight(), image->GetWidth() * c.aspect, 0.1);
    EXPECT_EQ(image->GetParent(), Map);
    EXPECT_EQ(UndoCount(), undo + 1);
  }
  // the image's own loading of a chosen page
  auto* image = KvNewGraphic<TkvImage>(Map);
  image->SetParent(Map);
  AnswerDialogs(TwoPages());
  EXPECT_TRUE(OpenImageFile(image, true));
  FocusScene();
  ASSERT_NE(image->GetPicture(), nullptr);
  EXPECT_NEAR(double(image->GetPicture()->GetImageHeight()) / image->GetPicture()->GetImageWidth(), 3.0, 0.02);
}

TEST_F(ImageCommandsTest, TheTemporaryPageFileGoesAlsoWhenLoadingRaises) {
  auto* image = KvNewGraphic<TkvImage>(Map);
  QString loaded;
  const auto broken = [&](const QString& name) {
    loaded = name;
    EXPECT_TRUE(QFile::exists(name));
    throw Exception(QStringLiteral("Повреждённый файл"));
  };
  AnswerDialogs(TwoPages());
  EXPECT_THROW(OpenImageFile(image, true, broken), Exception);
  ASSERT_FALSE(loaded.isEmpty());
  EXPECT_NE(loaded, TwoPages());
  EXPECT_FALSE(QFile::exists(loaded)) << "the extracted page is deleted on the way out";
  EXPECT_TRUE(QFile::exists(TwoPages()));

  // a page choice cancelled: nothing loaded, nothing asked to load
  loaded.clear();
  AnswerDialogs(TwoPages(), false);
  EXPECT_FALSE(OpenImageFile(image, true, broken));
  EXPECT_TRUE(loaded.isEmpty());
  // nothing loaded: told, with the file's name
  Messages.clear();
  AnswerDialogs(OnePage());
  EXPECT_FALSE(OpenImageFile(image, true, [](const QString&) {}));
  EXPECT_EQ(Messages, QStringList{QStringLiteral("Не удалось загрузить изображение из файла '%1'").arg(OnePage())});
  Messages.clear();
  AnswerDialogs(OnePage());
  EXPECT_FALSE(OpenImageFile(image, false, [](const QString&) {}));
  EXPECT_TRUE(Messages.isEmpty()) << "silent without show error";
  // a file of no picture kind raises
  AnswerDialogs(NoPicture());
  EXPECT_THROW(OpenImageFile(image, true), Exception);
  // the dialog cancelled
  FWatchers = std::make_unique<QObject>();
  Watch<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  QString name = QStringLiteral("old");
  EXPECT_FALSE(OpenImageFileEx(image, true, name, QString()));
  EXPECT_TRUE(name.isEmpty());
  FocusScene();
}

TEST_F(ImageCommandsTest, AScreenshotOfTheFrameWithACommandsPrompt) {
  AddLine({-10, -10, 0}, {10, -10, 0});
  AddLine({10, -10, 0}, {10, 8, 0});
  View->ActMeasereDistance->trigger();
  ClickAt(-10, -10);
  MoveTo(At(10, 8));
  QApplication::processEvents();
  ASSERT_TRUE(View->HintPanel->isVisible());
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите следующую точку."));
  const QImage picture = kvtest::Snapshot(View.get());
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(kvtest::ScreenshotDir() + QStringLiteral("/mapview_command_prompt.png")));
  Key(Qt::Key_Escape);
  EXPECT_FALSE(View->CommandRunning());
}

}  // namespace imagecommands_test
