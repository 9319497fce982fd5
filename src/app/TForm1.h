#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/RideJournal.h"
#include "race/RaceState.h"
#include "results/LapTableBuilder.h"
#include "results/Standings.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/Form.h"
#include "ui/SaveDialog.h"
#include "ui/StringGrid.h"
#include "ui/Timer.h"

namespace korvane {

namespace audio {
class CaptureDevice;
}

// What the form is given by the program that runs it.
struct FormEnv {
    ui::EventLoop& loop;
    ui::Dialogs& dialogs;
    audio::CaptureDevice& capture;
    // The user's locale decimal separator, for the read-outs.
    std::string decimalSeparator = ",";
};

// The main window: every control and timer, the race state, and every handler as a method. The
// handlers of each subsystem are defined in that subsystem's folder.
class TForm1 {
  public:
    explicit TForm1(FormEnv env);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    ui::EventLoop& Loop() const { return env_.loop; }
    // Posts a message to the form itself: it runs on the loop unless the form is gone by then.
    void PostToSelf(std::function<void()> message) {
        Loop().Post([alive = std::weak_ptr<bool>(alive_), message = std::move(message)] {
            if (alive.lock()) message();
        });
    }
    ui::Dialogs& Dialogs() const { return env_.dialogs; }
    audio::CaptureDevice& Capture() const { return env_.capture; }
    const std::string& DecimalSeparator() const { return env_.decimalSeparator; }

    // Every control of the form, for the view to bind by name.
    std::vector<ui::Control*> Controls();
    // The parent of each control ("" for the window itself).
    static std::string ParentOf(const std::string& controlName);

    // Handlers.
    void FormCreate();
    // The caption, the titles, Stop disabled and both tables cleared: the part of FormCreate that
    // depends on nothing outside the program (the replay command starts from it alone).
    void SetUpWindow();
    // Writes the settings; never throws, and the window closes after it in every case.
    void FormClose();
    void WaveInData(std::span<std::int16_t> buffer);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void CheckBox2Click();
    void Edit1Change();
    void Edit1KeyPress(char& key);
    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TabControl1Change();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Timer5Timer();
    void CaptureWatchTimer();
    // The operator changed a cell of the pass log (the view calls this; the program's own writes go
    // to the grid directly).
    void PassLogEdited(int col, int row, const std::string& text);

    ui::Form Window{711, 527};
    ui::Application App;

    ui::Label Label9{"Label9", "Korvane: хронометраж по звуку"};
    ui::Label Label13{"Label13", "Временные отсечки:"};
    ui::GroupBox GroupBox1{"GroupBox1", "Управление"};
    ui::GroupBox GroupBox2{"GroupBox2", "Временный характеристики"};
    ui::StringGrid StringGrid1{"StringGrid1", 2, 5};
    ui::GroupBox GroupBox3{"GroupBox3", "Аудиопараметры"};
    ui::Button Button4{"Button4", "Сохр. TXT"};
    ui::Button Button5{"Button5", "Сохр. Excel"};
    ui::TabControl TabControl1{"TabControl1", {"Таблица результатов", "Примечания", "Статистика"}};
    ui::GroupBox GroupBox4{"GroupBox4", ""};
    ui::GroupBox GroupBox5{"GroupBox5", ""};
    ui::GroupBox GroupBox6{"GroupBox6", "Информация"};
    ui::Button Button7{"Button7", "Обновить"};

    ui::Button Button1{"Button1", "Старт"};
    ui::Button Button2{"Button2", "Стоп"};
    ui::Button Button3{"Button3", "Сброс"};

    ui::Label Label1{"Label1", "00:00:00"};
    ui::Label Label2{"Label2", "Время заезда (мин):"};
    ui::Label Label3{"Label3", "00:00:00"};
    ui::Label Label4{"Label4", "Время заезда:"};
    ui::Label Label5{"Label5", "Время до конца заезда:"};
    ui::Label Label15{"Label15", ":00"};
    ui::Label Label16{"Label16", ":00"};
    ui::Edit Edit1{"Edit1", "60"};
    ui::UpDown UpDown1{"UpDown1", Edit1, 0, 1440, 5, 60};
    ui::ProgressBar ProgressBar1{"ProgressBar1"};
    ui::CheckBox CheckBox2{"CheckBox2", "Автостарт"};

