#include "core/progress_chain.hpp"

#include <cmath>

#include <fmt/format.h>

namespace qelvora {

ChainProgressDTO::ChainProgressDTO() : ChainProgressDTO(ProgressCallback{}) {}

ChainProgressDTO::ChainProgressDTO(ProgressCallback callback)
    : nodes_{ChainProgressNodeDTO{1, 0}}, callback_(std::make_shared<const ProgressCallback>(std::move(callback))) {}

ChainProgressDTO ChainProgressDTO::create_sub_chain_progress(long long progress_max, long long current_progress) const {
    ChainProgressDTO copy = *this;
    copy.nodes_.push_back(ChainProgressNodeDTO{progress_max, current_progress});
    return copy;
}

ChainProgressDTO& ChainProgressDTO::set_tail_current_progress(long long current_progress) {
    nodes_.back().current_progress = current_progress;
    return *this;
}

ChainProgressDTO& ChainProgressDTO::set_tail_completed_progress() {
    nodes_.back().current_progress = nodes_.back().progress_max;
    return *this;
}

int ChainProgressDTO::get_overall_progress() const {
    double total = 0;
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        const auto& node = nodes_[k];
        double value = node.progress_max == 0
                           ? 0.0
                           : static_cast<double>(node.current_progress) / static_cast<double>(node.progress_max);
        for (std::size_t j = 0; j < k; ++j)
            if (nodes_[j].progress_max != 0) value *= 1.0 / static_cast<double>(nodes_[j].progress_max);
        total += value;
    }
    // nearbyint rounds an exact half to the even neighbour under the default rounding mode.
    return static_cast<int>(std::nearbyint(total * 100.0));
}

void ChainProgressDTO::notify_external(const std::optional<std::string>& message) const {
    if (*callback_) (*callback_)(get_overall_progress(), &nodes_.back(), message);
}

ProgressCallback get_cs_common_update_progress_callback(std::function<void(int)> progress_signal,
                                                        std::function<void(const std::string&)> info_signal) {
    return [progress_signal = std::move(progress_signal), info_signal = std::move(info_signal)](
               int percent, const ChainProgressNodeDTO* tail, const std::optional<std::string>& message) {
        const std::string text =
            fmt::format("本轮进度完成 {}/{}: {}", tail ? tail->current_progress : 0, tail ? tail->progress_max : 0,
                        message.value_or(std::string()));
        if (progress_signal) progress_signal(percent);
        if (info_signal) info_signal(text);
    };
}

}  // namespace qelvora
