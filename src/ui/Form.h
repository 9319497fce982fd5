#pragma once

#include <string>

#include "ui/Signal.h"

namespace korvane::ui {

// The window itself: caption, position on the screen and client size.
class Form {
  public:
    Form(int clientWidth, int clientHeight) : clientWidth_(clientWidth), clientHeight_(clientHeight) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { Set(caption_, c); }
    int Left() const { return left_; }
    int Top() const { return top_; }
    void SetLeft(int v) { Set(left_, v); }
    void SetTop(int v) { Set(top_, v); }
    // Whether the position was set by the program (the settings file) rather than left to the desktop.
    bool PositionSet() const { return positionSet_; }
    void SetPositionSet(bool v) { positionSet_ = v; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    Signal<> Changed;

  private:
    template <class T>
    void Set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Changed.Emit();
    }

    std::string caption_;
    int left_ = 167;
    int top_ = 97;
    bool positionSet_ = false;
    int clientWidth_;
    int clientHeight_;
};

// The application object: its title is the taskbar text and the title of every message box.
class Application {
  public:
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& t) {
        if (t == title_) return;
        title_ = t;
        Changed.Emit();
    }
    Signal<> Changed;

  private:
    std::string title_;
};

}  // namespace korvane::ui