    ui::Label Label7{"Label7", "Размер буффера:"};
    ui::Label Label8{"Label8", "Чувствительность:"};
    ui::Label Label10{"Label10", "Задержка (сек):"};
    ui::Label Label12{"Label12", "0"};
    ui::Label Label11{"Label11", "0"};
    ui::Label Label6{"Label6", "0"};
    ui::TrackBar TrackBar1{"TrackBar1", 0, 10, 0};
    ui::TrackBar TrackBar2{"TrackBar2", 1, 10, 8};
    ui::TrackBar TrackBar3{"TrackBar3", 1, 10, 10};
    ui::CheckBox CheckBox1{"CheckBox1", "Фильтр дл.сигнала"};

    ui::StringGrid StringGrid2{"StringGrid2", 3, 5};
    ui::Panel Panel1{"Panel1"};
    ui::Button Button6{"Button6", "Очистить"};
    ui::Memo Memo1{"Memo1"};

    ui::RadioButton RadioButton2{"RadioButton2", "Сигнал"};
    ui::RadioButton RadioButton1{"RadioButton1", "Фильтр"};

    ui::Label Label14{"Label14", "Лучьшее время круга:"};
    ui::Label Label17{"Label17", ""};
    ui::Label Label18{"Label18", "—"};
    ui::Label Label20{"Label20", "Лидер номер: —"};

    // Created in the order in which coinciding deadlines are served: the counting tick, the one-second
    // tick, the display tick, the detector tick, the autostart watch.
    ui::Timer Timer5;
    ui::Timer Timer1;
    ui::Timer Timer3;
    ui::Timer Timer2;
    ui::Timer Timer4;
    // Runs while a capture is open and tells the operator when the sound input stops returning buffers.
    ui::Timer CaptureWatch;

    ui::SaveDialog SaveDialog1{"SaveDialog1", "result", "txt|.txt", 2};
    ui::SaveDialog SaveDialog2{"SaveDialog2", "results", "xls|.xls", 2};

    RaceState RS;
    // The journal and recording of the ride, for restoring it after a crash.
    RideJournal Journal{*this};
    // Places the passes into the lap table, live and on Refresh.
    LapTableBuilder LapBuilder{StringGrid1, StringGrid2};

    // The standings of the lap table, recomputed once after each burst of lap-table changes, during a
    // run no more often than a few times a second (results/StandingsUpdate.cpp); StandingsChanged
    // follows every recompute.
    const Standings& CurrentStandings() const { return standings_; }
    void UpdateStandings();
    ui::Signal<> StandingsChanged;
    // Off, nothing recomputes the standings as the lap table changes (for a run that no one watches);
    // on again, they are recomputed at once.
    void SetStandingsWatched(bool watched);

  private:
    void WireHandlers();
    void WireStandings();
    // Run-control clicks that come while the capture's close waits for its buffer are held and run, in
    // order, once that close is done (race/RunControl.cpp).
    bool HoldWhileCaptureCloses(std::function<void()> click);
    void ReleaseHeldClicks();
    std::vector<std::function<void()>> heldClicks_;

    void StandingsTableChanged();
    Standings standings_;
    bool standingsStale_ = false;
    bool standingsWatched_ = true;
    std::optional<ui::Nanos> standingsUpdatedAt_;
    // The ride length the race was last reset for: a change the operator refuses puts it back
    // (race/ResetRace.cpp).
    std::string rideLengthText_ = Edit1.Text();
    // A message the form posted to itself and still queued when the form is gone finds this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    FormEnv env_;
};

// A number as the toolkit's general float format writes it, with the given decimal separator.
std::string FormatFloat(double value, const std::string& decimalSeparator);

}  // namespace korvane
