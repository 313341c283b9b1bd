// The pool of open editor frames of the older models: one frame per id, shown and taken
// down, the write right on the strip, and the UI-state file written when the pool goes and
// applied, checked, when a frame is made.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/common/gui/kv_legacykindadapter.h"
#include "models/common/gui/kv_uistatefile.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"

namespace {

// A frame with two page controls and a width, counting its opens.
class TTestFrame : public TkvLegacyEditorFrame {
public:
  // Three outer and two inner pages set the valid ranges for the saved indices: 0 to 2 and 0 to 1.
  explicit TTestFrame(QWidget* parent = nullptr) : TkvLegacyEditorFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    calc_control = new Tu_fr_nve_calc_control_(this);
    layout->addWidget(calc_control);
    pages = new QTabWidget(this);
    for (int i = 0; i < 3; ++i) pages->addTab(new QWidget(pages), QString::number(i));
    inner = new QTabWidget(this);
    for (int i = 0; i < 2; ++i) inner->addTab(new QWidget(inner), QString::number(i));
    layout->addWidget(pages);
    layout->addWidget(inner);
  }
  QTabWidget* pages = nullptr;
  QTabWidget* inner = nullptr;
  int width_value = 100;
  int opens = 0;
  int takedowns = 0;
  QString opened_with;

  // Makes open report a cancelled load; the call is still counted and the id still stored.
  bool cancel_next = false;
  void open(const QString& id, const TFileChanges& stamps) override {
    ++opens;
    open_cancelled = cancel_next;
    calc_id = id;
    opened_with = stamps.Calc;
    // the frame's open lays its strip out anew
    calc_control->show();
    // Showing both buttons on every open means that a test finding them hidden proves the write
    // right was applied after the open.
    calc_control->bb_start->show();
    calc_control->bb_export->show();
  }
  void edit_calc(const QString& id, const QString&, const TFileChanges&) override { calc_id = id; }
  void forget_stamps() override {}
  // Must equal the number of values ui_state returns; at four bytes each it also gives the file
  // size of 12.
  int ui_state_count() const override { return 3; }
  QVector<int32_t> ui_state() const override { return {pages->currentIndex(), inner->currentIndex(), width_value}; }
  // Reads values[0] to values[2], so it needs three values. Each is checked by itself: a width
  // outside 1 to 999 is dropped and the old one stays.
  void apply_ui_state(const QVector<int32_t>& values) override {
    set_page_checked(pages, values[0]);
    set_page_checked(inner, values[1]);
    if (values[2] > 0 && values[2] < 1000) width_value = values[2];
  }
  void taken_down() override { ++takedowns; }
};

using TTestPool = TkvLegacyEditorPool<TTestFrame>;
const QString kTag = QStringLiteral("_TEST_size_");

// A fresh GUID for each calculation, since only a GUID yields a UI-state file name.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

TFileChanges Stamp(const char* calc) {
  TFileChanges changes;
  changes.Calc = QString::fromLatin1(calc);
  return changes;
}

class LegacyEditorPoolTest : public ::testing::Test {
protected:
  // Puts the shown frame under FHost, so a test can tell a shown frame from one taken down by its
  // parent. Pools made here share FDir, which lets a later pool read what an earlier one wrote.
  std::unique_ptr<TTestPool> MakePool() {
    auto pool = std::make_unique<TTestPool>(&FHost, kTag, FDir.path());
    pool->on_show = [this](QWidget* frame, bool editing) {
      EXPECT_FALSE(editing);
      frame->setParent(&FHost);
      ++FShows;
    };
    return pool;
  }
  QTemporaryDir FDir;
  QWidget FHost;
  int FShows = 0;
};

