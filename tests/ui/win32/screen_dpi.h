// The screen's dots per inch as Wine gives them to the programs that a test
// starts.
#pragma once

#include <windows.h>

#include <optional>

// Whether this test program runs under Wine rather than Windows.
bool RunsUnderWine();

// The dots per inch that Wine gives every program it starts from now on, as
// winecfg sets them, until the end of the scope, which puts back what was
// there. Wine 8 reads them from the user's LogPixels when it starts a
// program; Windows would read the value at the next logon only, which is why
// the cases that set it run under Wine alone.
class ScreenDpi {
  public:
    explicit ScreenDpi(DWORD dpi);
    ~ScreenDpi();
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

    bool set() const { return set_; }

  private:
    HKEY key_ = nullptr;
    std::optional<DWORD> old_;
    bool set_ = false;
};
