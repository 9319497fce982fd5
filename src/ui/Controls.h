#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace korvane::ui {

using Handler = std::function<void()>;

class Label : public CaptionedControl {
  public:
    Label(std::string name, std::string caption)
        : CaptionedControl(ControlKind::Label, std::move(name), std::move(caption)) {}

    // The text shown on hovering the label; empty for none.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& text) {
        if (hint_ == text) return;
        hint_ = text;
        Changed.Emit();
    }

  private:
    std::string hint_;
};

class GroupBox : public CaptionedControl {
  public:
    GroupBox(std::string name, std::string caption)
        : CaptionedControl(ControlKind::GroupBox, std::move(name), std::move(caption)) {}
};

class Panel : public Control {
  public:
    explicit Panel(std::string name) : Control(ControlKind::Panel, std::move(name)) {}
};

class Button : public CaptionedControl {
  public:
    Button(std::string name, std::string caption)
        : CaptionedControl(ControlKind::Button, std::move(name), std::move(caption)) {}

    // A press, by the user or by the program: runs the handler.
    void Click() {
        if (OnClick) OnClick();
    }

    Handler OnClick;
};

class Edit : public Control {
  public:
    Edit(std::string name, std::string text)
        : Control(ControlKind::Edit, std::move(name)), text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    // Every real change of the text, typed or written by the program, raises OnChange.
    void SetText(const std::string& text) {
        if (text_ == text) return;
        text_ = text;
        Changed.Emit();
        if (OnChange) OnChange();
    }

    // Passes a typed character through OnKeyPress; the result is the character the box takes,
    // or 0 when the handler dropped it.
    char FilterKey(char key) {
        if (OnKeyPress) OnKeyPress(key);
        return key;
    }

    // A typed character as the box applies it at the end of the text (backspace removes the last one).
    void TypeKey(char key) {
        key = FilterKey(key);
        if (key == 0 || !Enabled()) return;
        if (key == '\b') {
            if (!text_.empty()) SetText(text_.substr(0, text_.size() - 1));
        } else {
            SetText(text_ + key);
        }
    }

    Handler OnChange;
    std::function<void(char&)> OnKeyPress;

  private:
    std::string text_;
};

class UpDown : public Control {
  public:
    UpDown(std::string name, Edit& associate, int min, int max, int increment, int position)
        : Control(ControlKind::UpDown, std::move(name)),
          associate_(associate),
          min_(min),
          max_(max),
          increment_(increment),
          position_(position) {}

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Increment() const { return increment_; }
    Edit& Associate() const { return associate_; }

    // The number shown in the partner box when it is a whole number within range, else the last position.
    int Position() const;
    // Clamps to the range and writes the partner box as plain digits.
    void SetPosition(int position);
    // The arrows (or the partner's up and down keys); nothing while the partner is disabled.
    void StepUp() { Step(+1); }
    void StepDown() { Step(-1); }

  private:
    void Step(int direction);

    Edit& associate_;
    int min_;
    int max_;
    int increment_;
    int position_;
};

class TrackBar : public Control {
  public:
    TrackBar(std::string name, int min, int max, int position)
        : Control(ControlKind::TrackBar, std::move(name)), min_(min), max_(max), position_(position) {}

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetPosition(int position) {
        position = std::clamp(position, min_, max_);
        if (position == position_) return;
        position_ = position;
        Changed.Emit();
        if (OnChange) OnChange();
    }

    Handler OnChange;

  private:
    int min_;
    int max_;
    int position_;
};

class CheckBox : public CaptionedControl {
  public:
    CheckBox(std::string name, std::string caption)
        : CaptionedControl(ControlKind::CheckBox, std::move(name), std::move(caption)) {}

    bool Checked() const { return checked_; }
    // A change of the mark, by the user or the program, raises OnClick.
    void SetChecked(bool on) {
        if (checked_ == on) return;
        checked_ = on;
        Changed.Emit();
        if (OnClick) OnClick();
    }
    void UserClick() {
        if (Enabled()) SetChecked(!checked_);
    }

    Handler OnClick;

  private:
    bool checked_ = false;
};

// Used as a lamp: the program sets it, no handler reads it.
class RadioButton : public CaptionedControl {
  public:
    RadioButton(std::string name, std::string caption)
        : CaptionedControl(ControlKind::RadioButton, std::move(name), std::move(caption)) {}

    bool Checked() const { return checked_; }
    void SetChecked(bool on) {
        if (checked_ == on) return;
        checked_ = on;
        Changed.Emit();
    }

  private:
    bool checked_ = false;
};

class ProgressBar : public Control {
  public:
    explicit ProgressBar(std::string name) : Control(ControlKind::ProgressBar, std::move(name)) {}

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Step() const { return step_; }
    int Position() const { return position_; }
    void SetMax(int max) { Set(min_, max, step_, position_); }
    void SetStep(int step) { Set(min_, max_, step, position_); }
    void SetPosition(int position) { Set(min_, max_, step_, position); }
    // Steps forward; past the maximum it starts over from the beginning.
    void StepIt();

  private:
    void Set(int min, int max, int step, int position);

    int min_ = 0;
    int max_ = 100;
    int step_ = 10;
    int position_ = 0;
};

class TabControl : public Control {
  public:
    TabControl(std::string name, std::vector<std::string> tabs)
        : Control(ControlKind::TabControl, std::move(name)), tabs_(std::move(tabs)) {}

    const std::vector<std::string>& Tabs() const { return tabs_; }
    int TabIndex() const { return index_; }
    // The user selects a tab: OnChange runs after the selection changed.
    void SelectTab(int index) {
        if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == index_) return;
        index_ = index;
        Changed.Emit();
        if (OnChange) OnChange();
    }

    Handler OnChange;

  private:
    std::vector<std::string> tabs_;
    int index_ = 0;
};

class Memo : public Control {
  public:
    explicit Memo(std::string name) : Control(ControlKind::Memo, std::move(name)) {}

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text) {
        if (text_ == text) return;
        text_ = text;
        Changed.Emit();
    }
    void Clear() { SetText(""); }

  private:
    std::string text_;
};

}  // namespace korvane::ui