TEST_F(LegacyEditorPoolTest, OneFramePerIdShownAndTakenDown) {
  auto pool = MakePool();
  const QString a = NewId(), b = NewId();
  // Asking for an id that is not open must not create a frame for it.
  EXPECT_FALSE(pool->show_if_open(a, {}));
  EXPECT_EQ(pool->count(), 0);

  pool->open(a, Stamp("1"));
  pool->open(b, Stamp("1"));
  ASSERT_EQ(pool->count(), 2);
  TTestFrame* fa = pool->frame(0);
  EXPECT_EQ(fa->parentWidget(), nullptr);  // taken down for b
  EXPECT_EQ(fa->takedowns, 1);
  EXPECT_EQ(pool->active_index, 1);

  // the shown one again: not taken down, opened again with the new stamps
  EXPECT_TRUE(pool->show_if_open(b, Stamp("2")));
  EXPECT_EQ(pool->count(), 2);
  EXPECT_EQ(pool->frame(1)->takedowns, 0);
  EXPECT_EQ(pool->frame(1)->opened_with, QStringLiteral("2"));
  // One show each for opening a, opening b and showing b again.
  EXPECT_EQ(FShows, 3);

  pool->hide_active();
  EXPECT_EQ(pool->active_index, -1);
  EXPECT_EQ(pool->frame(1)->parentWidget(), nullptr);
  pool->hide_active();  // nothing shown: nothing happens
  pool->open(a, {});
  // hide_active removed b's frame from its parent without calling taken_down, and opening a
  // afterwards does not call it either, since no frame was active. Only the direct switch from a
  // to b above counted.
  EXPECT_EQ(pool->frame(1)->takedowns, 0);
}

TEST_F(LegacyEditorPoolTest, AFrameThatGaveUpItsLoadIsNotShown) {
  auto pool = MakePool();
  const QString id = NewId();
  // The flag has to be set before the first open, which the pool makes right after creating the
  // frame, so the frame comes from this factory.
  pool->make_frame = [] {
    auto* frame = new TTestFrame();
    frame->cancel_next = true;
    return frame;
  };
  pool->open(id, {});
  EXPECT_EQ(FShows, 0);
  // The cancelled frame stayed in the pool: the second open with the same id finds it again and
  // this time shows it.
  pool->frame(0)->cancel_next = false;
  pool->open(id, {});
  EXPECT_EQ(FShows, 1);
}

TEST_F(LegacyEditorPoolTest, WithoutShowMethodTheFrameStaysActiveAndTheOpenFails) {
  // This pool gets no on_show. The exception comes only after the frame is loaded and made active,
  // hence one open and active_index 0.
  TTestPool pool(&FHost, kTag, FDir.path());
  EXPECT_THROW(pool.open(NewId(), {}), Exception);
  EXPECT_EQ(pool.active_index, 0);
  EXPECT_EQ(pool.frame(0)->opens, 1);
}

TEST_F(LegacyEditorPoolTest, WithoutWriteRightStartAndExportStayHidden) {
  auto pool = MakePool();
  pool->write_right = false;
  pool->open(NewId(), {});
  Tu_fr_nve_calc_control_* strip = pool->frame(0)->calc_control;
  EXPECT_TRUE(strip->bb_start->isHidden());
  EXPECT_TRUE(strip->bb_export->isHidden());
  // the status label hidden too: the whole strip goes
  EXPECT_EQ(strip->isHidden(), strip->l_last_status->isHidden());
  // The strip disappears only when its status label is hidden as well, so the label is hidden by
  // hand and the right applied once more.
  strip->l_last_status->hide();
  pool->frame(0)->apply_write_right();
  EXPECT_TRUE(strip->isHidden());
}

TEST_F(LegacyEditorPoolTest, UiStateIsWrittenForEveryFrameAndReadBackOnTheNextStart) {
  const QString ids[] = {NewId(), NewId(), NewId()};
  {
    // The inner block matters: the files are written when the pool is destroyed, so they exist
    // only after it. The values set for the first frame differ from the defaults 0, 0 and 100, and
    // they count although that frame was taken down when the others opened.
    auto pool = MakePool();
    for (const QString& id : ids) pool->open(id, {});
    pool->frame(0)->pages->setCurrentIndex(2);
    pool->frame(0)->inner->setCurrentIndex(1);
    pool->frame(0)->width_value = 321;
  }
  for (const QString& id : ids) {
    QFile file(kv_ui_state_file_name(FDir.path(), kTag, id));
    ASSERT_TRUE(file.exists()) << id.toStdString();
    // Three values of four bytes each.
    EXPECT_EQ(file.size(), 12);
  }
  auto pool = MakePool();
  pool->open(ids[0], {});
  EXPECT_EQ(pool->frame(0)->pages->currentIndex(), 2);
  EXPECT_EQ(pool->frame(0)->inner->currentIndex(), 1);
  EXPECT_EQ(pool->frame(0)->width_value, 321);
}

