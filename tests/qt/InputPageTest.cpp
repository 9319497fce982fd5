/*
 * Feeds made-up samples to a real form and checks what the input page shows of them. A block goes
 * through MeterCaptureFeed into the form's meter, and the page following that form redraws later,
 * on Qt's own timing, though the form itself lives in simulated time. A test therefore notes the
 * redraw count, makes its change and waits for the count to grow before it looks at the page. The
 * form is fed and its controls moved directly, while choices and clicks on the page come in
 * through its widgets.
 */
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "qt/Binder.h"
#include "qt/InputPage.h"
#include "qt/LevelBar.h"
#include "qt/MainWindow.h"
#include "qt/TabStrip.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkingDir.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane {
namespace {

// Stands in for the system's list of inputs: it reports nothing by itself, and a test calls the
// kept listener whenever the list should change.
class FakeInputDirectory : public audio::InputDirectory {
  public:
    void Follow(Listener changed) override { listener = std::move(changed); }
    // Set once the form has called Follow, so a list can be reported only after that.
    Listener listener;
};

// The third member repeats the first input's name and makes it the default. In each input the
// first string is the name passed to the capture device and the second is the text the chooser
// shows.
const audio::InputSources kTwo{
    {{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Встроенное аудио Аналоговый стерео"},
     {"alsa_input.usb-C-Media_USB_Audio_Device-00.mono-fallback", "USB Audio Device Моно"}},
    "alsa_input.pci-0000_00_1f.3.analog-stereo",
    ""};

// The form in simulated time with the ride's device, the meter's own and a list of two inputs.
struct Fixture {
    // Members are built in the order they are declared, whatever the order here: the loop needs
    // the clock, and both devices need the loop.
    Fixture() : loop(clock), device(loop), meterDevice(loop) {
        FormEnv env{loop, dialogs, device};
        env.inputs = &inputs;
        // A device apart from the ride's, so a test can see the meter's stream open and close on
        // its own.
        env.meterCapture = &meterDevice;
        form = std::make_unique<MainForm>(env);
        form->OnCreate();
        // The list arrives after OnCreate and before any page exists, so a page that follows later
        // has to get it from the form.
        inputs.listener(kTwo);
    }

    test::TempWorkingDir folder;
    ui::SimClock clock;
    ui::EventLoop loop;
    test::FakeDialogs dialogs;
    audio::FakeCaptureDevice device;
    audio::FakeCaptureDevice meterDevice;
    FakeInputDirectory inputs;
    // Declared last so that it is destroyed first, while the loop, dialogs, devices and directory
    // it was given still exist.
    std::unique_ptr<MainForm> form;
};

// A block of samples all of level `level` (the quotient on either side of 9).
std::vector<std::int16_t> Tone(int level) {
    std::vector<std::int16_t> tone(735);
    // For level 40 the samples alternate between 4900 and -3100; divided by 100 they are 49 and
    // -31, each 40 away from 9. The level must not pass 318, which gives 32700: 319 would give
    // 32800, more than 16 bits hold.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>((i % 2 == 0 ? 9 + level : 9 - level) * 100);
    return tone;
}

std::unique_ptr<InputPage> FollowingPage(MainForm& form) {
    auto page = std::make_unique<InputPage>();
    // The action holds the form by reference, so the form must outlive the page. The tests declare
    // the fixture first, and the page is then destroyed before it.
    page->Follow(form, [&form](const std::function<void()>& action) { form.Loop().Dispatch(action); });
    page->resize(534, 210);
    page->show();
    return page;
}

// Waits for the page's next redraw of the meter.
bool Redrawn(InputPage& page, int before) {
    // The count has to be read before the change is made; read afterwards it might already include
    // the redraw, and the wait would run out. Qt events are handled during the wait.
    return QTest::qWaitFor([&] { return page.Redraws() > before; }, 1000);
}

// Leaves each channel a difference of up to 7, so that slight variations in rendering do not fail
// a test.
bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
           std::abs(a.blue() - b.blue()) < 8;
}

}  // namespace

// Each test builds its own fixture, so no count, choice or slider position carries over to the
// next.
class InputPageTest : public QObject {
    Q_OBJECT

