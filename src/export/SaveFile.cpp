#include "export/SaveFile.h"

#include "app/AtomicFile.h"

namespace korvane {

void SaveExportFile(const std::string& path, std::string_view bytes) {
    try {
        WriteFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw Error("Не удалось сохранить файл «" + path + "»: " + WriteFailureReason(e.Code()));
    }
}

}  // namespace korvane
