// A private Xvfb for tests that need real X windows: started on a free display
// number and stopped again, never one that happens to be running.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

class XvfbServer {
  public:
    // Null, with the reason in `error`, when no server could be started.
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH.
    static std::unique_ptr<XvfbServer> Start(std::string& error,
                                             const std::string& screen = "320x240x24");

    XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    // The display name for $DISPLAY, e.g. ":3".
    const std::string& display() const { return display_; }

  private:
    pid_t pid_;
    std::string display_;
};

// A display name that no server answers on.
std::string UnusedDisplay();
