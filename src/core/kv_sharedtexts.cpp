/*
 * Maps an error level to its shared caption; levels 3 and 4 read alike.
 */
#include "core/kv_sharedtexts.h"

QString KvErrorLevelText(int level) {
  switch (level) {
    case 0: return kvsErrLevelNoData;
    case 1: return kvsErrLevelMessage;
    case 2: return kvsErrLevelWarning;
    case 3:
    case 4: return kvsErrLevelError;
    default: return QString();
  }
}