  private slots:
    void theBarAndTheMarkFollow_data() {
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << 8 << 9;
        // Sensitivity 8 puts the threshold at 80, and these three rows take the levels just below,
        // on and just above it.
        QTest::newRow("below the threshold") << 8 << 79;
        QTest::newRow("at the threshold") << 8 << 80;
        QTest::newRow("above the threshold") << 8 << 81;
        QTest::newRow("a click, least sensitive") << 10 << 209;
        QTest::newRow("most sensitive") << 1 << 30;
        // 318 is the highest level Tone can make without overflow.
        QTest::newRow("near the top of the scale") << 5 << 318;
    }
    void theBarAndTheMarkFollow() {
        QFETCH(int, sensitivity);
        QFETCH(int, level);
        Fixture fx;
        MainForm& f = *fx.form;
        auto page = FollowingPage(f);
        f.Ui().sensitivitySlider.SetPosition(sensitivity);
        // No events are handled between the slider's move and the wait, so the redraw waited for
        // shows both the new threshold and the new level.
        const int before = page->Redraws();
        f.MeterCaptureFeed(Tone(level));
        QVERIFY(Redrawn(*page, before));

        LevelBar* bar = page->Bar();
        const int threshold = sensitivity * 10;
        QCOMPARE(bar->Level(), level);
        QCOMPARE(bar->Threshold(), threshold);
        const QImage image = bar->grab().toImage();
        const int mid = image.height() / 2;
        const int mark = bar->ColumnOf(threshold);
        const int end = bar->ColumnOf(level);
        // The mark stands the bar's whole height, over the fill.
        QVERIFY(Near(image.pixelColor(mark, 0), LevelBar::kMark));
        QVERIFY(Near(image.pixelColor(mark, mid), LevelBar::kMark));
        // The fill reaches the level, red only above the threshold; the peak stands at its end.
        const QColor fill = level > threshold ? LevelBar::kLoud : LevelBar::kQuiet;
        // Near the start, in the middle and just short of the peak. A column within one of the
        // mark is skipped, since the mark is painted over the fill.
        for (const int x : {2, end / 2, end - 2}) {
            if (std::abs(x - mark) <= 1) continue;
            QVERIFY2(Near(image.pixelColor(x, mid), fill), qPrintable(QString::number(x)));
        }
        // With level and threshold a column or less apart, the mark may cover the peak.
        if (std::abs(end - mark) > 1) QVERIFY(Near(image.pixelColor(end, mid), LevelBar::kPeak));
        // Just past the end there must be neither fill nor peak, which catches a bar drawn too
        // long. Near the right edge no such column is left to look at.
        if (end + 3 < image.width() - 1 && std::abs(end + 3 - mark) > 1) {
            const QColor after = image.pixelColor(end + 3, mid);
            QVERIFY2(!Near(after, fill) && !Near(after, LevelBar::kPeak), qPrintable(after.name()));
        }
        // The text gives the slider's position, not the threshold: 8 where the mark stands at 80.
        QVERIFY(page->Readout()->text().contains(QStringLiteral("порог %1").arg(sensitivity)));

        // Moving the sensitivity moves the mark.
        const int other = sensitivity == 10 ? 2 : 10;
        const int again = page->Redraws();
        // No samples are fed this time, so the slider alone has to bring the redraw.
        f.Ui().sensitivitySlider.SetPosition(other);
        QVERIFY(Redrawn(*page, again));
        const QImage moved = bar->grab().toImage();
        QVERIFY(Near(moved.pixelColor(bar->ColumnOf(other * 10), 0), LevelBar::kMark));
        QVERIFY(!Near(moved.pixelColor(mark, 0), LevelBar::kMark));
    }

