/*
 * Builds the Qt widgets that show one combustible load and reloads a combo from the catalogue.
 * kv_build_combustible_panel stacks the combo frame over a group box, which
 * kv_build_combustible_labels fills. kv_combustible_values copies a catalogue record into a plain
 * struct, and kv_show_combustible_values writes such a struct to the labels, whatever its source.
 * kv_refill_from_catalogue touches no labels, so refreshing them after a new choice is up to its
 * caller.
 */
#include "models/common/gui/kv_combustiblepanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"

namespace {

// The test is for exact equality, so an unset value must arrive here untouched by arithmetic.
QString value_text(double value) { return value == legacy_null_double ? QStringLiteral("-") : float_to_str(value); }

}  // namespace

TkvCombustibleLabels kv_build_combustible_labels(QGroupBox* box) {
  TkvCombustibleLabels labels;
  auto* grid = new QGridLayout(box);
  QFont valueFont = box->font();
  valueFont.setBold(true);
  const struct {
    const char* caption;
    QLabel* TkvCombustibleLabels::*value;
    const char* name;
  } pairs[] = {{"Тип:", &TkvCombustibleLabels::l_type, "l_type"},
               {"V,  м/с:", &TkvCombustibleLabels::l_v, "l_v"},
               {"Q,  Дж/кг:", &TkvCombustibleLabels::l_q, "l_q"},
               {"Ψ, кг/(м²*с):", &TkvCombustibleLabels::l_psi_ud, "l_psi_ud"},
               {"Dm, Нп*м²/кг:", &TkvCombustibleLabels::l_dm, "l_dm"},
               {"O2, кг/кг:", &TkvCombustibleLabels::l_o2, "l_o2"},
               {"CO2, кг/кг:", &TkvCombustibleLabels::l_co2, "l_co2"},
               {"CO, кг/кг:", &TkvCombustibleLabels::l_co, "l_co"},
               {"HCl, кг/кг:", &TkvCombustibleLabels::l_hcl, "l_hcl"}};
  int i = 0;
  for (const auto& pair : pairs) {
    auto* caption = new QLabel(QString::fromUtf8(pair.caption), box);
    auto* value = new QLabel(QStringLiteral("-"), box);
    value->setObjectName(QLatin1String(pair.name));
    value->setFont(valueFont);
    value->setStyleSheet(QStringLiteral("color: navy"));
    labels.*pair.value = value;
    // Only this caption is kept, because kv_show_combustible_values hides it together with the
    // speed for a liquid.
    if (pair.value == &TkvCombustibleLabels::l_v) {
      caption->setObjectName(QStringLiteral("l_v_caption"));
      labels.l_v_caption = caption;
    }
    // Each pair takes two columns, three pairs to a row: i = 4 lands in row 1, caption in column 2
    // and value in column 3.
    grid->addWidget(caption, i / 3, (i % 3) * 2);
    grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
    ++i;
  }
  // Column 5 is the last value column; it takes the spare width so the others stay compact.
  grid->setColumnStretch(5, 1);
  return labels;
}

TkvCombustibleValues kv_combustible_values(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& load, bool extinguished) {
  TkvCombustibleValues v;
  v.q = load.q;
  v.lin_speed = load.lin_speed;
  v.psi_ud = load.psi_ud;
  v.dm = load.dm;
  v.o2 = load.l_o2;
  v.co = load.l_co;
  v.co2 = load.l_co2;
  v.hcl = load.l_hcl;
  // Half of the unset marker would no longer equal it and would be shown as a number instead of
  // "-". A set rate of 0.04 becomes 0.02.
  if (extinguished && v.psi_ud != legacy_null_double) v.psi_ud /= 2;
  return v;
}

void kv_show_combustible_values(const TkvCombustibleLabels& labels, const TkvCombustibleValues& values) {
  // The speed also tells the kind. An unset speed is hugely negative, so it fails both tests and
  // ends in the last branch, as -0.5 would.
  if (values.lin_speed >= 0) {
    labels.l_type->setText(QStringLiteral("Твёрдая"));
    // Shown explicitly because an earlier liquid may have hidden both labels.
    labels.l_v_caption->show();
    labels.l_v->show();
    labels.l_v->setText(float_to_str(values.lin_speed));
  } else if (values.lin_speed == -1) {
    labels.l_type->setText(QStringLiteral("Жидкая"));
    labels.l_v_caption->hide();
    labels.l_v->hide();
  } else {
    // neither kind: both read "-", the speed shown
    labels.l_type->setText(QStringLiteral("-"));
    labels.l_v_caption->show();
    labels.l_v->show();
    labels.l_v->setText(QStringLiteral("-"));
  }
  labels.l_q->setText(value_text(values.q));
  labels.l_psi_ud->setText(value_text(values.psi_ud));
  labels.l_dm->setText(value_text(values.dm));
  labels.l_o2->setText(value_text(values.o2));
  labels.l_co2->setText(value_text(values.co2));
  labels.l_co->setText(value_text(values.co));
  labels.l_hcl->setText(value_text(values.hcl));
}

TkvCombustiblePanel kv_build_combustible_panel(QWidget* page) {
  // Holds plain pointers: the widgets belong to page through Qt's parent chain and are valid only
  // while it lives.
  TkvCombustiblePanel m;
  m.p_combustible_substance = new QWidget(page);
  m.p_combustible_substance->setObjectName(QStringLiteral("p_combustible_substance"));
  auto* panelLayout = new QVBoxLayout(m.p_combustible_substance);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  m.cb_name_combustible_substance = new Tj_fr_gb_cb_(m.p_combustible_substance);
  m.cb_name_combustible_substance->setObjectName(QStringLiteral("cb_name_combustible_substance"));
  m.cb_name_combustible_substance->gb_caption->setTitle(QStringLiteral("Горючая нагрузка"));
  m.cb_name_combustible_substance->sb_update->show();
  panelLayout->addWidget(m.cb_name_combustible_substance);
  auto* box = new QGroupBox(QStringLiteral("Параметры горючей нагрузки"), m.p_combustible_substance);
  box->setObjectName(QStringLiteral("gb_combustible_substance"));
  m.labels = kv_build_combustible_labels(box);
  panelLayout->addWidget(box);
  return m;
}

uint32_t kv_refill_from_catalogue(QComboBox* combo, Raraduru_combustible_substances& list) {
  const int item = combo->currentIndex();
  // Copied before the dialog runs, since the catalogue may be different afterwards. With no valid
  // selection there is no id to note.
  const QString noted = item >= 0 && item < list.item_count ? list.items[item].id : QString();
  list.current = item;
  int chosen = -1;
  if (f_combustible_substances) {
    f_combustible_substances->exec();
    chosen = f_combustible_substances->selected;
  }
  // Clearing and refilling would otherwise emit index changes for half-filled states. The block
  // lasts until the function returns, so the final choice is not signalled either.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (int i = 0; i < list.item_count; ++i) combo->addItem(list.items[i].name);
  // The old load is looked up by id because its position may have moved: if an entry ahead of it
  // was removed, index 2 has become 1.
  combo->setCurrentIndex(chosen >= 0 && chosen < combo->count() ? chosen : list.index_of_id(noted));
  return list.load_time;
}
