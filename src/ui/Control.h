#pragma once

#include <string>

#include "ui/Signal.h"

namespace korvane::ui {

enum class ControlKind {
    Label,
    Button,
    Edit,
    UpDown,
    TrackBar,
    CheckBox,
    RadioButton,
    ProgressBar,
    TabControl,
    Memo,
    Panel,
    GroupBox,
    StringGrid,
};

// What every control of the form has: a name the view binds by, and the enabled and visible switches.
class Control {
  public:
    Control(ControlKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    ControlKind Kind() const { return kind_; }
    const std::string& Name() const { return name_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) {
        if (enabled_ == on) return;
        enabled_ = on;
        Changed.Emit();
    }

    bool Visible() const { return visible_; }
    void SetVisible(bool on) {
        if (visible_ == on) return;
        visible_ = on;
        Changed.Emit();
    }

    // Raised after any property of the control changed; a view re-reads what it shows.
    Signal<> Changed;

  private:
    ControlKind kind_;
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
};

// A control with a caption the program may change (labels, buttons, boxes, group frames).
class CaptionedControl : public Control {
  public:
    CaptionedControl(ControlKind kind, std::string name, std::string caption)
        : Control(kind, std::move(name)), caption_(std::move(caption)) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text) {
        if (caption_ == text) return;
        caption_ = text;
        Changed.Emit();
    }

  private:
    std::string caption_;
};

}  // namespace korvane::ui
