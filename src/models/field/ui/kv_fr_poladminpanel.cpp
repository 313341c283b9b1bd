/*
 * Lays out the administrators' page in three panels above the base's closing stretch and answers
 * its buttons. A click passes through one wrapper that shows whatever the handler raises, so
 * handlers simply throw and, when there is no calculation to work on, return quietly. The debug
 * triangles and primitives belong to the model's free volume: handlers change them there and call
 * Invalidate where the picture has to follow. The video load and the connection test work through
 * the application's database connection object and raise without one.
 */
#include "models/field/ui/kv_fr_poladminpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "db/kv_connection.h"
#include "models/field/calc/kv_poldiagnostics.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/video/kv_polvideofile.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_poladminpanel_impl {

// The sixteen standard colours, 0x00BBGGRR.
struct TStandardColor {
  // UTF-8 text, shown as the row's caption in the colour box.
  const char* Name;
  quint32 Value;
};
// The order here is the order of the rows in the colour box.
constexpr TStandardColor StandardColors[] = {
    {"Чёрный", 0x000000},      {"Тёмно-красный", 0x000080}, {"Зелёный", 0x008000},       {"Оливковый", 0x008080},
    {"Тёмно-синий", 0x800000}, {"Пурпурный", 0x800080},     {"Сине-зелёный", 0x808000},  {"Серый", 0x808080},
    {"Серебристый", 0xC0C0C0}, {"Красный", 0x0000FF},       {"Лайм", 0x00FF00},          {"Жёлтый", 0x00FFFF},
    {"Синий", 0xFF0000},       {"Фуксия", 0xFF00FF},        {"Морская волна", 0xFFFF00}, {"Белый", 0xFFFFFF}};
// The colour selected at the start; it must be a value from the table, or findData gives -1 and
// the box starts empty.
constexpr quint32 Lime = 0x00FF00;

// Red is the low byte, the reverse of Qt's usual 0xRRGGBB. 0x000080 gives red 128, green 0, blue
// 0, the dark red of the table.
QColor ColorOf(quint32 value) { return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)); }

// The object name is read as Latin-1 and the caption as UTF-8, so names must stay ASCII while
// captions may be Russian. The parent owns the button.
QPushButton* AddButton(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  layout->addWidget(button);
  return button;
}

QFrame* AddPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

QLabel* AddLabel(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  layout->addWidget(label);
  return label;
}

TFr_kv_Edit* AddScale(QWidget* parent, QLayout* layout, const char* name, const char* title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetTitle(QString::fromUtf8(title));
  // The title is made as wide as its own caption, so the three scale edits fit side by side in one
  // row.
  edit->SetTitleWidth(edit->FitCaptionWidth(-1));
  layout->addWidget(edit);
  return edit;
}

// The edit's number; 0 when empty.
double ScaleOf(TFr_kv_Edit* edit) {
  // Spaces alone count as empty. Other text goes to TextToFloat without its outer spaces.
  const QString text = edit->GetText().trimmed();
  return text.isEmpty() ? 0.0 : TextToFloat(text);
}

// Closes the test connection on every way out.
struct TPGConnCloser {
  // libpq wants PQfinish even for a connection that failed, since the object still holds memory.
  // unique_ptr does not call this for null.
  void operator()(PGconn* conn) const { PQfinish(conn); }
};

}  // namespace kv_fr_poladminpanel_impl

