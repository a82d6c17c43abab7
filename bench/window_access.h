// The real window's side of its commands, for the benchmarks that fill and
// read it the way the Load and Save commands do.
#pragma once

#include "ui/commands.h"
#include "ui/qt/sysEditor.h"

namespace bench {

// TSysCfgForm implements EditorView privately, for its own commands. A cast
// to a private base is the one conversion that the language allows past the
// access check (only the C-style cast does it), and it gives the benchmarks
// the very calls the commands make, without a change to the window.
inline EditorView& WindowView(TSysCfgForm& form) {
    return (EditorView&)form;
}

}  // namespace bench
