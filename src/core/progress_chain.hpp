#pragma once
// Nested progress: each level reports its own step k of n; the chain turns them into one percentage.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelvora {

struct ChainProgressNodeDTO {
    long long progress_max = 1;      // 进度范围最大值
    long long current_progress = 0;  // 目前进度
};

// (overall percent, the tail node or null, message)
using ProgressCallback = std::function<void(int, const ChainProgressNodeDTO*, const std::optional<std::string>&)>;

class ChainProgressDTO {
public:
    // The root node (1, 0) and a callback that does nothing unless one is given.
    ChainProgressDTO();
    explicit ChainProgressDTO(ProgressCallback callback);

    // A deep copy with a new tail; this chain is not changed, the callback is shared.
    ChainProgressDTO create_sub_chain_progress(long long progress_max, long long current_progress = 0) const;
    ChainProgressDTO& set_tail_current_progress(long long current_progress);
    ChainProgressDTO& set_tail_completed_progress();
    // Sum over levels of c_k / (m_0 ... m_k), levels of 0 steps skipped, times 100, rounded half to even.
    int get_overall_progress() const;
    void notify_external(const std::optional<std::string>& message = std::nullopt) const;

    const std::vector<ChainProgressNodeDTO>& internal_chain_progress_list() const { return nodes_; }
    const ChainProgressNodeDTO& tail() const { return nodes_.back(); }

private:
    std::vector<ChainProgressNodeDTO> nodes_;
    std::shared_ptr<const ProgressCallback> callback_;
};

// The window's callback in a form without Qt: percent to one output, "本轮进度完成 {c}/{m}: {message}" to
// the other; either may be absent.
ProgressCallback get_cs_common_update_progress_callback(std::function<void(int)> progress_signal,
                                                        std::function<void(const std::string&)> info_signal);

}  // namespace qelvora
