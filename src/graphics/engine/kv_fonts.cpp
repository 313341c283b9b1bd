/*
 * Fonts that share descriptions by reference count, and the manager that caches realised font data
 * for them. A new font starts on the manager's uncounted default data. Changing the name, style or
 * whole description first goes through MakeUnique, which swaps shared or realised data for a
 * private plain description; the next FontData call trades that for cached data from GetFontData.
 * Colour and height stay in the font itself and leave the description alone. InstallAppFontManager
 * has to run before a font that relies on the application's manager is constructed.
 */
#include "graphics/engine/kv_fonts.h"

#include "graphics/engine/kv_fontdata.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

const char* const KErrNoAppFontManager = "Для приложения не установлен менеджер шрифтов";
const char* const KErrAppFontManagerInstalled = "Для приложения уже установлен менеджер шрифтов.";
const char* const KErrFontWithoutManager = "Объект шрифта (class: %s) не привязан к менеджеру шрифтов";
const char* const KErrNoFontData = "Для шрифта (class: %s) не удалось создать данные.";

// Read without the lock; GAppFontManagerLock only makes the check and the store of an installation
// one step.
std::atomic<TkvFontManager*> GAppFontManager{nullptr};
std::mutex GAppFontManagerLock;

float GScreenPixelsPerInchY = 0;  // 0 until read

QString FontClassError(const char* text, const QString& className) {
  return Format(QString::fromUtf8(text), {className});
}

}  // namespace

// --- TkvLogFont

TkvLogFont* TkvLogFont::AddRef() {
  if (RefCount >= 0 && RefCount < std::numeric_limits<qint32>::max()) ++RefCount;
  return this;
}

// FIsFontData stays as it was too, so a plain description filled from font data is still plain and
// may be edited.
void TkvLogFont::Assign(const TkvLogFont& source) {
  CharSet = source.CharSet;
  FaceName = source.FaceName;
  Style = source.Style;
  PitchAndFamily = source.PitchAndFamily;
  Quality = source.Quality;
  OutPrecision = source.OutPrecision;
  Angle = source.Angle;
}

bool TkvLogFont::Equals(const TkvLogFont& other) const {
  return CharSet == other.CharSet && Style == other.Style && PitchAndFamily == other.PitchAndFamily &&
         Quality == other.Quality && OutPrecision == other.OutPrecision && Angle == other.Angle &&
         FaceName.compare(other.FaceName, Qt::CaseInsensitive) == 0;
}

void TkvLogFont::Release() {
  // A count of 0 or below is left alone, so an object that was never counted is not freed here.
  if (RefCount <= 0) return;
  if (--RefCount == 0) delete this;
}

// --- TkvFont

TkvFont::TkvFont(void* owner) : FOwner(owner) { Init(FontManager()); }

TkvFont::TkvFont(void* owner, TkvFontManager* manager) : FOwner(owner) { Init(manager); }

// The pointer is stored without AddRef: the manager's default data carries a count of -1 and takes
// no part in counting.
void TkvFont::Init(TkvFontManager* manager) {
  FLogFont = manager->GetDefaultFontData(this);
  // a font always has a description
  if (!FLogFont) throw Exception(FontClassError(KErrNoFontData, ClassNameOf(this)));
}

TkvFont::~TkvFont() { MakeUnique(false); }

TkvFontManager* TkvFont::RequireManager(TkvFontManager* manager, const QString& className) {
  if (!manager) throw Exception(FontClassError(KErrFontWithoutManager, className));
  return manager;
}

void TkvFont::DoChanged() { Changed(); }

TkvFontData* TkvFont::CreateFontData(const TkvLogFont* description) {
  return FontManager()->GetFontData(this, description);
}

TkvFontManager* TkvFont::GetFontManager() { return AppFontManager(); }

TkvFontManager* TkvFont::FontManager() { return RequireManager(GetFontManager(), ClassNameOf(this)); }

void TkvFont::Assign(TkvFont* source) {
  if (!source || source == this) return;
  if (FLogFont != source->FLogFont) {
    TkvFontManager* own = FontManager();
    TkvFontManager* theirs = source->FontManager();
    // Both fonts then end on one realised object, and the source need not look its own up later.
    if (own == theirs && FLogFont->IsFontData() && FLogFont->Equals(*source->FLogFont)) {
      // the source moves onto the font data this font already realised
      source->FLogFont->Release();
      source->FLogFont = FLogFont->AddRef();
    } else if (own == theirs || !source->FLogFont->IsFontData()) {
      TkvLogFont* shared = source->FLogFont->AddRef();
      FLogFont->Release();
      FLogFont = shared;
    } else {
      // font data of another manager is never shared across managers
      MakeUnique(true);
      FLogFont->Assign(*source->FLogFont);
    }
    DoChanged();
  }
  const bool changed = FColor != source->FColor || FHeight != source->FHeight;
  FColor = source->FColor;
  FHeight = source->FHeight;
  // DoChanged also ends in Changed unless overridden, so a source differing in both description
  // and colour or height notifies twice.
  if (changed) Changed();
}

