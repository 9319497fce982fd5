#pragma once

#include <QString>
#include <string>

namespace korvane::qt {

// The core keeps every text as UTF-8.
inline QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string ToCore(const QString& text) {
    return text.toStdString();
}

}  // namespace korvane::qt