    void theMeterRedrawsAtMost30TimesASecondAndNotWhileHidden() {
        Fixture fx;
        MainForm& f = *fx.form;
        auto page = FollowingPage(f);
        const std::vector<std::int16_t> block = Tone(40);
        const int before = page->Redraws();
        QElapsedTimer elapsed;
        elapsed.start();
        // A ride's smallest buffers, 220 of them a second.
        while (elapsed.elapsed() < 500) {
            f.MeterCaptureFeed(std::span<const std::int16_t>(block).first(100));
            QTest::qWait(4);
        }
        const int redraws = page->Redraws() - before;
        // The lower bound catches a steady stream of buffers that keeps putting the redraw off.
        QVERIFY2(redraws >= 5, qPrintable(QString::number(redraws)));
        // One redraw per 33 ms, and one more for the first: 500 ms allow 15 + 1 = 16. The time is
        // read after the count, so a slow machine only loosens the bound.
        QVERIFY2(redraws <= static_cast<int>(elapsed.elapsed() / 33) + 1,
                 qPrintable(QString::number(redraws)));

        page->hide();
        // Lets a redraw already under way at the moment of hiding finish before the count is
        // taken.
        QTest::qWait(50);
        const int hidden = page->Redraws();
        for (int i = 0; i < 20; ++i) f.MeterCaptureFeed(block);
        // A ride's Start resets the count meanwhile.
        f.OnSoundCountReset();
        // About three redraw intervals, long enough for a redraw that should not come to show
        // itself.
        QTest::qWait(100);
        QCOMPARE(page->Redraws(), hidden);
        // Shown again, it shows what changed meanwhile at once.
        page->show();
        // Nothing is waited for after show, so showing itself has to redraw, and exactly once.
        QCOMPARE(page->Redraws(), hidden + 1);
    }

    // The form meters for the page only while it is on screen: hidden behind another tab or minimized,
    // no buffer reaches the meter; shown again, the next one does.
    void theMeterIsFedOnlyWhileThePageShows() {
        Fixture fx;
        MainForm& f = *fx.form;
        auto page = FollowingPage(f);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        std::vector<std::int16_t> tap(4410, 0);
        // Fifty loud samples and then 4360 of silence: the quiet tail ends the sound, so the same
        // block fed again counts as another.
        std::fill(tap.begin(), tap.begin() + 50, std::int16_t{-20000});
        QVERIFY(f.MeterHeard().Listened());
        f.MeterCaptureFeed(tap);
        QCOMPARE(f.Meter().Sounds(), 1);

        page->hide();
        QVERIFY(!f.MeterHeard().Listened());
        const std::uint64_t generation = f.Meter().Generation();
        f.MeterCaptureFeed(tap);
        // The generation moves when the meter takes in a buffer, so an equal value means the
        // hidden page's tap never reached it.
        QCOMPARE(f.Meter().Generation(), generation);
        page->show();
        QVERIFY(f.MeterHeard().Listened());
        f.MeterCaptureFeed(tap);
        // Two, not three: the tap fed while hidden is lost, not kept for later.
        QCOMPARE(f.Meter().Sounds(), 2);

        page->showMinimized();
        // Minimizing takes effect through events from the window system, so this is retried,
        // whereas hide and show are checked at once.
        QTRY_VERIFY(!f.MeterHeard().Listened());
        page->showNormal();
        QTRY_VERIFY(f.MeterHeard().Listened());
        // Following a form while hidden, it does not watch until it shows.
        InputPage later;
        later.Follow(f, [](const std::function<void()>& action) { action(); });
        page.reset();
        // Holds only if the destroyed page has stopped listening and the hidden one has not begun.
        QVERIFY(!f.MeterHeard().Listened());
        later.show();
        QVERIFY(f.MeterHeard().Listened());
    }

    void theChooserListsTheInputsAndPicksOne() {
        Fixture fx;
        MainForm& f = *fx.form;
        auto page = FollowingPage(f);
        QComboBox* chooser = page->Chooser();
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->itemText(0), QStringLiteral("Встроенное аудио Аналоговый стерео (по умолчанию)"));
        QCOMPARE(chooser->itemText(1), QStringLiteral("USB Audio Device Моно"));
        QCOMPARE(chooser->currentIndex(), 0);
        QVERIFY(chooser->isEnabled());

        chooser->setCurrentIndex(1);
        // Qt emits activated when a user picks an item, not on setCurrentIndex, so the test emits
        // it by hand.
        emit chooser->activated(1);
        QCOMPARE(QString::fromStdString(f.Inputs().Chosen()), QString::fromStdString(kTwo.inputs[1].name));
        // The choice goes on to the ride's device, not just to the page.
        QCOMPARE(QString::fromStdString(fx.device.source), QString::fromStdString(kTwo.inputs[1].name));

