#pragma once
// Fonts of the engine. A font's description is shared between fonts and copied only when
// one of them changes it; when the font is first measured or drawn the description is
// replaced by font data that the one application font manager realises once per distinct
// description and keeps, ordered by use, until the manager goes.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TkvFont;
class TkvFontData;
class TkvFontManager;

// Style bits of a font, one each in the order of the set.
enum TkvFontStyle : quint8 { fsBold = 0x01, fsItalic = 0x02, fsUnderline = 0x04, fsStrikeOut = 0x08 };
using TkvFontStyles = quint8;

// The platform's default character set.
constexpr quint8 KV_DEFAULT_CHARSET = 1;

// --- TkvLogFont

// The logical description of a font, reference counted by the fonts sharing it. A negative
// count marks a description nobody counts (the default font data): it is never changed.
class TkvLogFont {
public:
  TkvLogFont() : TkvLogFont(false) {}
  TkvLogFont(const TkvLogFont&) = delete;
  TkvLogFont& operator=(const TkvLogFont&) = delete;
  virtual ~TkvLogFont() = default;

  // Adds one when the count is 0 or more; returns this.
  virtual TkvLogFont* AddRef();
  // Copies every description field (not the count).
  virtual void Assign(const TkvLogFont& source);
  // Same description; the face name compares regardless of case.
  virtual bool Equals(const TkvLogFont& other) const;
  // Takes one off a count above 0 and frees the object when it reaches 0.
  virtual void Release();

  bool IsFontData() const { return FIsFontData; }

  quint8 CharSet = KV_DEFAULT_CHARSET;
  QString FaceName;
  qint32 Angle = 0;  // escapement and orientation, tenths of a degree
  quint8 PitchAndFamily = 0;
  quint8 OutPrecision = 0;
  quint8 Quality = 0;
  qint32 RefCount = 0;
  TkvFontStyles Style = 0;

protected:
  explicit TkvLogFont(bool isFontData) : FIsFontData(isFontData) {}

private:
  const bool FIsFontData;
};

// --- TkvFont

class TkvFont {
public:
  // owner: whatever the font belongs to; only kept. Needs a font manager.
  explicit TkvFont(void* owner = nullptr);
  TkvFont(const TkvFont&) = delete;
  TkvFont& operator=(const TkvFont&) = delete;
  virtual ~TkvFont();

  // After Color or Height changed.
  virtual void Changed() {}
  // After the description changed.
  virtual void DoChanged();
  virtual TkvFontData* CreateFontData(const TkvLogFont* description);
  // The application font manager.
  virtual TkvFontManager* GetFontManager();
  // Shares the source's description where possible and copies colour and height.
  virtual void Assign(TkvFont* source);

  // GetFontManager; none raises.
  TkvFontManager* FontManager();

  void* GetOwner() const { return FOwner; }
  TkvLogFont* GetLogFont() const { return FLogFont; }
  // A copy of the description (the default font data's for null); null never clears it.
  void SetLogFont(const TkvLogFont* description);
  QString GetName() const;
  void SetName(const QString& name);
  TkvFontStyles GetStyle() const;
  void SetStyle(TkvFontStyles style);
  qint32 GetColor() const { return FColor; }
  void SetColor(qint32 color);
  // Height in drawing units; text sizes scale with it.
  float GetHeight() const { return FHeight; }
  void SetHeight(float height);

  // keep true: makes the description private to this font (copied when it is font data
  // or shared). keep false: lets go of it (the destructor's part).
  void MakeUnique(bool keep);
  // The realised font data, made on first use.
  TkvFontData* FontData();
  // Width of the text in drawing units.
  float TextWidth(const QString& text);
  float HeightInPoints() const;

protected:
  // For fonts bound to a manager other than the application's: a constructor cannot reach
  // an override of GetFontManager, so the subclass hands its manager over.
  TkvFont(void* owner, TkvFontManager* manager);

  // The manager; none raises with className.
  static TkvFontManager* RequireManager(TkvFontManager* manager, const QString& className);

private:
  void Init(TkvFontManager* manager);

  void* FOwner;
  TkvLogFont* FLogFont = nullptr;
  float FHeight = 1.0f;
  qint32 FColor = 0;
};

// --- TkvSceneOwnedFont

// The current font of a scene: its manager is whatever the scene's GetFontManager gives.
class TkvSceneOwnedFont : public TkvFont {
public:
  using TManagerOf = std::function<TkvFontManager*()>;
  // scene: the owner; managerOf: the scene's GetFontManager.
  TkvSceneOwnedFont(void* scene, TManagerOf managerOf);

  TkvFontManager* GetFontManager() override;

private:
  TManagerOf FManagerOf;
};

// --- TkvFontManager

class TkvFontManager {
public:
  TkvFontManager();
  TkvFontManager(const TkvFontManager&) = delete;
  TkvFontManager& operator=(const TkvFontManager&) = delete;
  // Detaches the cached font data: what a font still holds lives on as a plain description.
  virtual ~TkvFontManager();

  // A new font data bound to this manager.
  virtual TkvFontData* CreateFontData(TkvFont* font);
  // Tells the manager's kind by identity; none here.
  virtual const char* GetTypeTag() const { return nullptr; }
  // The cached font data of the description (the font's own when null), counted once for
  // the caller; null when there is neither.
  virtual TkvFontData* GetFontData(TkvFont* font, const TkvLogFont* description);
  // The font data of the default face: not cached, never counted.
  virtual TkvFontData* GetDefaultFontData(TkvFont* font);

  // Counting of cached font data, under the cache lock.
  void AddRefData(TkvFontData* data);
  void ReleaseData(TkvFontData* data);

  // Appends the installed scalable families, sorted, to target (may be null). They are
  // enumerated once unless refresh is asked.
  void ListFontFamilies(QStringList* target, bool refresh = false);

  const QString& GetDefaultFace() const { return FDefaultFace; }
  // The cached font data, most used first.
  std::vector<TkvFontData*> CachedData() const;

protected:
  // The platform's enumeration of scalable (TrueType and OpenType) families.
  virtual void EnumerateFamilies(QStringList& families);

private:
  // Counts one use and moves the data towards the front; the lock is held.
  void Touch(TkvFontData* data);

  mutable std::mutex FCacheLock;
  std::vector<TkvFontData*> FCache;
  TkvFontData* FDefaultData = nullptr;
  QString FDefaultFace;
  std::unique_ptr<QStringList> FFamilies;
};

// The installed application font manager; none raises.
TkvFontManager* AppFontManager();
// Installs the one application font manager (not owned; it lives until the program ends).
void InstallAppFontManager(TkvFontManager* manager);

// The screen's vertical pixels per inch: the primary screen's logical resolution when a
// GUI application has one, else 96. Read on first use.
float ScreenPixelsPerInchY();
void SetScreenPixelsPerInchY(float value);