TFr_kv_PolAdminPanel::TFr_kv_PolAdminPanel(QWidget* parent) : TFr_kv_CalcAdminPanel(parent) {
  using namespace kv_fr_poladminpanel_impl;
  setObjectName(QStringLiteral("Fr_kv_PolAdminPanel"));
  // The base's constructor has already given the page this layout. The local variable hides the
  // method of the same name, hence this->.
  auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
  // before the base's closing stretch
  int at = layout->count() - 1;

  // Buttons in short rows: the page is as narrow as the editor (860 pixels at font factor 1).
  Panel1 = AddPanel(this, "Panel1");
  {
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(KvScaledMargins(0, 4, 0, 4, this));
    Btn3DModelInfo = AddButton(Panel1, grid, "Btn3DModelInfo", "Информация о 3D модели");
    BtnCheckFreeVolDuplicateTriange =
        AddButton(Panel1, grid, "BtnCheckFreeVolDuplicateTriange", "Тест дублирующихся треугольников");
    BtnRebuid3DModel = AddButton(Panel1, grid, "BtnRebuid3DModel", "Перестроить 3D модель");
    BtnLoadVideo = AddButton(Panel1, grid, "BtnLoadVideo", "Загрузить видео");
    BtnTestSQL = AddButton(Panel1, grid, "BtnTestSQL", "BtnTestSQL");
    LabelMethod = AddLabel(Panel1, grid, "LabelMethod", "LabelMethod");
    LabelCount = AddLabel(Panel1, grid, "LabelCount", "LabelMethod");
    // The helpers have already put the widgets into the grid in its own order. Adding a widget
    // again takes it out of that place and moves it to the cell named here.
    grid->addWidget(Btn3DModelInfo, 0, 0);
    grid->addWidget(BtnCheckFreeVolDuplicateTriange, 0, 1);
    grid->addWidget(BtnRebuid3DModel, 0, 2);
    grid->addWidget(BtnLoadVideo, 1, 0);
    grid->addWidget(BtnTestSQL, 1, 1);
    // Both labels share one cell through a row of their own, which takes them out of the grid's
    // earlier places.
    auto* labels = new QHBoxLayout();
    labels->addWidget(LabelMethod);
    labels->addWidget(LabelCount);
    labels->addStretch(1);
    grid->addLayout(labels, 1, 2);
    // An empty column takes the spare width, so the buttons stay together on the left.
    grid->setColumnStretch(3, 1);
  }
  // The index moves on with each panel. If the base has 3 items, the last being its stretch, the
  // panels go to 2, 3 and 4 and the stretch ends at 5, which is count() - 1 when its factor is
  // cleared below.
  layout->insertWidget(at++, Panel1);

  Panel2 = AddPanel(this, "Panel2");
  {
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(KvScaledMargins(0, 4, 0, 4, this));
    BtnOpenTriangles = AddButton(Panel2, grid, "BtnOpenTriangles", "Открыть файл треугольников");
    ScaleX = AddScale(Panel2, grid, "ScaleX", "Масштаб по X:");
    ScaleY = AddScale(Panel2, grid, "ScaleY", "Масштаб по Y:");
    ScaleZ = AddScale(Panel2, grid, "ScaleZ", "Масштаб по Z:");
    BtnSetScale = AddButton(Panel2, grid, "BtnSetScale", "Задать масштаб");
    BtnSplitFaces = AddButton(Panel2, grid, "BtnSplitFaces", "Разрезать грани");
    BtnLog = AddButton(Panel2, grid, "BtnLog", "BtnLog");
    grid->addWidget(BtnOpenTriangles, 0, 0);
    grid->addWidget(ScaleX, 0, 1);
    grid->addWidget(ScaleY, 0, 2);
    grid->addWidget(ScaleZ, 0, 3);
    grid->addWidget(BtnSetScale, 1, 0);
    grid->addWidget(BtnSplitFaces, 1, 1);
    grid->addWidget(BtnLog, 1, 2);
    grid->setColumnStretch(4, 1);
  }
  layout->insertWidget(at++, Panel2);

  PanelVertices = AddPanel(this, "PanelVertices");
  {
    auto* column = new QVBoxLayout(PanelVertices);
    column->setContentsMargins(KvScaledMargins(0, 4, 0, 0, this));
    AddLabel(PanelVertices, column, "Label1",
             "Дополнительные примитивы для отрисовки (Одна строка, один примитив. X;Y;Z; [X;Y;Z; X;Y;Z]):")
        ->setWordWrap(true);
    AddLabel(PanelVertices, column, "Label2",
             "Одна вершина - Точка; Две вершины - Линия; Более двух вершин - Замкнутый полигон ")
        ->setWordWrap(true);
    PointsMemo = new QPlainTextEdit(PanelVertices);
    PointsMemo->setObjectName(QStringLiteral("PointsMemo"));
    // One line is one primitive, so a long polygon must not look like several lines.
    PointsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    PointsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PointsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(PointsMemo, 1);

    Panel3 = AddPanel(PanelVertices, "Panel3");
    auto* rows = new QVBoxLayout(Panel3);
    rows->setContentsMargins(KvScaledMargins(0, 4, 0, 4, this));
    auto* row = new QHBoxLayout();
    AddLabel(Panel3, row, "LabelPointColor", "Цвет точек:");
    PointColor = new QComboBox(Panel3);
    PointColor->setObjectName(QStringLiteral("PointColor"));
    const int swatch = KvScaled(12, this);
    for (const TStandardColor& color : StandardColors) {
      QPixmap pixmap(swatch, swatch);
      pixmap.fill(ColorOf(color.Value));
      {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        // A one-pixel outline reaches one pixel past the given width and height, so a 12-pixel
        // swatch needs 11 to keep its right and bottom edges inside.
        painter.drawRect(0, 0, swatch - 1, swatch - 1);
      }
      // The row carries the raw 0x00BBGGRR number, which BtnAddToPrimitivesListClick reads back
      // with toUInt.
      PointColor->addItem(QIcon(pixmap), QString::fromUtf8(color.Name), QVariant::fromValue(color.Value));
    }
    // The value is wrapped as the same quint32 type the rows were stored with. Lime is found at
    // row 10, counting from 0.
    PointColor->setCurrentIndex(PointColor->findData(QVariant::fromValue(Lime)));
    row->addWidget(PointColor);
    AddLabel(Panel3, row, "LabelPointSize", "Размер точек:");
    PointSize = new QSpinBox(Panel3);
    PointSize->setObjectName(QStringLiteral("PointSize"));
    PointSize->setRange(1, 20);
    PointSize->setValue(2);
    row->addWidget(PointSize);
    BtnAddToPrimitivesList = AddButton(Panel3, row, "BtnAddToPrimitivesList", "Добавить в список");
    BtnClearPrimitiveList = AddButton(Panel3, row, "BtnClearPrimitiveList", "Очистить список");
    BtnCreatePrimitiveList = AddButton(Panel3, row, "BtnCreatePrimitiveList", "Создать список");
    row->addStretch(1);
    rows->addLayout(row);
    CheckBoxUseFill = new QCheckBox(
        QStringLiteral(
            "Заливать полигоны   (ВНИМАНИЕ: При включении, полигоны с самопересечением могут не отрисовываться)"),
        Panel3);
    CheckBoxUseFill->setObjectName(QStringLiteral("CheckBoxUseFill"));
    rows->addWidget(CheckBoxUseFill);
    column->addWidget(Panel3);
  }
  // the memo takes the height the base's stretch had
  layout->insertWidget(at, PanelVertices, 1);
  layout->setStretch(layout->count() - 1, 0);

  // Exceptions must not leave a slot and enter Qt's event loop, so RunShowingErrors stands between
  // the click and the handler. this and the member pointer are captured by value, because bind and
  // its arguments are gone once the constructor ends.
  auto bind = [this](QPushButton* button, void (TFr_kv_PolAdminPanel::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { RunShowingErrors([this, handler] { (this->*handler)(); }); });
  };
  bind(Btn3DModelInfo, &TFr_kv_PolAdminPanel::Btn3DModelInfoClick);
  bind(BtnCheckFreeVolDuplicateTriange, &TFr_kv_PolAdminPanel::BtnCheckFreeVolDuplicateTriangeClick);
  bind(BtnRebuid3DModel, &TFr_kv_PolAdminPanel::BtnRebuid3DModelClick);
  bind(BtnLoadVideo, &TFr_kv_PolAdminPanel::BtnLoadVideoClick);
  bind(BtnTestSQL, &TFr_kv_PolAdminPanel::BtnTestSQLClick);
  bind(BtnOpenTriangles, &TFr_kv_PolAdminPanel::BtnOpenTrianglesClick);
  bind(BtnSetScale, &TFr_kv_PolAdminPanel::BtnSetScaleClick);
  bind(BtnSplitFaces, &TFr_kv_PolAdminPanel::BtnSplitFacesClick);
  bind(BtnAddToPrimitivesList, &TFr_kv_PolAdminPanel::BtnAddToPrimitivesListClick);
  bind(BtnClearPrimitiveList, &TFr_kv_PolAdminPanel::BtnClearPrimitiveListClick);
  bind(BtnCreatePrimitiveList, &TFr_kv_PolAdminPanel::BtnCreatePrimitiveListClick);
}

