/*
 * Puts the main window together and keeps its simple read-outs current. The constructor hides the
 * notes page, connects control and timer events to methods, and starts the first timer; FormCreate
 * later fills in titles, cleared tables and saved settings. From then on a moved slider reaches
 * its handler, which turns the position into label text, through FormatFloat where the user's
 * decimal separator may matter. Controls and ParentOf describe the same set of controls by pointer
 * and by name, so a new control has to be considered in both.
 */
#include "app/TForm1.h"

#include <cstdio>
#include <map>

#include "app/RideRestore.h"
#include "app/Settings.h"
#include "audio/Capture.h"
#include "race/ResetRace.h"

namespace korvane {

using namespace std::chrono_literals;

namespace {

const char* const kTitle = "Korvane v0.7";

}  // namespace

// The timers take the loop from the parameter, not from env_: members are initialised in
// declaration order, and env_ is declared last, so it does not exist yet at that point.
TForm1::TForm1(FormEnv env)
    // 64 counting ticks make one counted second, so the counting tick comes every 1/64 s exactly.
    : Timer5(env.loop, "Timer5", 15625us),
      Timer1(env.loop, "Timer1", 1000ms),
      Timer3(env.loop, "Timer3", 10ms),
      Timer2(env.loop, "Timer2", 100ms),
      Timer4(env.loop, "Timer4", 10ms),
      CaptureWatch(env.loop, "CaptureWatch", 100ms),
      env_(env) {
    // Matches what TabControl1Change sets for tab 0, since that handler has not run yet.
    Memo1.SetVisible(false);
    Panel1.SetVisible(false);
    WireHandlers();
    WireStandings();
    Timer4.SetEnabled(true);
}

TForm1::~TForm1() {
    // Done in the destructor's body, while the buffer, the race state and env_ still exist;
    // members are destroyed only afterwards.
    ReleaseCapture(*this);
}

// The lambdas keep a bare this, which stays valid because the form can be neither copied nor
// moved.
void TForm1::WireHandlers() {
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    Button4.OnClick = [this] { Button4Click(); };
    Button5.OnClick = [this] { Button5Click(); };
    Button6.OnClick = [this] { Button6Click(); };
    Button7.OnClick = [this] { Button7Click(); };
    CheckBox2.OnClick = [this] { CheckBox2Click(); };
    Edit1.OnChange = [this] { Edit1Change(); };
    Edit1.OnKeyPress = [this](char& key) { Edit1KeyPress(key); };
    TrackBar1.OnChange = [this] { TrackBar1Change(); };
    TrackBar2.OnChange = [this] { TrackBar2Change(); };
    TrackBar3.OnChange = [this] { TrackBar3Change(); };
    TabControl1.OnChange = [this] { TabControl1Change(); };
    StringGrid1.OnEdit = [this](int col, int row, const std::string& text) { PassLogEdited(col, row, text); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    Timer3.OnTimer = [this] { Timer3Timer(); };
    Timer4.OnTimer = [this] { Timer4Timer(); };
    Timer5.OnTimer = [this] { Timer5Timer(); };
    CaptureWatch.OnTimer = [this] { CaptureWatchTimer(); };
}

std::vector<ui::Control*> TForm1::Controls() {
    return {&Label9,       &Label13,     &GroupBox1,   &GroupBox2, &StringGrid1,  &GroupBox3, &Button4,
            &Button5,      &TabControl1, &GroupBox4,   &GroupBox5, &GroupBox6,    &Button7,   &Button1,
            &Button2,      &Button3,     &Label1,      &Label2,    &Label3,       &Label4,    &Label5,
            &Label15,      &Label16,     &Edit1,       &UpDown1,   &ProgressBar1, &CheckBox2, &Label7,
            &Label8,       &Label10,     &Label12,     &Label11,   &Label6,       &TrackBar1, &TrackBar2,
            &TrackBar3,    &CheckBox1,   &StringGrid2, &Panel1,    &Button6,      &Memo1,     &RadioButton2,
            &RadioButton1, &Label14,     &Label17,     &Label18,   &Label20};
}

// A name not in the table gives "", the window itself, so a misspelt name looks like a top-level
// control. Nesting takes repeated calls: Button6 gives Panel1, Panel1 gives TabControl1, and
// TabControl1 gives "".
std::string TForm1::ParentOf(const std::string& name) {
    static const std::map<std::string, std::string> parents = {
        {"Button1", "GroupBox1"},       {"Button2", "GroupBox1"},
        {"Button3", "GroupBox1"},       {"Label1", "GroupBox2"},
        {"Label2", "GroupBox2"},        {"Label3", "GroupBox2"},
        {"Label4", "GroupBox2"},        {"Label5", "GroupBox2"},
        {"Label15", "GroupBox2"},       {"Label16", "GroupBox2"},
        {"Edit1", "GroupBox2"},         {"UpDown1", "GroupBox2"},
        {"ProgressBar1", "GroupBox2"},  {"CheckBox2", "GroupBox2"},
        {"Label7", "GroupBox3"},        {"Label8", "GroupBox3"},
        {"Label10", "GroupBox3"},       {"Label12", "GroupBox3"},
        {"Label11", "GroupBox3"},       {"Label6", "GroupBox3"},
        {"TrackBar1", "GroupBox3"},     {"TrackBar2", "GroupBox3"},
        {"TrackBar3", "GroupBox3"},     {"CheckBox1", "GroupBox3"},
        {"StringGrid2", "TabControl1"}, {"Panel1", "TabControl1"},
        {"Button6", "Panel1"},          {"Memo1", "Panel1"},
        {"RadioButton2", "GroupBox4"},  {"RadioButton1", "GroupBox5"},
        {"Label14", "GroupBox6"},       {"Label17", "GroupBox6"},
        {"Label18", "GroupBox6"},       {"Label20", "GroupBox6"},
    };
    auto it = parents.find(name);
    return it == parents.end() ? std::string() : it->second;
}

void TForm1::SetUpWindow() {
    Window.SetCaption(kTitle);
    App.SetTitle(kTitle);
    Button2.SetEnabled(false);
    ClearPassLog(StringGrid1);
    ClearLapTable(StringGrid2);
}

void TForm1::FormCreate() {
    SetUpWindow();
    ReadSettings(*this);
    // Called directly, after the settings are read, so the labels lose their initial "0" even if
    // no slider moved.
    TrackBar1Change();
    TrackBar2Change();
    TrackBar3Change();
    // Asked once the window shows: whether to bring back a ride the program did not end cleanly.
    PostToSelf([this] { OfferRestore(*this); });
}

// Positions 0 to 10 read as 10 to 510 in steps of 50.
void TForm1::TrackBar1Change() {
    Label12.SetCaption(std::to_string(TrackBar1.Position() * 50 + 10));
}

void TForm1::TrackBar2Change() {
    Label11.SetCaption(FormatFloat(TrackBar2.Position(), DecimalSeparator()));
}

// The position counts tenths: 5 shows as "0,5" with a comma separator, and 10 as "1". Dividing by
// the integer 10 would show 0 for everything below 10.
void TForm1::TrackBar3Change() {
    Label6.SetCaption(FormatFloat(TrackBar3.Position() / 10.0, DecimalSeparator()));
}

// On the third tab all three are hidden.
void TForm1::TabControl1Change() {
    const int tab = TabControl1.TabIndex();
    StringGrid2.SetVisible(tab == 0);
    Memo1.SetVisible(tab == 1);
    Panel1.SetVisible(tab == 1);
}

void TForm1::Button6Click() {
    Memo1.Clear();
}

void TForm1::Edit1KeyPress(char& key) {
    if (key == '\b' || (key >= '0' && key <= '9')) return;
    // The key is changed through the reference, so the caller sees zero in place of a refused
    // character such as '-'.
    key = '\0';
}

std::string FormatFloat(double value, const std::string& decimalSeparator) {
    char buffer[64];
    // Fifteen significant digits hide binary rounding, so 0.7 prints as "0.7", and %g drops
    // trailing zeros.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, decimalSeparator);
    return text;
}

}  // namespace korvane