TEST_F(LegacyEditorPoolTest, BadShortOrUnnamedUiStateIsIgnored) {
  struct TCase {
    const char* what;
    QByteArray bytes;
  };
  // Appends the bytes as they lie in memory, so the file has the byte order of the machine running
  // the test.
  const auto le = [](std::initializer_list<int32_t> values) {
    QByteArray bytes;
    for (int32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
  };
  // In the first file every value fails its own check: page 7 of three, page -1, and width 100000,
  // which is not below 1000. The second holds 2 * 4 + 1 = 9 bytes instead of 12, and the third
  // none. All must leave the defaults.
  const TCase cases[] = {
      {"indexes out of range", le({7, -1, 100000})},
      {"short file", le({1, 1}).append('\1')},
      {"empty file", QByteArray()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString id = NewId();
    QFile file(kv_ui_state_file_name(FDir.path(), kTag, id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closed before the pool opens the frame, so that the bytes are on disk when they are read.
    file.close();
    auto pool = MakePool();
    pool->open(id, {});
    EXPECT_EQ(pool->frame(0)->pages->currentIndex(), 0);
    EXPECT_EQ(pool->frame(0)->inner->currentIndex(), 0);
    EXPECT_EQ(pool->frame(0)->width_value, 100);
  }
  // only a GUID names a file
  EXPECT_TRUE(kv_ui_state_file_name(FDir.path(), kTag, QStringLiteral("../x")).isEmpty());
  EXPECT_FALSE(kv_ui_state_write(kv_ui_state_file_name(FDir.path(), kTag, QStringLiteral("..")), {1, 2, 3}));
}

TEST_F(LegacyEditorPoolTest, AFrameFreedWithItsHostIsNotFreedAgain) {
  // The host is on the heap so that it can go before the pool. Deleting it deletes the frame, its
  // child; the pool must then see a null frame, not match it to an empty id, and get through its
  // own destruction.
  auto host = std::make_unique<QWidget>();
  TTestPool pool(host.get(), kTag, FDir.path());
  pool.on_show = [&host](QWidget* frame, bool) { frame->setParent(host.get()); };
  pool.open(NewId(), {});
  host.reset();
  EXPECT_EQ(pool.frame(0), nullptr);
  EXPECT_EQ(pool.index_of(QString()), -1);
}

// The shell's view of the pool and of the editor.
TEST_F(LegacyEditorPoolTest, AdaptersPassStampsCallbacksAndTheWriteRight) {
  TkvLegacyPoolAdapter<TTestPool> adapter(std::make_unique<TTestPool>(&FHost, kTag, QString()));
  QString doneId;
  QWidget* shown = nullptr;
  TkvLegacyCallbacks callbacks;
  callbacks.OnShow = [&shown](QWidget* control, bool) { shown = control; };
  callbacks.OnDone = [&doneId](IkvLegacyCalcFrame* sender) { doneId = sender->CalculationId(); };
  // Callbacks and write right are set before the open and must reach the frame created by it.
  adapter.SetCallbacks(callbacks);
  adapter.SetWriteRight(false);
  const QString id = NewId();
  const TkvLegacyStamps stamps = {QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("p"), QStringLiteral("s"),
                                  QStringLiteral("v")};
  adapter.open(id, stamps);
  TTestFrame* frame = adapter.pool().frame(0);
  EXPECT_EQ(shown, frame);
  EXPECT_FALSE(frame->write_right);
  EXPECT_EQ(frame->opened_with, QStringLiteral("c"));
  // Called by hand in place of the frame; the adapter must pass it on as OnDone, with a sender
  // that knows the opened id.
  frame->on_changed(frame);
  EXPECT_EQ(doneId, id);

  const TFileChanges changes = kv_legacy_changes(stamps);
  EXPECT_EQ(changes.Calc, QStringLiteral("c"));
  EXPECT_EQ(changes.Res, QStringLiteral("r"));
  // Data has no stamp of its own among these five: it takes the result's, so both Res and Data are
  // "r".
  EXPECT_EQ(changes.Data, QStringLiteral("r"));
  EXPECT_EQ(changes.Report, QStringLiteral("p"));
  EXPECT_EQ(changes.VideoRes, QStringLiteral("v"));

  QWidget owner;
  QPointer<QWidget> widget;
  {
    // The adapter ends with this block while owner still lives, so a null pointer afterwards shows
    // that the adapter deleted the widget and not the owner.
    TkvLegacyEditorAdapter<TTestFrame> editor(&owner);
    widget = editor.Widget();
    editor.OpenForEdit(QString(), QStringLiteral("parent"), {});
    EXPECT_TRUE(editor.CalculationId().isEmpty());
  }
  EXPECT_TRUE(widget.isNull());
}

}  // namespace
