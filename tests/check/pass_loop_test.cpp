// The pass loop's stages (reading, checking, writing on three threads): batches at the flush positions,
// progress at its positions, and a failure of any stage ending the pass with what was written before it.
#include <gmock/gmock.h>

#include <mutex>
#include <stdexcept>

#include "check_fixture.hpp"

namespace qelvora::testing {
namespace {

using ::testing::ElementsAre;

class PassLoop : public ValidationCoreInterfaceService {
  public:
    using ValidationCoreInterfaceService::run_pass_loop;
};

struct LoopRun {
    std::vector<std::vector<std::int64_t>> written;  // the ids of each inserted batch
    std::vector<std::string> progress;
    std::string failure;
};

// Ten raw rows (ids 1-10); low_batch_size is 3 and update_progress_batch 2. Rows 6 and 9 do not convert
// and row 5 is left out. Row fail_row fails its check; the
// insert_fail-th insert (1-based) fails; a criterion on an unknown column fails the reading.
class PassLoopTest : public CheckTest {
  protected:
    LoopRun run(std::int64_t fail_row, int insert_fail, Criterion criterion = {}) {
        std::vector<RawRow> rows(10, good_record());
        insert_records(rows);
        LoopRun out;
        std::mutex mutex;
        ChainProgressDTO chain([&](int, const ChainProgressNodeDTO*, const std::optional<std::string>& message) {
            std::lock_guard lock(mutex);
            if (message) out.progress.push_back(*message);
        });
        int inserts = 0;
        try {
            get_autocommit_db_session([&](Session& s) {
                PassLoop::run_pass_loop<OdsDiagnosticRecordDO, std::int64_t>(
                    s, chain, 10, criterion,
                    [&](const OdsDiagnosticRecordDO& row, std::vector<std::int64_t>& kept) {
                        if (row.id() == fail_row) throw std::runtime_error("check failed");
                        const bool converts = row.id() != 6 && row.id() != 9;
                        if (converts && row.id() != 5) kept.push_back(row.id());  // row 5 is left out
                        return converts;
                    },
                    [&](Session&, std::vector<std::int64_t>& kept) {
                        if (++inserts == insert_fail) throw std::runtime_error("insert failed");
                        out.written.push_back(kept);
                    },
                    [](std::int64_t i) { return "at " + std::to_string(i); }, "done");
            });
        } catch (const std::exception& e) {
            out.failure = e.what();
        }
        return out;
    }
};

TEST_F(PassLoopTest, BatchesAtFlushPositionsProgressAtItsPositionsThenTheRest) {
    const LoopRun r = run(0, 0);
    EXPECT_EQ(r.failure, "");
    // Flush positions are 2, 5 and 8, but rows 6 and 9 there do not convert: no batch goes out and row 9
    // (position 8) reports no progress, so the second batch waits for the end. Row 5 is left out.
    EXPECT_THAT(r.written, ElementsAre(ElementsAre(1, 2, 3), ElementsAre(4, 7, 8, 10)));
    EXPECT_THAT(r.progress, ElementsAre("at 0", "at 2", "at 4", "at 6", "done"));
}

TEST_F(PassLoopTest, AFailingStageEndsThePassKeepingWhatWasWrittenBefore) {
    struct Case {
        const char* name;
        std::int64_t fail_row;
        int insert_fail;
        Criterion criterion;
        std::string failure;
        std::size_t written;
    };
    const std::vector<Case> cases = {
        {"check", 5, 0, {}, "check failed", 1},
        {"insert", 0, 2, {}, "insert failed", 1},
        {"read", 0, 0, {column_eq("no_such_column", "x")}, "unknown column no_such_column of ods_diagnostic_record", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const LoopRun r = run(c.fail_row, c.insert_fail, c.criterion);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.written.size(), c.written);
        EXPECT_TRUE(std::find(r.progress.begin(), r.progress.end(), "done") == r.progress.end());
    }
}

}  // namespace
}  // namespace qelvora::testing
