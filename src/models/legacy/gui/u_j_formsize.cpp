#include "models/legacy/gui/u_j_formsize.h"

#include "ui/kv_formsizefile.h"

// The toolkit's placement files are the program's own: one reader and writer serves both.
void load_form_size(QWidget* form) {
  LoadFormSizeFile(form);
}

void save_form_size(QWidget* form) {
  SaveFormSizeFile(form);
}
