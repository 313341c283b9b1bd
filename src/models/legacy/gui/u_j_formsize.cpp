#include "models/legacy/gui/u_j_formsize.h"

#include "core/kv_application.h"
#include "ui/kv_formsizefile.h"

#include <QDir>

// The toolkit's placement files are the program's own: one reader and writer serves both.
void load_form_size(QWidget* form) {
  // the older units make the folder on showing a form too, before anything is saved
  QDir().mkpath(KvApplication()->DataFolder());
  LoadFormSizeFile(form);
}

void save_form_size(QWidget* form) {
  // A placement that cannot be written is lost quietly rather than raised: forms save
  // it from their close event, where an exception would end the program.
  SaveFormSizeFile(form);
}
