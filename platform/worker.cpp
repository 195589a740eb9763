#include "platform/worker.h"

#include <cfenv>

#include "platform/platform.h"

namespace platform {

namespace {

thread_local WorkerRecord* record = nullptr;

void needuser() {
    if (record) record->neededUser = true;
}

class WorkerPlatform final : public Platform {
public:
    void appendResultsLine(const std::string&) override { needuser(); }
    void clearResults() override { needuser(); }
    Answer messageBox(const std::string&, const std::string&, Buttons b) override {
        needuser();
        return defaultAnswer(b);
    }
    int choose(const std::string&, const std::string&, const std::vector<std::string>&,
               int d) override {
        needuser();
        return d;
    }
    bool askText(const std::string&, const std::string&, std::string&) override {
        needuser();
        return false;
    }
    bool formAnswer(const std::string&, std::string&) override {
        needuser();
        return false;
    }
    void notice(const std::string&) override { needuser(); }
    bool answerQueued() override { return false; }
    bool interactive() override { return false; }
};

}  // namespace

WorkerRecord* workerRecord() { return record; }

Platform& workerPlatform() {
    static WorkerPlatform p;
    return p;
}

WorkerScope::WorkerScope(WorkerRecord& r)
    : record_(r), outer_(record), outerFlags_(std::fetestexcept(FE_ALL_EXCEPT)) {
    record = &r;
    std::feclearexcept(FE_ALL_EXCEPT);
}

WorkerScope::~WorkerScope() {
    record_.floatFlags |= std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (outerFlags_) std::feraiseexcept(outerFlags_);
    record = outer_;
}

void raiseFloatFlags(const WorkerRecord& r) {
    if (r.floatFlags) std::feraiseexcept(r.floatFlags);
}

}  // namespace platform
