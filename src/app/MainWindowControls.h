#pragma once

#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/EventLoop.h"
#include "ui/Form.h"
#include "ui/SaveDialog.h"
#include "ui/StringGrid.h"
#include "ui/Timer.h"

namespace korvane {

// The main window's controls, its timers and its save dialogs, named by role: what the view binds by
// name (All) and what the operator, or a test standing in for one, works. They hold what they show and
// raise their events; the form that owns them decides what the events do.
struct MainWindowControls {
    explicit MainWindowControls(ui::EventLoop& loop);
    MainWindowControls(const MainWindowControls&) = delete;
    MainWindowControls& operator=(const MainWindowControls&) = delete;

    // Every control, for the view to bind by name.
    std::vector<ui::Control*> All();
    // The parent of each control ("" for the window itself).
    static std::string ParentOf(const std::string& controlName);

    ui::Form Window{711, 527};
    ui::Application App;

    ui::Label creditLabel{"creditLabel", "Korvane: хронометраж по звуку"};
    ui::Label passLogCaption{"passLogCaption", "Временные отсечки:"};
    ui::GroupBox controlGroup{"controlGroup", "Управление"};
    ui::GroupBox timeGroup{"timeGroup", "Временный характеристики"};
    ui::StringGrid passLog{"passLog", 2, 5};
    ui::GroupBox audioGroup{"audioGroup", "Аудиопараметры"};
    ui::Button saveTextButton{"saveTextButton", "Сохр. TXT"};
    ui::Button saveWorkbookButton{"saveWorkbookButton", "Сохр. Excel"};
    ui::TabControl pageTabs{"pageTabs",
                            {"Таблица результатов", "Примечания", "Статистика", "Вход", "Участники", "Сеть"}};
    ui::GroupBox signalLampFrame{"signalLampFrame", ""};
    ui::GroupBox passLampFrame{"passLampFrame", ""};
    ui::GroupBox infoGroup{"infoGroup", "Информация"};
    ui::Button refreshButton{"refreshButton", "Обновить"};
    ui::Button manualPassButton{"manualPassButton", "Отсечка"};
    // Shown in red while the sound input is silent (the server gone, the input not answering), and
    // while the disk refuses the ride's journal or recording (ShowNotices).
    ui::Label soundNotice{"soundNotice", ""};

    ui::Button startButton{"startButton", "Старт"};
    ui::Button stopButton{"stopButton", "Стоп"};
    ui::Button resetButton{"resetButton", "Сброс"};

    ui::Label elapsedLabel{"elapsedLabel", "00:00:00"};
    ui::Label rideLengthCaption{"rideLengthCaption", "Время заезда (мин):"};
    ui::Label remainingLabel{"remainingLabel", "00:00:00"};
    ui::Label elapsedCaption{"elapsedCaption", "Время заезда:"};
    ui::Label remainingCaption{"remainingCaption", "Время до конца заезда:"};
    ui::Label elapsedHundredthsLabel{"elapsedHundredthsLabel", ":00"};
    ui::Label remainingHundredthsLabel{"remainingHundredthsLabel", ":00"};
    ui::Edit rideLengthEdit{"rideLengthEdit", "60"};
    ui::UpDown rideLengthSpinner{"rideLengthSpinner", rideLengthEdit, 0, 1440, 5, 60};
    ui::ProgressBar rideProgress{"rideProgress"};
    ui::CheckBox autostartBox{"autostartBox", "Автостарт"};

    ui::Label bufferCaption{"bufferCaption", "Размер буффера:"};
    ui::Label sensitivityCaption{"sensitivityCaption", "Чувствительность:"};
    ui::Label deadTimeCaption{"deadTimeCaption", "Задержка (сек):"};
    ui::Label bufferReadout{"bufferReadout", "0"};
    ui::Label sensitivityReadout{"sensitivityReadout", "0"};
    ui::Label deadTimeReadout{"deadTimeReadout", "0"};
    ui::TrackBar bufferSlider{"bufferSlider", 0, 10, 0};
    ui::TrackBar sensitivitySlider{"sensitivitySlider", 1, 10, 8};
    ui::TrackBar deadTimeSlider{"deadTimeSlider", 1, 10, 10};
    ui::CheckBox lengthFilterBox{"lengthFilterBox", "Фильтр дл.сигнала"};

    ui::StringGrid lapTable{"lapTable", 3, 5};
    ui::Panel notesPanel{"notesPanel"};
    ui::Button clearNotesButton{"clearNotesButton", "Очистить"};
    ui::Memo notesMemo{"notesMemo"};

    ui::RadioButton signalLamp{"signalLamp", "Сигнал"};
    ui::RadioButton passLamp{"passLamp", "Фильтр"};

    ui::Label bestLapCaption{"bestLapCaption", "Лучьшее время круга:"};
    ui::Label leaderLabel{"leaderLabel", ""};
    ui::Label bestLapLabel{"bestLapLabel", "—"};
    ui::Label leaderCaption{"leaderCaption", "Лидер номер: —"};
    // The leader's name from the start list, under the number; empty without one.
    ui::Label leaderNameLabel{"leaderNameLabel", ""};

    // Created in the order in which coinciding deadlines are served: the counting tick, the one-second
    // tick, the display tick, the detector tick, the autostart watch.
    ui::Timer countingTick;
    ui::Timer secondTick;
    ui::Timer displayTick;
    ui::Timer detectorTick;
    ui::Timer autostartWatch;
    // Runs while a capture is open and tells the operator when the sound input stops returning buffers.
    ui::Timer captureWatch;
    // Armed by the first change of a setting not yet saved: when it fires, options.ini and the journal
    // get the settings as they then stand, so a burst of changes (a slider dragged, a name typed) costs
    // one write (app/MainFormJournal.cpp).
    ui::Timer settingsSave;

    ui::SaveDialog textSaveDialog{"textSaveDialog", "result", "txt|.txt", 2};
    ui::SaveDialog workbookSaveDialog{"workbookSaveDialog", "results", "xls|.xls", 2};
    // The statistics page's and the riders' page's files.
    ui::SaveDialog pdfSaveDialog{"pdfSaveDialog", "results.pdf", "PDF|.pdf", 1};
    ui::SaveDialog standingsCsvSaveDialog{"standingsCsvSaveDialog", "results.csv", "CSV|.csv", 1};
    ui::SaveDialog lapTableCsvSaveDialog{"lapTableCsvSaveDialog", "laps.csv", "CSV|.csv", 1};
    ui::SaveDialog startListSaveDialog{"startListSaveDialog", "riders.csv", "CSV|.csv", 1};
    ui::Button reviewButton{"reviewButton", "Разбор заезда"};
};

}  // namespace korvane
