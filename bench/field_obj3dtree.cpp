// The object 3D editor's geometry tree for a 2,000-vertex solid (a prism over a 1,000-point
// ring: 2,000 vertices, 1,002 faces), built as every rebuild builds it, with a selected edge
// deep in a face remembered and found again, against plain rows put into a bare tree: the
// editor's own rows (its vertices and faces; deeper rows are made when opened) and all
// 89,000 rows the whole tree has when every row is open. Goal: under 100 ms.

#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_polobject3dedit.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace bench_field_obj3dtree {

constexpr int KRing = 1000;

struct TFreeGraphic {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

// One editor on the ring room, made once.
struct TEditor {
  std::unique_ptr<TkvPolMap, TFreeGraphic> Map;
  std::unique_ptr<Tfr_kv_PolObject3dEdit> Frame;

  TEditor() {
    KvInstallOGLGraphics();
    kvbench::SharedGLApp<QApplication>();
    GetOGLFontManager(true);
    KvgRegisterEngineClasses();
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench")));
    std::vector<TPoint3> ring;
    for (int i = 0; i < KRing; ++i) {
      const double a = 2 * std::numbers::pi * i / KRing;
      ring.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
    }
    // a room as the plan editor makes one: by its kind key
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolRoom");
    IkvDBGraphic* bound = KvDBGraphicOf(Map->CreateObject(desc));
    auto* room = dynamic_cast<TkvPolVolume*>(bound ? bound->GetDBItem() : nullptr);
    if (!room) std::abort();
    room->SetOutline(ring, 1);
    room->SetHeight(3);
    Frame = std::make_unique<Tfr_kv_PolObject3dEdit>();
    Frame->SetObject(room);
    // a selection deep in the tree, remembered and found again each time
    TkvMdlTreeViewHelper* helper = Frame->GetTreeHelper();
    auto* face = static_cast<TkvMdlTreeNode*>(Frame->TreeView->topLevelItem(1)->child(500));
    helper->EnsureChildren(face);
    helper->EnsureChildren(face->ChildNode(1));
    face->ChildNode(1)->ChildNode(2)->setSelected(true);
  }
};

TEditor& Editor() {
  static TEditor editor;
  return editor;
}

int CountRows(QTreeWidgetItem* item) {
  int n = 1;
  for (int i = 0; i < item->childCount(); ++i) n += CountRows(item->child(i));
  return n;
}

int AllRows(TEditor& editor) {
  TkvMdlTreeViewHelper* helper = editor.Frame->GetTreeHelper();
  std::vector<TkvMdlTreeNode*> open{helper->VertexRoot, helper->FaceRoot};
  int rows = 0;
  while (!open.empty()) {
    TkvMdlTreeNode* node = open.back();
    open.pop_back();
    ++rows;
    helper->EnsureChildren(node);
    for (int i = 0; i < node->childCount(); ++i) open.push_back(node->ChildNode(i));
  }
  return rows;
}

void BM_EditorTree(benchmark::State& state) {
  TEditor& editor = Editor();
  TkvObject3dModel* model = editor.Frame->GetModel();
  for (auto _ : state) editor.Frame->BuildTree(model);
  QTreeWidget* tree = editor.Frame->TreeView;
  state.counters["vertices"] = model->BaseVertices()->Count();
  state.counters["rows"] = CountRows(tree->topLevelItem(0)) + CountRows(tree->topLevelItem(1));
  // every row made: the rows the tree has when all are open
  state.counters["rows_open"] = AllRows(editor);
  state.counters["selected"] = double(tree->selectedItems().size());
}
BENCHMARK(BM_EditorTree)->Unit(benchmark::kMillisecond);

// The floor: plain rows, one text for all, into a bare tree: the editor's count, and every row.
void BM_PlainRows(benchmark::State& state) {
  TEditor& editor = Editor();
  editor.Frame->BuildTree(editor.Frame->GetModel());
  QTreeWidget* source = editor.Frame->TreeView;
  const int rows = state.range(0) == 0 ? CountRows(source->topLevelItem(0)) + CountRows(source->topLevelItem(1))
                                       : AllRows(editor);
  QTreeWidget tree;
  tree.setUniformRowHeights(true);
  const QString text = QStringLiteral("Вершина 1   (1.2345; 2.3456; 3)");
  for (auto _ : state) {
    tree.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows);
    for (int i = 0; i < rows; ++i) items.append(new QTreeWidgetItem(QStringList{text}));
    auto* root = new QTreeWidgetItem(QStringList{text});
    root->addChildren(items);
    tree.addTopLevelItem(root);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_PlainRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_obj3dtree
