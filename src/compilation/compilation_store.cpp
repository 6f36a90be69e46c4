/*
 * Holds the one shared store, constructed on the first call to Shared.
 */
#include "compilation/compilation_store.h"

namespace corvane {

TCompilationStore& TCompilationStore::Shared() {
  static TCompilationStore store;
  return store;
}

}  // namespace corvane
