#include "client/client_detection.h"

bool IsClientRunning() {
    return FindClientWindow() != ClientWindowHandle{};
}
