#pragma once

#include "compilation/compilation.h"
#include "compilation/layout_tables.h"

namespace corvane {

// The process-wide compilation and its layout: one compilation and one burn per process. The
// burner builds and lays it out on its caller's thread; the burn threads read the tables.
struct TCompilationStore {
  TCompilation Compilation;
  TLayoutTables Layout;

  // Frees the compilation and empties both tables.
  void Clear() {
    Compilation.Clear();
    Layout.Reset();
  }

  static TCompilationStore& Shared();
};

}  // namespace corvane
