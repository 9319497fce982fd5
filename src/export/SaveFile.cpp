#include "export/SaveFile.h"

#include "io/AtomicFile.h"

namespace korvane {

void SaveExportFile(const std::string& path, std::string_view bytes) {
    // An export may go to any folder, where start-up cleans nothing: what a killed export of the same
    // name left there goes now.
    RemoveStaleTemporariesOf(path);
    try {
        WriteFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw Error("Не удалось сохранить файл «" + path + "»: " + WriteFailureReason(e.Code()));
    }
}

}  // namespace korvane
