#pragma once
// The fonts of one document, in creation order. The fonts themselves are objects of the
// document (owned there); the list finds them by description or makes them.

#include <vector>

class TkvFontManager;
class TkvLogFont;
class TPDFFont;
class TPDFObjects;

class TPDFFontList {
public:
  TPDFFontList() = default;
  TPDFFontList(const TPDFFontList&) = delete;
  TPDFFontList& operator=(const TPDFFontList&) = delete;
  virtual ~TPDFFontList() = default;

  TPDFObjects* GetObjects() const { return FObjects; }
  void SetObjects(TPDFObjects* objects) { FObjects = objects; }
  // The manager set, or the application font manager (none raises).
  TkvFontManager* GetFontManager() const;
  void SetFontManager(TkvFontManager* manager) { FFontManager = manager; }

  // Empties the list; the fonts stay in the objects.
  void Clear() { FFonts.clear(); }
  int Count() const { return static_cast<int>(FFonts.size()); }
  TPDFFont* Items(int index) const;
  void Add(TPDFFont* font) { FFonts.push_back(font); }

  // The listed font of an equal description, or a new one named /F1, /F2 ... in the
  // objects; none when the manager realises no font data. Raises "Список шрифтов не
  // связан с объектами PDF документа" when a font must be made without objects.
  TPDFFont* FindOrCreate(const TkvLogFont* logFont);

private:
  TPDFObjects* FObjects = nullptr;
  TkvFontManager* FFontManager = nullptr;
  std::vector<TPDFFont*> FFonts;
};