        // While a ride listens the choice stays.
        f.Ui().startButton.Click();
        QVERIFY(!chooser->isEnabled());
        QVERIFY(page->Status()->text().contains(QStringLiteral("Идёт запись")));
        f.Ui().stopButton.Click();
        QVERIFY(chooser->isEnabled());

        // The chosen card unplugged: still the choice, listed as not connected.
        audio::InputSources one = kTwo;
        // Removes the USB input, the one chosen above.
        one.inputs.pop_back();
        fx.inputs.listener(one);
        // Still two: the one connected input and an entry for the missing choice.
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->currentIndex(), 1);
        QVERIFY(chooser->currentText().endsWith(QStringLiteral("— не подключён")));
        QVERIFY(page->Status()->text().contains(QStringLiteral("не подключён")));
    }

    void theCounterCountsTapsAndResets() {
        Fixture fx;
        MainForm& f = *fx.form;
        auto page = FollowingPage(f);
        std::vector<std::int16_t> tap(4410, 0);
        std::fill(tap.begin(), tap.begin() + 50, std::int16_t{-20000});
        // Waiting for the redraw in each round matters, because the label changes with the redraw
        // and not with the feed.
        for (int i = 0; i < 3; ++i) {
            const int before = page->Redraws();
            f.MeterCaptureFeed(tap);
            QVERIFY(Redrawn(*page, before));
            QCOMPARE(page->Count()->text(), QStringLiteral("Звуков услышано: %1").arg(i + 1));
        }
        const int before = page->Redraws();
        QTest::mouseClick(page->CountReset(), Qt::LeftButton);
        QVERIFY(Redrawn(*page, before));
        QCOMPARE(page->Count()->text(), QStringLiteral("Звуков услышано: 0"));
    }

    // In the window, under each desktop font: nothing of the page is clipped. With KORVANE_SCREENSHOT_DIR
    // set, the window is saved there as the page shows a tap.
    void thePageFitsInTheWindow() {
        Fixture fx;
        MainForm& f = *fx.form;
        qt::MainWindow window(f);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tabs = window.findChild<qt::TabStrip*>(QStringLiteral("pageTabs"));
        QVERIFY(tabs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(MainForm::kInputTab).center());
        QCOMPARE(f.Ui().pageTabs.TabIndex(), MainForm::kInputTab);
        // Going to the tab is what opens the meter's stream; no ride was started.
        QVERIFY(fx.meterDevice.IsOpen());
        auto* page = window.findChild<InputPage*>();
        QVERIFY(page && page->isVisible());
        f.ChooseInput(1);
        std::vector<std::int16_t> tap(735, 0);
        std::fill(tap.begin() + 200, tap.begin() + 260, std::int16_t{-14000});
        f.MeterCaptureFeed(tap);
        const int before = page->Redraws();
        // The quieter block comes before any events are handled, so the page is redrawn with both
        // the tap and what followed it.
        f.MeterCaptureFeed(Tone(30));
        QVERIFY(Redrawn(*page, before));

        QWidget* area = window.PageArea(QStringLiteral("InputPage"));
        QVERIFY(area);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Only direct children are measured, because a deeper widget's geometry is relative to
            // its own parent and not to the page.
            if (!w->isVisible() || w->parent() != page) continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                           : w->objectName();
            QVERIFY2(page->rect().contains(w->geometry()), qPrintable(name));
            QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(name));
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // A wrapped label is clipped when its lines need more height than it has, an
                // unwrapped one when its text is wider than the label.
                const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                     : label->fontMetrics().horizontalAdvance(label->text());
                QVERIFY2(needed <= (label->wordWrap() ? label->height() : label->width()), qPrintable(name));
            }
        }
        QVERIFY(area->rect().contains(page->geometry()));
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        // Saved after the checks, so a run that fails one of them leaves no picture.
        if (!dir.isEmpty()) window.grab().save(dir + QStringLiteral("/input.png"));

        // Another tab: the meter's stream closes.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QVERIFY(!fx.meterDevice.IsOpen());
    }
};

}  // namespace korvane

// Supplies main with the application object that widgets need, then runs the private slots, each
// fed by the rows of its _data slot where it has one. The class with Q_OBJECT is defined in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(korvane::InputPageTest)
#include "InputPageTest.moc"
