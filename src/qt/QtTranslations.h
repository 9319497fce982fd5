#pragma once

class QCoreApplication;
class QLocale;

namespace korvane::qt {

// Qt's own texts (the file dialog's labels, the message boxes' standard buttons) in the language of
// `locale`, from the translations installed with Qt. Without them the window stays as it is: its own
// texts are Russian already. Returns whether a translation was found.
bool LoadQtTranslations(QCoreApplication& app, const QLocale& locale);

}  // namespace korvane::qt
