/*
 * Renders SVG icons from the built-in resources into the picture lists that windows draw from by
 * index. Constructing the object passes each list's own name to PictureNames, then each resource
 * is drawn at that list's size and appended, so a name's place in its array becomes the picture's
 * index. The disabled list is made from the finished 16x16 pictures instead. The first object
 * constructed is the one KvData returns until it is destroyed.
 */
#include "core/gui/kv_data.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

// Resources of a static library must be registered by hand; outside any namespace.
static void KvDataInitIconResources() { Q_INIT_RESOURCE(kv_icons); }

namespace kv_data_impl {
// Cleared only by the object that set it, so a second TKvData can come and go without disturbing
// the first.
TKvData* GInstance = nullptr;

// Index order is fixed: windows refer to pictures by index.
const char* const Actions16[] = {
    "add",     "edit",        "view",         "delete", "refresh", "copy",   "cut",   "paste", "search",
    "upload",  "export_text", "export_table", "goto",   "close",   "open",   "help",  "copy",  "cut",
    "paste",   "properties",  "save",         "share",  "play",    "stop",   "pause", "settings"};
// Must stay in the order of TkvStateImage: "check_on" stands at 3, which is kvsiChecked.
const char* const StateImages[] = {"folder", "document", "check_off", "check_on", "check_grey"};
// Index n is the calculation-file type code n; 12 and 13 are not in use.
const char* const FileTypes[] = {"folder",        "ft_integral", "ft_zone",        "ft_field",   "ft_room6",
                                 "ft_net",        "ft_net_ms",   "ft_industrial",  "ft_flow",    "ft_es_req",
                                 "ft_es_decl",    "ft_es_measures", "ft_unknown",  "ft_unknown", "ft_es_calc",
                                 "ft_fds",        "ft_object"};
// The place in the array is the message level, which lets LevelImageIndex return a valid level
// unchanged.
const char* const Levels[] = {"level_nodata", "level_info", "level_warning", "level_error", "level_fatal"};
// The first five repeat Levels so that one level number fits both lists; the question picture
// follows at 5 (kvliQuestion).
const char* const Large[] = {"level_nodata", "level_info", "level_warning", "level_error", "level_fatal", "question"};
const char* const Wide[] = {"wide_add_menu", "wide_export_menu"};
// Shares some resources with Actions16 but not their indexes: "copy" is 11 here and 5 there, so an
// index is valid for its own list only.
const char* const Draw[] = {"draw_select", "draw_line", "draw_polyline", "draw_rect", "draw_text",
                            "draw_multitext", "delete", "zoom_in", "zoom_out", "draw_move",
                            "draw_rotate", "copy", "cut", "paste", "properties", "undo", "redo",
                            "draw_ruler", "search"};

// The array length is deduced, so a new entry needs no count kept elsewhere. "add" becomes
// ":/kv/icons/add.svg".
template <size_t N>
QStringList Names(const char* const (&names)[N]) {
  QStringList result;
  result.reserve(static_cast<qsizetype>(N));
  for (const char* name : names) result.append(QStringLiteral(":/kv/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
  return result;
}

// Appends, so the list must be empty at the start for indexes to match the names. A missing
// resource still adds a transparent picture, which keeps the later indexes in place.
void Fill(TkvImageList& list, const QStringList& names) {
  for (const QString& name : names) list.Add(TKvData::RenderPicture(name, list.Size()));
}

// False both with no application object and with a plain QCoreApplication, as in a console
// program.
bool HasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace kv_data_impl

TKvData::TKvData(QObject* owner) : QObject(owner) {
  if (!kv_data_impl::GInstance) kv_data_impl::GInstance = this;
  if (kv_data_impl::HasGuiApplication()) FillLists();
}

TKvData::~TKvData() {
  if (kv_data_impl::GInstance == this) kv_data_impl::GInstance = nullptr;
}

QStringList TKvData::PictureNames(const QString& listName) {
  using namespace kv_data_impl;
  if (listName == QLatin1String("Images16x16") || listName == QLatin1String("Images16x16_Disabled"))
    return Names(Actions16);
  if (listName == QLatin1String("TreeViewStateImages")) return Names(StateImages);
  if (listName == QLatin1String("Images_16x32")) return Names(Wide);
  if (listName == QLatin1String("FileTypeImages")) return Names(FileTypes);
  if (listName == QLatin1String("WindowImages16x16")) return Names(Levels);
  if (listName == QLatin1String("Images32x32")) return Names(Large);
  if (listName == QLatin1String("Images16x16_Draw")) return Names(Draw);
  return {};
}

QPixmap TKvData::RenderPicture(const QString& name, QSize size) {
  // The static's initializer runs once, before the first renderer below looks up a resource.
  static const bool registered = (KvDataInitIconResources(), true);
  (void)registered;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialized pixels; without the fill they would show around the drawing,
  // or everywhere when the resource is missing.
  image.fill(Qt::transparent);
  QSvgRenderer renderer(name);
  if (renderer.isValid()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  return QPixmap::fromImage(image);
}

QPixmap TKvData::GreyedPicture(const QPixmap& picture) {
  // Alpha must not be premultiplied here: the loop sets the grey and halves the alpha
  // independently of each other.
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = line[x];
      // Lighter grey at half strength, as toolbars show unavailable actions.
      const int grey = 96 + qGray(c) * 5 / 8;
      // Black becomes 96 and white 96 + 159 = 255, so the grey never leaves the byte range; an
      // opaque pixel's alpha goes from 255 to 127.
      line[x] = qRgba(grey, grey, grey, qAlpha(c) / 2);
    }
  }
  return QPixmap::fromImage(image);
}

int TKvData::LevelImageIndex(int level) { return level >= 0 && level <= 4 ? level : -1; }

void TKvData::FillLists() {
  using namespace kv_data_impl;
  Fill(Images16x16, PictureNames(Images16x16.Name()));
  // Must follow the fill above, since it greys the pictures already in Images16x16; an action thus
  // has the same index in both lists.
  for (int i = 0; i < Images16x16.Count(); ++i) Images16x16_Disabled.Add(GreyedPicture(Images16x16.Pixmap(i)));
  Fill(TreeViewStateImages, PictureNames(TreeViewStateImages.Name()));
  Fill(Images_16x32, PictureNames(Images_16x32.Name()));
  Fill(FileTypeImages, PictureNames(FileTypeImages.Name()));
  Fill(WindowImages16x16, PictureNames(WindowImages16x16.Name()));
  Fill(Images32x32, PictureNames(Images32x32.Name()));
  Fill(Images16x16_Draw, PictureNames(Images16x16_Draw.Name()));
}

TKvData* KvData() { return kv_data_impl::GInstance; }
