#include "qt/EditKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace korvane::qt {

namespace {

// The 8-bit character the box's filter is shown. A character beyond ASCII is shown as the first byte
// of its UTF-8 form: never a digit nor a control character, so a digit filter drops it.
char KeyChar(QChar ch) {
    if (ch.unicode() < 0x80) return static_cast<char>(ch.unicode());
    return QString(ch).toUtf8().at(0);
}

}  // namespace

EditKeyFilter::EditKeyFilter(QLineEdit& edit, KeyFilter filter, Stepper step)
    : QObject(&edit), edit_(edit), filter_(std::move(filter)), step_(std::move(step)) {
    // Composed input would bypass key presses; this box takes only what the filter lets through.
    edit_.setAttribute(Qt::WA_InputMethodEnabled, false);
    edit_.installEventFilter(this);
}

bool EditKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &edit_ || event->type() != QEvent::KeyPress || resending_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (step_ && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        step_(key->key() == Qt::Key_Up ? +1 : -1);
        return true;
    }
    const QString typed = key->text();
    // No character: cursor keys, Home, End, function keys. Delete carries DEL as its text but erases
    // rather than types, and Tab and Shift+Tab move the focus on.
    if (typed.isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
        key->key() == Qt::Key_Backtab)
        return false;

    QString taken;
    bool same = true;
    for (const QChar ch : typed) {
        const char original = KeyChar(ch);
        const char result = filter_(original);
        if (result == original) {
            taken += ch;
        } else {
            same = false;
            if (result != 0) taken += QChar(static_cast<uchar>(result));
        }
    }
    if (same) return false;
    if (!taken.isEmpty()) {
        // The filter replaced the character: the edit gets the replacement as if it had been typed.
        QKeyEvent replaced(QEvent::KeyPress, taken == QStringLiteral("\b") ? Qt::Key_Backspace : 0,
                           key->modifiers(), taken);
        resending_ = true;
        QCoreApplication::sendEvent(&edit_, &replaced);
        resending_ = false;
    }
    return true;
}

}  // namespace korvane::qt
