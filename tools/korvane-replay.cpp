// korvane-replay: re-times a recorded race with the timer's own rules. See ReplayUsage() or
// korvane-replay(1).

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "replay/Replay.h"

#ifdef KORVANE_REPLAY_PDF
#include <QGuiApplication>

#include "qt/ResultsPrinter.h"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef KORVANE_REPLAY_PDF
    std::unique_ptr<QGuiApplication> app;
    korvane::replay::SetPdfMaker([&app, argc, argv](const korvane::ResultsSheet& sheet, std::string& bytes,
                                                    std::string& error) mutable {
        // Fonts need an application; no window is ever shown, so none needs a display.
        if (!QGuiApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        QByteArray pdf;
        QString problem;
        if (!korvane::qt::ResultsPdf(sheet, pdf, problem)) {
            error = problem.toStdString();
            return false;
        }
        bytes.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        return true;
    });
#endif
    return korvane::replay::ReplayMain(args, std::cout, std::cerr);
}
