/*
 * Sets the pace of the form's timers and tells a view which controls there are and how they nest.
 * The constructor binds each timer to the event loop it is given, with its interval. All hands out
 * the controls as pointers, and ParentOf maps a control's name to its container's name, so the two
 * together give the tree of the window. They meet only through the name strings: a control added
 * to the struct has to be entered in All, and in ParentOf too if it sits inside a container.
 */
#include "app/MainWindowControls.h"

#include <chrono>
#include <map>

namespace korvane {

using namespace std::chrono_literals;

// The timers are constructed in the order the header declares them, whatever the order of this
// list, so the serving order of coinciding deadlines is changed there. Started from one instant,
// the counting and detector ticks meet every 500 ms: 32 × 15.625 ms = 5 × 100 ms.
MainWindowControls::MainWindowControls(ui::EventLoop& loop)
    // 64 counting ticks make one counted second, so the counting tick comes every 1/64 s exactly.
    : countingTick(loop, "countingTick", 15625us),
      secondTick(loop, "secondTick", 1000ms),
      displayTick(loop, "displayTick", 10ms),
      detectorTick(loop, "detectorTick", 100ms),
      autostartWatch(loop, "autostartWatch", 10ms),
      captureWatch(loop, "captureWatch", 100ms),
      settingsSave(loop, "settingsSave", 250ms) {}

// The pointers lead into this object and last only as long as it does. The window, the timers and
// the save dialogs are not in the list.
std::vector<ui::Control*> MainWindowControls::All() {
    return {&creditLabel,
            &passLogCaption,
            &controlGroup,
            &timeGroup,
            &passLog,
            &audioGroup,
            &saveTextButton,
            &saveWorkbookButton,
            &pageTabs,
            &signalLampFrame,
            &passLampFrame,
            &infoGroup,
            &refreshButton,
            &manualPassButton,
            &soundNotice,
            &startButton,
            &stopButton,
            &resetButton,
            &elapsedLabel,
            &rideLengthCaption,
            &remainingLabel,
            &elapsedCaption,
            &remainingCaption,
            &elapsedHundredthsLabel,
            &remainingHundredthsLabel,
            &rideLengthEdit,
            &rideLengthSpinner,
            &rideProgress,
            &autostartBox,
            &bufferCaption,
            &sensitivityCaption,
            &deadTimeCaption,
            &bufferReadout,
            &sensitivityReadout,
            &deadTimeReadout,
            &bufferSlider,
            &sensitivitySlider,
            &deadTimeSlider,
            &lengthFilterBox,
            &lapTable,
            &notesPanel,
            &clearNotesButton,
            &notesMemo,
            &signalLamp,
            &passLamp,
            &bestLapCaption,
            &leaderLabel,
            &bestLapLabel,
            &leaderCaption,
            &leaderNameLabel,
            &reviewButton};
}

std::string MainWindowControls::ParentOf(const std::string& name) {
    // Built on the first call and shared by all instances, as it holds names and no pointers. An
    // entry gives one level only: notesMemo leads to notesPanel, and a second call with that name
    // leads to pageTabs.
    static const std::map<std::string, std::string> parents = {
        {"startButton", "controlGroup"},
        {"stopButton", "controlGroup"},
        {"resetButton", "controlGroup"},
        {"elapsedLabel", "timeGroup"},
        {"rideLengthCaption", "timeGroup"},
        {"remainingLabel", "timeGroup"},
        {"elapsedCaption", "timeGroup"},
        {"remainingCaption", "timeGroup"},
        {"elapsedHundredthsLabel", "timeGroup"},
        {"remainingHundredthsLabel", "timeGroup"},
        {"rideLengthEdit", "timeGroup"},
        {"rideLengthSpinner", "timeGroup"},
        {"rideProgress", "timeGroup"},
        {"autostartBox", "timeGroup"},
        {"bufferCaption", "audioGroup"},
        {"sensitivityCaption", "audioGroup"},
        {"deadTimeCaption", "audioGroup"},
        {"bufferReadout", "audioGroup"},
        {"sensitivityReadout", "audioGroup"},
        {"deadTimeReadout", "audioGroup"},
        {"bufferSlider", "audioGroup"},
        {"sensitivitySlider", "audioGroup"},
        {"deadTimeSlider", "audioGroup"},
        {"lengthFilterBox", "audioGroup"},
        {"lapTable", "pageTabs"},
        {"notesPanel", "pageTabs"},
        {"clearNotesButton", "notesPanel"},
        {"notesMemo", "notesPanel"},
        {"signalLamp", "signalLampFrame"},
        {"passLamp", "passLampFrame"},
        {"bestLapCaption", "infoGroup"},
        {"leaderLabel", "infoGroup"},
        {"bestLapLabel", "infoGroup"},
        {"leaderCaption", "infoGroup"},
        {"leaderNameLabel", "infoGroup"},
    };
    auto it = parents.find(name);
    // A misspelled or forgotten name gives the same empty string as a control placed directly on
    // the window, such as reviewButton, so a missing entry raises no error.
    return it == parents.end() ? std::string() : it->second;
}

}  // namespace korvane
