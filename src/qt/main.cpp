#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <memory>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"
#include "audio/PulseCaptureDevice.h"
#include "audio/PulseInputDirectory.h"
#include "qt/LoopDriver.h"
#include "qt/MainWindow.h"
#include "qt/QtDialogs.h"
#include "qt/QtTranslations.h"
#include "qt/Text.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace {

// The sound source the window listens to.
std::unique_ptr<korvane::audio::CaptureDevice> MakeCaptureDevice(korvane::ui::EventLoop& loop) {
    return std::make_unique<korvane::audio::PulseCaptureDevice>(loop);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace korvane;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    // Qt's file dialog and the standard buttons speak Russian, as the form does, in every locale.
    qt::LoadQtTranslations(app, QLocale(QLocale::Russian, QLocale::Russia));
    // Wayland desktops find the taskbar icon through the desktop entry's name.
    QGuiApplication::setDesktopFileName(QStringLiteral("korvane"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/korvane-48.png"));
    icon.addFile(QStringLiteral(":/icons/korvane-256.png"));
    QApplication::setWindowIcon(icon);
    // Empty: the window's titles name the program themselves (see MainWindow).
    QGuiApplication::setApplicationDisplayName(QString(""));

    ui::SteadyClock clock;
    ui::EventLoop loop(clock);
    qt::QtDialogs dialogs;
    qt::LoopDriver driver(loop);
    // Declared after the driver: the device, whose thread posts to the loop, stops first.
    const std::unique_ptr<audio::CaptureDevice> capture = MakeCaptureDevice(loop);
    // The inputs to choose from, and the level meter's own stream on the chosen one.
    audio::PulseInputDirectory inputs(loop);
    const std::unique_ptr<audio::CaptureDevice> meterCapture = MakeCaptureDevice(loop);

    FormEnv env{loop, dialogs, *capture, qt::ToCore(QLocale::system().decimalPoint())};
    env.inputs = &inputs;
    env.meterCapture = meterCapture.get();
    env.savesSettings = true;
    MainForm form(env);
    // The window's loop runs in real time: an export's bytes are built on a thread of their own.
    form.Exports().SetWorker(std::make_unique<ThreadExportWorker>());
    loop.Dispatch([&] { form.OnCreate(); });

    qt::MainWindow window(form);
    dialogs.SetParent(&window);
    QObject::connect(&window, &qt::MainWindow::ActionDone, &driver, &qt::LoopDriver::Rearm);
    window.PlaceWindow();
    window.show();
    driver.Serve();
    return QApplication::exec();
}
