// For tests alone: a code page's tables, or the system's lack of a converter
// for it, are kept for the whole run (CodePageFor), so a test that stands in
// for the system's converter starts and ends with nothing kept.
#pragma once

namespace codepage {

// Forgets every code page's tables and every missing converter: the next use
// of each asks the system again. No reference that CodePageFor gave may be
// held across it.
void ForgetCodePagesForTests();

}  // namespace codepage