TFr_kv_PolAdminPanel::~TFr_kv_PolAdminPanel() = default;

// An empty function brings the standard file dialog back.
void TFr_kv_PolAdminPanel::SetFileChooser(TFileChooser chooser) { FFileChooser = std::move(chooser); }

TkvPolModel* TFr_kv_PolAdminPanel::PolModel() const {
  TkvCalculation* calculation = Calculation();
  if (!calculation) return nullptr;
  return CheckObjectClass<TkvPolModel>(calculation);
}

void TFr_kv_PolAdminPanel::Btn3DModelInfoClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  // KvPol3DCounts gathers the numbers from the map and the free volume's links, and
  // KvPol3DInfoText puts them into words. The rebuild below reports the same counts, so the two
  // messages can be compared.
  InformationMessageBox(KvApplicationTitle(),
                        KvPol3DInfoText(KvPol3DCounts(model->GetMap(), model->GetFreeVolume()->GetLinks())));
}

void TFr_kv_PolAdminPanel::BtnRebuid3DModelClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  // Marks the 3D model as out of date before the build, and before the timer starts, so that the
  // time covers Build3D alone.
  model->GetMap()->Invalidate3D(true);
  QElapsedTimer timer;
  timer.start();
  model->Build3D(false);
  // Read before the counts are gathered and the message opens, since both would add to the time.
  const qint64 elapsed = timer.elapsed();
  InformationMessageBox(
      KvApplicationTitle(),
      KvPol3DRebuiltText(elapsed, KvPol3DCounts(model->GetMap(), model->GetFreeVolume()->GetLinks())));
}

