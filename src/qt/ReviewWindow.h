#pragma once

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/RideReview.h"
#include "audio/SoundEnvelope.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace korvane {

class ReviewView;

// "Разбор заезда": the rides of the rides folder (date, length, passes; the newest first), and the one
// chosen drawn with its passes. Its sensitivity, dead time, buffer and filter are controls: each change
// re-times the whole ride in the background with the one re-timing engine and shows what differs from
// the ride's own pass log. Nothing here writes to the rides folder.
class ReviewWindow : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewWindow(std::filesystem::path folder, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // Lists the folder's rides again and opens the first (the ride just stopped).
    void Refresh();
    // Opens the ride of the list's row, with its own settings in the controls unless they are kept.
    void OpenRide(int row, bool keepControls = false);
    // The settings the controls show.
    RetimeSettings Settings() const;

    ReviewView* View() const { return view_; }
    QListWidget* Rides() const { return rides_; }
    QSpinBox* SensitivityBox() const { return sensitivity_; }
    QSpinBox* DeadTimeBox() const { return deadTime_; }
    QSpinBox* BufferBox() const { return buffer_; }
    QCheckBox* FilterBox() const { return filter_; }
    QLabel* DifferencesLabel() const { return differences_; }
    QLabel* StatusLabel() const { return status_; }
    // Whether a ride's opening or a re-timing is still under way.
    bool Busy() const { return pending_ > 0; }

    // "Применить": hands the re-timed passes to whoever holds the current ride, which answers with what
    // to tell the operator (empty: nothing to tell). Without a handler the button stays hidden.
    using ApplyHandler = std::function<QString(const std::filesystem::path& journal,
                                               const std::vector<RetimedPass>& passes, std::int64_t within)>;
    void SetApply(ApplyHandler apply);
    QPushButton* ApplyButton() const { return apply_; }
    // The operator's message after the last "Применить".
    QString LastApplyMessage() const { return applyMessage_; }

  signals:
    // A re-timing has been drawn (or has failed).
    void Retimed();

  private:
    void Retime();
    void Apply();
    void ShowRetimed(const RetimedRide& ride, std::uint64_t generation);

    std::filesystem::path folder_;
    std::vector<RideListing> listed_;
    std::optional<ReviewedRide> ride_;
    ReviewView* view_ = nullptr;
    QListWidget* rides_ = nullptr;
    QSpinBox* sensitivity_ = nullptr;
    QSpinBox* deadTime_ = nullptr;
    QSpinBox* buffer_ = nullptr;
    QCheckBox* filter_ = nullptr;
    QLabel* differences_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* apply_ = nullptr;
    ApplyHandler applyHandler_;
    QString applyMessage_;
    std::vector<RetimedPass> shownPasses_;
    std::int64_t shownWithin_ = 0;
    // Each new job makes the ones before it stale: a stale re-timing stops at its next tick.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    int pending_ = 0;
    bool loading_ = false;
};

}  // namespace korvane
