#pragma once
// One stage of a long task (import, check, calculation, record export, packing), logged at its end with
// its wall time and the process's peak resident size so far: the figures a batch run is measured by.
#include <chrono>
#include <string>

namespace qelvora {

class StageLog {
public:
    explicit StageLog(std::string name);
    // "stage {name}: {seconds} s, peak memory {MB} MB, memory now {USS}"; also when the stage fails.
    ~StageLog();
    StageLog(const StageLog&) = delete;
    StageLog& operator=(const StageLog&) = delete;

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace qelvora
