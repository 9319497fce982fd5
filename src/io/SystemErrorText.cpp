/*
 * Turns an errno value into a short Russian phrase and tells a full disk from other failures.
 * WriteFailureReason falls back on these phrases for codes it does not word itself, so its own
 * texts for ENOENT, ENOTDIR, EACCES and EPERM take precedence on a failed write.
 */
#include "io/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace korvane {

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "превышена дисковая квота";
        case EFBIG:
            return "файл слишком велик";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "диск только для чтения";
        case ENOENT:
            return "нет такого файла или папки";
        case ENOTDIR:
            return "путь не ведёт в папку";
        case EIO:
            return "ошибка ввода-вывода";
        case EISDIR:
            return "под этим именем уже есть папка";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EEXIST:
            return "нужное для записи имя уже занято";
        default:
            // The C library's text follows the process's locale, so it need not be Russian.
            return std::strerror(errorNumber);
    }
}

bool IsDiskFull(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

}  // namespace korvane
