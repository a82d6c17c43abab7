// Built into a copy of the move helper for the power-cut tests: the helper
// records what it does from its start, into the log that the test names.
#include "file_operations_recorder.h"

namespace {

[[maybe_unused]] const bool recording = [] {
    file_operations::StartRecordingFromEnvironment();
    return true;
}();

}  // namespace
