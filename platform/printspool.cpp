#include "platform/printspool.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/home.h"
#include "platform/platform.h"

namespace platform {

int (*printDialogRenderer)(const PrintJob& job, std::string& where) = nullptr;

std::string spoolPrintJob(const PrintJob& job) {
    if (printDialogRenderer) {
        std::string where;
        switch (printDialogRenderer(job, where)) {
            case 1: current().notice("[Print: " + job.title + "] " + where); return where;
            case 0: return "-";
            default: break;
        }
    }
    const char* ext = job.text ? ".txt" : ".wmf";
    for (int n = 1; n < 100000; ++n) {
        const std::string name = "jexprint" + std::to_string(n) + ext;
        if (fileExists(name) || directoryExists(name)) continue;
        ReplacingFile file(name);
        std::FILE* f = file.open("wb");
        if (!f || std::fwrite(job.content.data(), 1, job.content.size(), f) != job.content.size() ||
            !file.commit())
            return "";
        current().notice("[Print: " + job.title + "] " + name);
        return name;
    }
    return "";
}

}  // namespace platform