void TkvFont::SetLogFont(const TkvLogFont* description) {
  if (description == FLogFont) return;
  // Null stands for the default data here, and its fields are copied, so the font ends up with a
  // private description rather than the default object.
  const TkvLogFont* from = description ? description : FontManager()->GetDefaultFontData(this);
  MakeUnique(true);
  if (from) FLogFont->Assign(*from);
  DoChanged();
}

QString TkvFont::GetName() const { return FLogFont ? FLogFont->FaceName : QString(); }

void TkvFont::SetName(const QString& name) {
  // This comparison minds letter case while Equals does not: going from "Tahoma" to "tahoma"
  // notifies, yet both match the same cached data.
  if (name.isEmpty() || name == GetName()) return;
  // Must precede the write: the current description may be cached font data or shared, and editing
  // it in place would alter other fonts and the cache's search key.
  MakeUnique(true);
  FLogFont->FaceName = name;
  DoChanged();
}

TkvFontStyles TkvFont::GetStyle() const { return FLogFont ? FLogFont->Style : 0; }

void TkvFont::SetStyle(TkvFontStyles style) {
  if (style == GetStyle()) return;
  MakeUnique(true);
  FLogFont->Style = style;
  DoChanged();
}

void TkvFont::SetColor(qint32 color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

void TkvFont::SetHeight(float height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

void TkvFont::MakeUnique(bool keep) {
  if (!keep) {
    if (FLogFont) FLogFont->Release();
    FLogFont = nullptr;
    return;
  }
  // Only a plain description with a single holder may be edited in place; realised data is copied
  // even at a count of 1.
  if (FLogFont && !FLogFont->IsFontData() && FLogFont->RefCount == 1) return;
  auto* own = new TkvLogFont();
  if (FLogFont) {
    own->Assign(*FLogFont);
    FLogFont->Release();
  }
  // A fresh description has count 0; AddRef makes it 1, so this font's Release frees it.
  FLogFont = own->AddRef();
}

TkvFontData* TkvFont::FontData() {
  if (FLogFont && FLogFont->IsFontData()) return static_cast<TkvFontData*>(FLogFont);
  // Done before the old description is released, since it is read as the key. If this fails, the
  // font keeps what it had.
  TkvFontData* data = CreateFontData(FLogFont);
  if (!data) throw Exception(FontClassError(KErrNoFontData, ClassNameOf(this)));
  if (FLogFont) FLogFont->Release();
  // No AddRef: GetFontData has already counted this use for the caller.
  FLogFont = data;
  return data;
}

// The measured width is multiplied by the height, so one font data serves every size and SetHeight
// needs no new one.
float TkvFont::TextWidth(const QString& text) { return FontData()->MeasureWidth(text, true) * FHeight; }

// 72 points make an inch: a height of 16 at 96 pixels per inch gives 12 points.
float TkvFont::HeightInPoints() const { return FHeight * 72.0f / ScreenPixelsPerInchY(); }

// --- TkvSceneOwnedFont

TkvSceneOwnedFont::TkvSceneOwnedFont(void* scene, TManagerOf managerOf)
    : TkvFont(scene, RequireManager(managerOf ? managerOf() : nullptr, QStringLiteral("TkvSceneOwnedFont"))),
      FManagerOf(std::move(managerOf)) {}

// Asked anew on every call, so the font follows whatever manager the callback currently gives;
// null makes FontManager raise.
TkvFontManager* TkvSceneOwnedFont::GetFontManager() { return FManagerOf ? FManagerOf() : nullptr; }

// --- TkvFontManager

TkvFontManager::TkvFontManager() : FDefaultFace(QStringLiteral("Tahoma")) {}

TkvFontManager::~TkvFontManager() {
  {
    std::lock_guard<std::mutex> guard(FCacheLock);
    for (TkvFontData* data : FCache) {
      data->DetachManager();
      // the cache's own count goes; a font still holding the data frees it later
      if (data->RefCount > 0)
        data->Release();
      else
        delete data;
    }
    FCache.clear();
  }
  delete FDefaultData;
}

TkvFontData* TkvFontManager::CreateFontData(TkvFont* /*font*/) { return new TkvFontData(this); }

TkvFontData* TkvFontManager::GetFontData(TkvFont* font, const TkvLogFont* description) {
  if (!description && font) description = font->GetLogFont();
  if (!description) return nullptr;
  // The mutex is not recursive: a CreateFontData override runs with it held and must not call
  // AddRefData, ReleaseData or CachedData.
  std::lock_guard<std::mutex> guard(FCacheLock);
  TkvFontData* found = nullptr;
  for (TkvFontData* data : FCache) {
    if (data->Equals(*description)) {
      found = data;
      break;
    }
  }
  if (!found) {
    found = CreateFontData(font);
    if (!found) return nullptr;
    found->Assign(*description);
    // This 1 is the cache's own count; Touch adds the caller's, so new data leaves here with 2.
    found->RefCount = 1;
    FCache.push_back(found);
  }
  Touch(found);
  return found;
}

TkvFontData* TkvFontManager::GetDefaultFontData(TkvFont* font) {
  if (!FDefaultData) {
    FDefaultData = CreateFontData(font);
    if (FDefaultData) {
      // Negative from the start, so Touch and ReleaseData pass it by.
      FDefaultData->RefCount = -1;
      FDefaultData->FaceName = FDefaultFace;
    }
  }
  return FDefaultData;
}

void TkvFontManager::Touch(TkvFontData* data) {
  // the default data is never counted
  if (data->RefCount < 0) return;
  if (data->RefCount < std::numeric_limits<qint32>::max()) ++data->RefCount;
  auto it = std::find(FCache.begin(), FCache.end(), data);
  if (it == FCache.end()) return;
  auto to = it;
  while (to != FCache.begin() && (*(to - 1))->RefCount < data->RefCount) --to;
  // Moves the entry ahead of those with lower counts, keeping the rest in order. With counts 5, 3,
  // 3, touching the last makes it 4 and gives 5, 4, 3.
  std::rotate(to, it, it + 1);
}

void TkvFontManager::AddRefData(TkvFontData* data) {
  if (!data) return;
  std::lock_guard<std::mutex> guard(FCacheLock);
  Touch(data);
}

void TkvFontManager::ReleaseData(TkvFontData* data) {
  if (!data) return;
  std::lock_guard<std::mutex> guard(FCacheLock);
  // Only lowers the count: the entry keeps its place in the cache and is not freed, even at 0.
  if (data->RefCount > 0) --data->RefCount;
}

std::vector<TkvFontData*> TkvFontManager::CachedData() const {
  std::lock_guard<std::mutex> guard(FCacheLock);
  // A snapshot of the list; the pointers in it are not counted for the caller.
  return FCache;
}

void TkvFontManager::ListFontFamilies(QStringList* target, bool refresh) {
  // An empty result is not taken as final: the next call enumerates again.
  if (!FFamilies || FFamilies->isEmpty() || refresh) {
    if (!FFamilies)
      FFamilies = std::make_unique<QStringList>();
    else
      FFamilies->clear();
    EnumerateFamilies(*FFamilies);
    FFamilies->sort(Qt::CaseInsensitive);
  }
  if (target && !FFamilies->isEmpty()) target->append(*FFamilies);
}

void TkvFontManager::EnumerateFamilies(QStringList& families) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* format = nullptr;
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
      // TrueType outlines, and OpenType with CFF outlines
      const QByteArray kind(reinterpret_cast<const char*>(format));
      if (kind != "TrueType" && kind != "CFF") continue;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
      // The strings belong to the font set, so the name is copied before FcFontSetDestroy.
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
      // Several faces of one family, such as regular and bold, come as separate entries; the name
      // is added once, whatever its case.
      if (!families.contains(name, Qt::CaseInsensitive)) families.append(name);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
}

// --- application-wide state

TkvFontManager* AppFontManager() {
  TkvFontManager* manager = GAppFontManager.load();
  if (!manager) throw Exception(QString::fromUtf8(KErrNoAppFontManager));
  return manager;
}

void InstallAppFontManager(TkvFontManager* manager) {
  std::lock_guard<std::mutex> guard(GAppFontManagerLock);
  // A second installation raises and leaves the first manager in place.
  if (GAppFontManager.load()) throw Exception(QString::fromUtf8(KErrAppFontManagerInstalled));
  GAppFontManager.store(manager);
}

float ScreenPixelsPerInchY() {
  if (GScreenPixelsPerInchY <= 0) {
    // The fallback is stored as well: a first call made before the GUI application exists keeps 96
    // for later calls.
    GScreenPixelsPerInchY = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) GScreenPixelsPerInchY = float(screen->logicalDotsPerInchY());
    }
  }
  return GScreenPixelsPerInchY;
}

// Zero or a negative value makes the next ScreenPixelsPerInchY call read the screen again.
void SetScreenPixelsPerInchY(float value) { GScreenPixelsPerInchY = value; }