void TFr_kv_PolAdminPanel::BtnCheckFreeVolDuplicateTriangeClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  // An empty report means that no duplicates were found; otherwise its lines go to the error list
  // as one text.
  const QStringList report = KvDuplicateTriangleReport(model->GetFreeVolume()->GetLinks());
  if (report.isEmpty())
    InformationMessageBox(KvApplicationTitle(), QStringLiteral("Дублирующихся треугольников не найдено"));
  else
    ShowErrorListCaption(QStringLiteral("Дубликаты треугольников"), report.join(QStringLiteral("\r\n")));
}

void TFr_kv_PolAdminPanel::BtnOpenTrianglesClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  const QString fileName =
      FFileChooser ? FFileChooser(this)
                   : QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Все файлы (*)"));
  // A cancelled choice leaves the loaded triangles and the scale edits as they are.
  if (fileName.isEmpty()) return;
  TkvPolFreeVolume* freeVolume = model->GetFreeVolume();
  TkvPolDebugTriangles* triangles = freeVolume->GetDebugTriangles();
  triangles->LoadFromFile(fileName);
  // The edits take the scales held after the load, so BtnSetScaleClick starts from the file's
  // present scales and not from numbers typed for an earlier file.
  ScaleX->SetText(FloatToText(triangles->ScaleX));
  ScaleY->SetText(FloatToText(triangles->ScaleY));
  ScaleZ->SetText(FloatToText(triangles->ScaleZ));
  // Without a host view nothing is switched on or redrawn; the triangles are still loaded.
  if (View3D) {
    triangles->Visible = true;
    freeVolume->Invalidate();
  }
}

void TFr_kv_PolAdminPanel::BtnSetScaleClick() {
  using namespace kv_fr_poladminpanel_impl;
  TkvPolModel* model = PolModel();
  if (!model) return;
  // All three texts are converted before any scale is assigned, so one that raises leaves the old
  // scales whole. With 2, a blank and 1.5 the scales become 2, 0 and 1.5.
  const double x = ScaleOf(ScaleX), y = ScaleOf(ScaleY), z = ScaleOf(ScaleZ);
  TkvPolDebugTriangles* triangles = model->GetFreeVolume()->GetDebugTriangles();
  triangles->ScaleX = x;
  triangles->ScaleY = y;
  triangles->ScaleZ = z;
}

void TFr_kv_PolAdminPanel::BtnSplitFacesClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  model->GetFreeVolume()->GetDebugTriangles()->Compare(0, -1);
}

