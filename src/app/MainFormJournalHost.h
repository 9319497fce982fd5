#pragma once

#include "store/JournalHost.h"

namespace korvane {

class MainForm;

// The main window as the host of its ride journal: reads the clock, the settings and the pass log off
// the form, and posts and shows through the form's loop and dialogs (app/MainFormJournal.cpp).
class MainFormJournalHost final : public JournalHost {
  public:
    // Only keeps the form; it is used from the journal's first call on.
    explicit MainFormJournalHost(MainForm& form) : form_(form) {}

    JournalContents::Clock Clock() const override;
    JournalContents::Settings RideSettings() const override;
    JournalContents::Setup RideSetup() const override;
    const Ride& Passes() const override;
    std::int32_t PassRow() const override;
    std::int64_t FirstHitSample() const override;
    bool ClockRunning() const override;
    void StartRideSamples() override;
    void Post(std::function<void()> message) override;
    void ShowError(const std::string& message) override;
    void DiskNoticeChanged() override;
    std::string StartListFile() const override;

  private:
    MainForm& form_;
};

}  // namespace korvane
