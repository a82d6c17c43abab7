/*
 * Reduces the found window to whether there is one.
 */
#include "client/client_detection.h"

bool IsClientRunning() {
    return static_cast<bool>(FindClientWindow());
}
