/*
 * Ties an up-down to the text of its partner box and keeps a progress bar within its range. Steps
 * start from a valid typed number, else from the stored position; the clamped result is written
 * back as text.
 */
#include "ui/Controls.h"

#include <charconv>

namespace korvane::ui {

namespace {

// A whole number as the up-down reads it from its partner: optional minus, digits, nothing else.
bool ParseWhole(const std::string& text, int& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // Overflow sets ec, and "12a" stops ptr before last.
    return ec == std::errc() && ptr == last;
}

}  // namespace

int UpDown::Position() const {
    int shown = 0;
    if (ParseWhole(associate_.Text(), shown) && shown >= min_ && shown <= max_) return shown;
    return position_;
}

void UpDown::SetPosition(int position) {
    const int clamped = std::clamp(position, min_, max_);
    const bool changed = clamped != position_;
    position_ = clamped;
    if (changed) Changed.Emit();
    // Written even when position_ is unchanged, so leftover text such as "abc" is replaced.
    associate_.SetText(std::to_string(position_));
}

void UpDown::Step(int direction) {
    if (!Enabled() || !associate_.Enabled()) return;
    SetPosition(Position() + direction * increment_);
}

void ProgressBar::StepIt() {
    int next = position_ + step_;
    const int range = max_ - min_;
    // With range 0 to 100 and step 10, 95 gives 105 and wraps to 5; an empty range would divide by
    // zero.
    if (next > max_) next = range > 0 ? min_ + (next - max_) % range : min_;
    SetPosition(next);
}

void ProgressBar::Set(int min, int max, int step, int position) {
    // std::clamp needs min <= max.
    if (max < min) max = min;
    position = std::clamp(position, min, max);
    if (min == min_ && max == max_ && step == step_ && position == position_) return;
    min_ = min;
    max_ = max;
    step_ = step;
    position_ = position;
    Changed.Emit();
}

}  // namespace korvane::ui
