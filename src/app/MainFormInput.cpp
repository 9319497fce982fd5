#include <span>
#include <string>

#include "app/MainForm.h"
#include "ui/Error.h"

namespace korvane {

void MainForm::ChooseInput(int entry) {
    if (!InputChoosable()) return;
    const std::vector<audio::InputChoice::Entry> entries = inputChoice.Entries();
    if (entry < 0 || entry >= static_cast<int>(entries.size())) return;
    UseInput(entries[static_cast<std::size_t>(entry)].name);
}

void MainForm::UseInput(const std::string& name) {
    if (name == inputChoice.Chosen()) return;
    inputChoice.Choose(name);
    env_.capture.SetSource(inputChoice.Chosen());
    if (env_.meterCapture) env_.meterCapture->SetSource(inputChoice.Chosen());
    // What was heard was another input's.
    if (meterStream) meterStream->Close();
    inputMeter.Clear();
    FollowMeter();
    inputChanged.Emit();
    meterHeard.Emit();
    SettingChanged();
}

void MainForm::OnInputSources(const audio::InputSources& sources) {
    const bool defaultMoved = sources.defaultName != inputChoice.Sources().defaultName;
    inputChoice.SetSources(sources);
    // A device keeps the input it opened; the meter of "the default" shows the new default's level.
    if (meterStream && meterStream->IsOpen() && defaultMoved && inputChoice.Chosen().empty()) {
        meterStream->Close();
        inputMeter.Clear();
        meterHeard.Emit();
    }
    // A meter that could not open tries again once the inputs changed (a card plugged in).
    if (meterStream && !meterStream->IsOpen()) FollowMeter();
    inputChanged.Emit();
}

void MainForm::OnSoundCountReset() {
    inputMeter.ResetCount();
    meterHeard.Emit();
}

void MainForm::MeterCaptureFeed(std::span<const std::int16_t> samples) {
    // Metered only for someone who shows it (the input page, while it is on screen): a ride without one,
    // or one re-timed without a window, would scan every buffer for a level nobody reads. The detector
    // reads what `heard` metered, never this.
    if (!meterHeard.Listened()) return;
    inputMeter.Feed(samples, sensitivitySlider.Position() * 10);
    meterHeard.Emit();
}

void MainForm::FollowMeter() {
    if (!meterStream) return;
    const bool wanted = pageTabs.TabIndex() == kInputTab && !captureSession.IsOpen();
    if (wanted == meterStream->IsOpen()) return;
    if (!wanted) {
        meterStream->Close();
        return;
    }
    std::string problem;
    try {
        meterStream->Open();
    } catch (const Error& e) {
        // Not a box: the page says it where the meter stands, and the next look at the page tries again.
        problem = e.what();
    }
    if (problem != meterProblem) {
        meterProblem = problem;
        inputChanged.Emit();
    }
}

}  // namespace korvane