void TFr_kv_PolAdminPanel::BtnAddToPrimitivesListClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  TkvPolPrimitiveStyle style;
  // The colour is passed on in the table's 0x00BBGGRR order, so red arrives as 255.
  style.Color = PointColor->currentData().toUInt();
  style.Size = float(PointSize->value());
  style.Fill = CheckBoxUseFill->isChecked();
  TkvPolFreeVolume* freeVolume = model->GetFreeVolume();
  // Primitives may already have been added when a later line raises. The redraw is asked for in
  // that case as well, and the error then goes on to the click wrapper.
  try {
    // toPlainText separates lines with a bare line feed on every platform. An empty memo still
    // gives a list of one empty line.
    KvAddDebugPrimitives(PointsMemo->toPlainText().split(QLatin1Char('\n')), style, freeVolume->DebugPrimitives());
  } catch (...) {
    freeVolume->Invalidate();
    throw;
  }
  freeVolume->Invalidate();
}

void TFr_kv_PolAdminPanel::BtnClearPrimitiveListClick() {
  TkvPolModel* model = PolModel();
  if (!model) return;
  model->GetFreeVolume()->DebugPrimitives().clear();
  model->GetFreeVolume()->Invalidate();
}

void TFr_kv_PolAdminPanel::BtnCreatePrimitiveListClick() {
  // Clearing comes first, so the memo's lines replace the list instead of joining it. If adding
  // then raises, the earlier primitives are already gone.
  BtnClearPrimitiveListClick();
  BtnAddToPrimitivesListClick();
}

void TFr_kv_PolAdminPanel::BtnLoadVideoClick() {
  // Any calculation will do here: only its id is used, so the class check of PolModel is left out.
  TkvCalculation* calculation = Calculation();
  if (!calculation) return;
  TkvConnection* connection = KvApplication()->Connection();
  if (!connection) throw Exception(kvsNoConnectionObject);
  // A scratch folder of its own: the video is only had and read back, never kept.
  QTemporaryDir folder;
  // Checked before the folder's path is used to build the video's file name.
  if (!folder.isValid()) throw Exception(QStringLiteral("Не удалось создать временную папку: ") + folder.errorString());
  // Declared after the folder and so destroyed before it: the video object is gone by the time the
  // folder deletes itself with its contents.
  TkvPolVideoFile video;
  // The id, the local file name and the connection are all set before Open. For the id "A1" the
  // file is A1.pmv in the scratch folder.
  video.SetCalcId(calculation->ID());
  video.SetFileName(folder.filePath(calculation->ID() + QStringLiteral(".pmv")));
  video.SetConnection(connection);
  const bool opened = video.Open();
  // A false result gives a message of its own; an exception from Open goes to the click wrapper
  // instead. The folder is removed either way.
  if (!opened) {
    ErrorMessageBox(KvApplicationTitle(), QStringLiteral("Видео расчёта не загружено."));
    return;
  }
  InformationMessageBox(KvApplicationTitle(), QStringLiteral("Видео расчёта загружено: секунды с %1 по %2.")
                                                  .arg(video.GetFirstSecond())
                                                  .arg(video.GetLastSecond()));
}

void TFr_kv_PolAdminPanel::BtnTestSQLClick() {
  using namespace kv_fr_poladminpanel_impl;
  TkvConnection* connection = KvApplication()->Connection();
  if (!connection) throw Exception(kvsNoConnectionObject);
  // The test opens a second connection with the application's connection text and session options,
  // so the session in use is not touched.
  const QString text = connection->GetConnectString() + TkvConnection::SessionConnectOptions(QString());
  // The call blocks until the server answers or the attempt fails. The temporary UTF-8 bytes live
  // until the end of this statement, long enough for libpq to read them.
  std::unique_ptr<PGconn, TPGConnCloser> conn(PQconnectdb(text.toUtf8().constData()));
  // PQconnectdb reports failure through the status, not by a null pointer, except when memory runs
  // out; PQstatus and PQerrorMessage accept null as well. The message is read while conn still
  // holds the connection, before the throw closes it.
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw Exception(QStringLiteral("Подключение к базе данных не удалось: ") +
                    QString::fromUtf8(PQerrorMessage(conn.get())));
  LabelMethod->setText(QStringLiteral("PQexecParams"));
  LabelCount->setText(QStringLiteral("0"));
  // Lets the new label texts be painted at once. The test connection is still open here and closes
  // when conn goes out of scope.
  QCoreApplication::processEvents();
}
