// An export runs while the ride goes on: its bytes are built off the loop from a copy, the loop keeps
// stamping passes meanwhile, and the file and its message come once the result is back.
#include "app/ExportJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "export/ResultsCsv.h"
#include "support/FormFixture.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// A worker whose job runs only when the test lets it: the export is as slow as the test wants, in no
// time at all.
class HeldWorker : public ExportWorker {
  public:
    void Run(std::function<void()> job) override { job_ = std::move(job); }
    // The form's end waits for the job: it runs then.
    void Wait() override { Release(); }
    bool Holding() const { return static_cast<bool>(job_); }
    void Release() {
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        if (job) job();
    }

  private:
    std::function<void()> job_;
};

struct ExportDuringRide {
    ExportDuringRide() {
        auto held = std::make_unique<HeldWorker>();
        worker = held.get();
        fx.form->Exports().SetWorker(std::move(held));
    }

    void Click(ui::Button& button, std::optional<std::string> answer) {
        fx.dialogs.saveAnswers.push_back(std::move(answer));
        fx.loop.Dispatch([&] { button.Click(); });
        fx.loop.ProcessMessages();
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fx.dialogs.boxes) texts.push_back(box.kind + ": " + box.text);
        return texts;
    }

    test::FormFixture fx;
    HeldWorker* worker = nullptr;
    test::TempDir dir;
};

// The same ride without an export: the times its passes get.
std::vector<std::string> PassesWithoutExport() {
    test::FormFixture fx;
    test::RideDriver ride(fx);
    ride.Start();
    for (int row = 1; row <= 3; ++row) ride.Type(0, row, "12");
    std::vector<std::string> times;
    for (int k = 0; k < 3; ++k) {
        ride.RunFor(7s);
        times.push_back(ride.Pass());
    }
    return times;
}

TEST(ExportJobs, PassesAreStampedOnTimeWhileAnExportIsBeingBuilt) {
    const std::vector<std::string> expected = PassesWithoutExport();
    ExportDuringRide t;
    test::RideDriver ride(t.fx);
    ride.Start();
    for (int row = 1; row <= 3; ++row) ride.Type(0, row, "12");
    std::vector<std::string> times;
    ride.RunFor(7s);
    times.push_back(ride.Pass());
    MainForm& f = *t.fx.form;
    const std::string exported = LapTableCsv(f.Laps());

    // The lap table's CSV, as the statistics page saves it while the ride runs.
    t.fx.dialogs.saveAnswers.push_back(t.dir.Path("laps"));
    f.SaveThroughDialog(f.Ui().lapTableCsvSaveDialog, [&f] { return f.LapTableCsvBuild(); });
    ASSERT_TRUE(t.worker->Holding());
    EXPECT_TRUE(t.dir.Names().empty());
    // The export still being built, the ride goes on: the loop stamps the next passes at their times.
    for (int k = 1; k < 3; ++k) {
        ride.RunFor(7s);
        times.push_back(ride.Pass());
    }
    EXPECT_EQ(times, expected);
    EXPECT_TRUE(t.BoxTexts().empty());

    t.worker->Release();
    EXPECT_TRUE(t.dir.Names().empty());
    t.fx.loop.ProcessMessages();
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!"});
    // What the table held at the click, not the passes stamped during the build.
    EXPECT_EQ(test::TempDir::Read(t.dir.Path("laps.csv")), exported);
    EXPECT_NE(LapTableCsv(f.Laps()), exported);
}

TEST(ExportJobs, ASecondExportWhileOneRunsIsRefusedBeforeItsDialog) {
    ExportDuringRide t;
    t.fx.form->Laps().SetCell(0, 1, "12");
    t.fx.form->Laps().SetCell(1, 1, "00:01:05:32");
    t.Click(t.fx.form->Ui().saveTextButton, t.dir.Path("race"));
    t.Click(t.fx.form->Ui().saveWorkbookButton, t.dir.Path("results"));
    EXPECT_EQ(t.fx.dialogs.shownSaveDialogs.size(), 1u);
    EXPECT_EQ(t.BoxTexts(),
              std::vector<std::string>{"error: Сейчас сохраняется файл «" + t.dir.Path("race.txt") +
                                       "». Повторите, когда он будет сохранён."});
    t.worker->Release();
    t.fx.loop.ProcessMessages();
    // Once it is done, the next one runs.
    t.fx.dialogs.saveAnswers.clear();
    t.Click(t.fx.form->Ui().saveWorkbookButton, t.dir.Path("results"));
    t.worker->Release();
    t.fx.loop.ProcessMessages();
    EXPECT_EQ(t.dir.Names(), (std::vector<std::string>{"race.txt", "results.xls"}));
    EXPECT_EQ(t.fx.dialogs.boxes.back().text, "Успешно сохранено!");
}

// Closing the window while the bytes are being built waits for them and still writes the file.
TEST(ExportJobs, TheFormsEndWaitsForTheExportAndWritesItsFile) {
    ExportDuringRide t;
    t.fx.form->Laps().SetCell(0, 1, "12");
    t.fx.form->Laps().SetCell(1, 1, "00:01:05:32");
    t.Click(t.fx.form->Ui().saveTextButton, t.dir.Path("race"));
    ASSERT_TRUE(t.worker->Holding());
    t.fx.form.reset();
    t.fx.loop.ProcessMessages();
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"race.txt"});
    EXPECT_TRUE(t.BoxTexts().empty());
}

// A build that fails shows why, never the success message; the next export may run.
TEST(ExportJobs, AFailedBuildShowsItsErrorAndNoSuccess) {
    test::FormFixture fx;
    test::TempDir dir;
    fx.form->Exports().Save(dir.Path("x.pdf"), [] {
        return ExportJobs::Built{"", "PDF не сохранён: нет места"};
    });
    fx.loop.ProcessMessages();
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(fx.dialogs.boxes[0].text, "PDF не сохранён: нет места.");
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_FALSE(fx.form->Exports().Busy());
}

}  // namespace
}  // namespace korvane
