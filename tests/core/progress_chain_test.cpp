#include <gtest/gtest.h>

#include "core/progress_chain.hpp"

namespace qelvora {
namespace {

ChainProgressDTO chain_of(std::initializer_list<std::pair<long long, long long>> levels) {
    ChainProgressDTO chain;
    bool root = true;
    for (const auto& [m, c] : levels) {
        if (root) {
            // The root is (1, 0) by construction; the tables below always start with it.
            EXPECT_EQ(m, 1);
            chain.set_tail_current_progress(c);
            root = false;
        } else {
            chain = chain.create_sub_chain_progress(m, c);
        }
    }
    return chain;
}

TEST(ChainProgress, WorkedExamples) {
    const std::pair<ChainProgressDTO, int> cases[] = {
        {chain_of({{1, 0}}), 0},
        {chain_of({{1, 0}, {2, 0}, {1000, 500}}), 25},
        {chain_of({{1, 0}, {2, 1}, {1000, 500}}), 75},
        {chain_of({{1, 0}, {2, 2}}), 100},
        {chain_of({{1, 1}}), 100},
        {chain_of({{1, 0}, {4, 1}, {1, 0}, {2, 1}, {11, 5}, {2000, 1000}}), 44},
        {chain_of({{1, 0}, {0, 0}}), 0},
        {chain_of({{1, 0}, {8, 1}}), 12},     // 12.5 goes to the even neighbour
        {chain_of({{1, 0}, {8, 3}}), 38},     // 37.5 goes up to the even neighbour
        {chain_of({{1, 0}, {0, 0}, {4, 1}}), 25},  // a level of 0 steps does not scale those below
    };
    for (const auto& [chain, percent] : cases) EXPECT_EQ(chain.get_overall_progress(), percent);
}

TEST(ChainProgress, SubChainsAreCopies) {
    ChainProgressDTO parent;
    parent = parent.create_sub_chain_progress(2, 1);
    ChainProgressDTO sub = parent.create_sub_chain_progress(10);
    EXPECT_EQ(sub.get_overall_progress(), 50);
    sub.set_tail_completed_progress();
    EXPECT_EQ(sub.get_overall_progress(), 100);
    EXPECT_EQ(parent.get_overall_progress(), 50);
    parent.set_tail_completed_progress();
    EXPECT_EQ(sub.internal_chain_progress_list()[1].current_progress, 1);
}

TEST(ChainProgress, CallbackComposesTheText) {
    std::vector<int> percents;
    std::vector<std::string> texts;
    ChainProgressDTO root(get_cs_common_update_progress_callback([&](int p) { percents.push_back(p); },
                                                                 [&](const std::string& t) { texts.push_back(t); }));
    auto sub = root.create_sub_chain_progress(2);
    sub.set_tail_completed_progress().notify_external();
    sub.set_tail_current_progress(1).notify_external("病案首页");
    EXPECT_EQ(percents, (std::vector<int>{100, 50}));
    EXPECT_EQ(texts, (std::vector<std::string>{"本轮进度完成 2/2: ", "本轮进度完成 1/2: 病案首页"}));

    // Either output may be absent; the default chain reports to nobody.
    ChainProgressDTO only_text(get_cs_common_update_progress_callback({}, [&](const std::string& t) { texts.push_back(t); }));
    only_text.notify_external("x");
    EXPECT_EQ(texts.back(), "本轮进度完成 0/1: x");
    ChainProgressDTO silent;
    silent.set_tail_completed_progress().notify_external("nobody");
}

}  // namespace
}  // namespace qelvora
