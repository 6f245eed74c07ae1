/*
 * Exercises the session layer against a SQLite file: transactional and auto-commit scopes,
 * page-by-page reading, batch inserts, and the log and sync settings of pooled connections.
 * get_db_session keeps only what is written inside begin, while get_autocommit_db_session keeps
 * each batch as it completes, and the tests choose between them on that difference. Results are
 * often read back through a second scope, so that uncommitted work does not count as stored.
 * Several tests judge the code by its log records, whose number and running totals show how a walk
 * moved through its pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "store/bulk_insert.hpp"
#include "store/diagnostic_record_do.hpp"
#include "store/medical_staff_do.hpp"
#include "store/model_query.hpp"
#include "store_fixture.hpp"
#include "util/json_text.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LogCapture;

// Each helper opens a scope of its own, so raw_count sees committed rows and not the pending work
// of a test.
class SessionTest : public testing::StoreTest {
protected:
    // Raw rows with A01 = org and B15 = n for n = first..first+count-1.
    void insert_raw(int count, const std::string& org = "H1", int first = 1) {
        InsertBatch batch{{"A01", "B15"}, {}};
        // B15 is written as text, which is why the tests compare it with "200" and not with a
        // number.
        for (int i = 0; i < count; ++i) batch.rows.push_back({org, std::to_string(first + i)});
        // begin is needed for the rows to outlive the scope.
        get_db_session([&](Session& s) { s.begin([&] { insert_ods_diagnostic_records(s, batch); }); });
    }
    std::int64_t raw_count() {
        return get_db_session([](Session& s) {
            // count(*) returns a row even for an empty table, so value() has an integer to unwrap.
            return as_integer(s.query_scalar("SELECT count(*) FROM ods_diagnostic_record")).value();
        });
    }
};

TEST_F(SessionTest, PagingOverEmptyTableIssuesOneQueryAndOneRecord) {
    LogCapture capture;
    int seen = 0;
    get_db_session([&](Session& s) {
        for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, 300)) {
            (void)row;
            ++seen;
        }
    });
    EXPECT_EQ(seen, 0);
    // A walk that finds nothing still logs once, with the count 0. The memory figure differs
    // between runs, so the pattern below fixes just its form.
    const auto records = capture.starting_with("Processed count:");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_THAT(records[0], ::testing::MatchesRegex(
                                "Processed count: 0 of pk_attr: OdsDiagnosticRecordDO\\.id - memory_info: [0-9.]+M"));
}

TEST_F(SessionTest, Paging600RowsInPagesOf300WhileWritingToAnotherTable) {
    insert_raw(600);
    LogCapture capture;
    std::vector<std::int64_t> ids;
    // An auto-commit session is used because the loop writes while the walk is still going; each
    // insert commits by itself, between reads of the other table.
    get_autocommit_db_session([&](Session& s) {
        for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, 300)) {
            ids.push_back(row.id());
            // The check writes checked rows between raw rows through the same session.
            insert_rows(s, DwDiagnosticRecordDO::table_info(), InsertBatch{{"A01"}, {{row.text(0).value()}}});
        }
    });
    // The table starts empty, so the ids run from 1 to 600, and the page border at 300 must
    // neither break the order nor change the total.
    ASSERT_EQ(ids.size(), 600u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 600);
    std::vector<std::string> counts;
    // The text after the count holds a changing memory figure, so each record is cut at " of ".
    // Two full pages give 300 and 600, and the closing record repeats 600.
    for (const auto& m : capture.starting_with("Processed count:")) counts.push_back(m.substr(0, m.find(" of ")));
    EXPECT_THAT(counts, ElementsAre("Processed count: 300", "Processed count: 600", "Processed count: 600"));
    EXPECT_EQ(get_db_session([](Session& s) {
                  return as_integer(s.query_scalar("SELECT count(*) FROM dw_diagnostic_record")).value();
              }),
              600);
}

TEST_F(SessionTest, PagingWithFilterVisitsOnlyMatchingRowsAcrossIdGaps) {
    // The ids run on across the calls: H1 gets 1 to 5, H2 gets 6 to 10 and H1 again 11 to 15.
    // Deleting 2, 3 and 12 removes the B15 values 2, 3 and 201, which leaves seven matching rows,
    // and the pages of two must step across the H2 block to reach them.
    insert_raw(5, "H1");
    insert_raw(5, "H2", 100);
    insert_raw(5, "H1", 200);
    get_db_session([](Session& s) {
        s.begin([&] { s.execute("DELETE FROM ods_diagnostic_record WHERE id IN (2, 3, 12)"); });
    });
    std::vector<std::string> b15;
    get_db_session([&](Session& s) {
        for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, 2, {column_eq("A01", "H1")})) {
            b15.push_back(*as_text(row.field("B15")));
        }
    });
    EXPECT_THAT(b15, ElementsAre("1", "4", "5", "200", "202", "203", "204"));
}

// The page-wise walk (reading on one thread for a consumer on another) refills one page vector in place:
// it must see the same rows and values as the row-wise walk, including values that change kind between
// the rows that reuse a slot, and write the same records.
TEST_F(SessionTest, PageWiseWalkRefillsItsPageAndMatchesTheRowWiseWalk) {
    // Row 4 belongs to H2 and is filtered out, so the pages are (1, 2), (3, 5) and (6, 7). B16C is
    // NULL in odd rows: the second slot goes from "2" to NULL and the first from NULL to "6", so a
    // value left over from an earlier page would show. B15 grows by seven characters per row,
    // which makes a stale length show too.
    InsertBatch batch{{"A01", "B15", "B16C"}, {}};
    for (int i = 1; i <= 7; ++i) {
        batch.rows.push_back({i == 4 ? "H2" : "H1", std::string(static_cast<std::size_t>(i * 7), 'x'),
                              i % 2 ? SqlValue{} : SqlValue{std::to_string(i)}});
    }
    get_db_session([&](Session& s) { s.begin([&] { insert_ods_diagnostic_records(s, batch); }); });
    // NULL gets a marker of its own, so that it cannot pass for an empty text.
    auto render = [](const OdsDiagnosticRecordDO& row) {
        return std::to_string(row.id()) + ":" + display_text(row.field("B15")) + ":" +
               (is_null(row.field("B16C")) ? "<null>" : display_text(row.field("B16C")));
    };
    const Criterion h1{column_eq("A01", "H1")};
    std::vector<std::string> row_wise, page_wise;
    LogCapture rows_capture;
    get_db_session([&](Session& s) {
        for (const auto& row : model_yield_limit<OdsDiagnosticRecordDO>(s, 2, h1)) row_wise.push_back(render(row));
    });
    // Taken before the second walk, because rows_capture is still alive then and this number must
    // cover the first walk alone.
    const auto row_records = rows_capture.starting_with("Processed count:").size();
    LogCapture pages_capture;
    get_db_session([&](Session& s) {
        auto walk = model_yield_limit<OdsDiagnosticRecordDO>(s, 2, h1);
        // Declared outside the loop so that next_page gets the same vector back each time and can
        // reuse its rows. They must be rendered before the next call, which replaces them.
        std::vector<OdsDiagnosticRecordDO> page;
        while (walk.next_page(page)) {
            EXPECT_LE(page.size(), 2u);
            for (const auto& row : page) page_wise.push_back(render(row));
        }
    });
    EXPECT_EQ(page_wise, row_wise);
    // Equality alone would also hold for two empty or equally wrong lists, so the size and two
    // rows are compared with fixed values.
    ASSERT_EQ(row_wise.size(), 6u);
    EXPECT_EQ(row_wise[1], "2:" + std::string(14, 'x') + ":2");
    EXPECT_EQ(row_wise[2], "3:" + std::string(21, 'x') + ":<null>");
    std::vector<std::string> counts;
    for (const auto& m : pages_capture.starting_with("Processed count:")) counts.push_back(m.substr(0, m.find(" of ")));
    EXPECT_EQ(counts.size(), row_records);
    EXPECT_THAT(counts, ElementsAre("Processed count: 2", "Processed count: 4", "Processed count: 6",
                                    "Processed count: 6"));
}

// Commits of a deferred-sync scope skip the wait for the disk only where that cannot damage the file (WAL,
// outside a transaction); the connection gets its setting back, also after a failure, and the pool hands
// out connections that sync.
TEST_F(SessionTest, DeferredSyncScopeRelaxesOnlyAutocommitWalSessionsAndRestores) {
    // SQLite reports 2 for FULL, which waits for the disk at each commit in WAL mode, and 1 for
    // NORMAL, which does not.
    auto synchronous = [](Session& s) { return as_integer(s.query_scalar("PRAGMA synchronous")).value(); };
    get_autocommit_db_session([&](Session& s) {
        EXPECT_EQ(display_text(s.query_scalar("PRAGMA journal_mode")), "wal");
        EXPECT_EQ(synchronous(s), 2);
        {
            // The inner block ends the life of this object before the next check, which expects 2
            // again.
            const DeferredSyncScope deferred(s);
            EXPECT_EQ(synchronous(s), 1);
            insert_raw(2);
        }
        EXPECT_EQ(synchronous(s), 2);
        try {
            // The exception first leaves atomic, which rolls the insert back, and then destroys
            // this object, which restores the setting. The final raw_count is therefore 2, the
            // rows from insert_raw alone.
            const DeferredSyncScope deferred(s);
            s.atomic([&] {
                s.execute("INSERT INTO ods_diagnostic_record (A01) VALUES ('H1')");
                throw std::runtime_error("stop");
            });
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(synchronous(s), 2);
        s.database().exec("PRAGMA synchronous=NORMAL");  // left relaxed: the pool resets it
    });
    get_autocommit_db_session([&](Session& s) { EXPECT_EQ(synchronous(s), 2); });
    // This scope is transactional, so the level must stay at 2; SQLite does not allow the setting
    // to change inside a transaction.
    get_db_session([&](Session& s) {
        const DeferredSyncScope deferred(s);
        EXPECT_EQ(synchronous(s), 2);
    });
    EXPECT_EQ(raw_count(), 2);
}

// Commits leave the copying of the log into the database file to the engine's thread: the committing
// connection makes no automatic checkpoints, and the file still grows soon after the commits.
TEST_F(SessionTest, EnginesThreadCopiesTheLogIntoTheFileAfterCommits) {
    get_autocommit_db_session([&](Session& s) {
        // With 0 SQLite starts no checkpoint from this connection's commits, so growth of the main
        // file has to come from elsewhere.
        EXPECT_EQ(as_integer(s.query_scalar("PRAGMA wal_autocheckpoint")).value(), 0);
        // Measured before the writes as the base. In WAL mode commits go to the log first, and the
        // main file grows only when a checkpoint copies them over.
        const auto size_before = std::filesystem::file_size(db_path_);
        // About 6 MB in 40 commits, past the 1000 log pages at which a commit wakes the thread.
        for (int commit = 0; commit < 40; ++commit) {
            InsertBatch batch{{"A01", "B15"}, {}};
            for (int i = 0; i < 100; ++i) batch.rows.push_back({"H1", std::string(1500, 'x')});
            insert_ods_diagnostic_records(s, batch);
        }
        // The copying happens on another thread, so the test polls every 5 ms, for about 10
        // seconds at most. It waits for 4 MB of the roughly 6 MB written, since the newest pages
        // may still be in the log.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::filesystem::file_size(db_path_) <= size_before + 4'000'000 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Checked again after the loop, because the loop also ends when the time runs out.
        EXPECT_GT(std::filesystem::file_size(db_path_), size_before + 4'000'000);
    });
    EXPECT_EQ(raw_count(), 4000);
}

// A batch that SQLite refuses part-way writes none of its rows, whether it is one statement (run without a
// transaction of its own in an auto-commit session) or several (run in one transaction).
TEST_F(SessionTest, RefusedBatchInsertWritesNoneOfItsRows) {
    const std::vector<std::string> columns = {"org_id", "org_name", "name",        "type",       "sex",        "birthday",
                                              "dep",    "license",  "declare_major", "title_level", "order_time", "deadline"};
    // null_name_at picks the row whose name is NULL; passing rows, one past the last index, gives
    // a batch without such a row.
    auto staff_batch = [&](std::size_t rows, std::size_t null_name_at) {
        InsertBatch batch{columns, {}};
        for (std::size_t r = 0; r < rows; ++r) {
            batch.rows.push_back({"H1", "一院", r == null_name_at ? SqlValue{} : SqlValue{"n"}, std::int64_t{1},
                                  std::int64_t{1}, "x", "d", "l", "m", std::int64_t{1}, "x", "x"});
        }
        return batch;
    };
    // Three rows of 12 columns are 36 values and take the single-statement path; 1200 rows are
    // 14,400 values and take the path with several statements.
    for (const std::size_t rows : {std::size_t{3}, std::size_t{1200}}) {
        SCOPED_TRACE(rows);
        get_autocommit_db_session([&](Session& s) {
            try {
                // The bad row comes last, so the rows ahead of it have already been processed when
                // SQLite refuses it.
                insert_rows(s, DwMedicalStaffDO::table_info(), staff_batch(rows, rows - 1));
                ADD_FAILURE() << "the refused row passed";
            } catch (const SQLite::Exception& e) {
                EXPECT_THAT(e.what(), HasSubstr("NOT NULL constraint failed: dw_medical_staff.name"));
            }
            // A transaction left open here would take in the later statements of this session, and
            // their rows would not be committed one by one.
            EXPECT_FALSE(s.in_transaction());
            EXPECT_EQ(as_integer(s.query_scalar("SELECT count(*) FROM dw_medical_staff")).value(), 0);
            // The same session must still work after the failure, which a batch without a NULL
            // name shows.
            insert_rows(s, DwMedicalStaffDO::table_info(), staff_batch(rows, rows));
            EXPECT_EQ(as_integer(s.query_scalar("SELECT count(*) FROM dw_medical_staff")).value(),
                      static_cast<std::int64_t>(rows));
            // Empties the table for the next size, whose first count expects 0.
            s.execute("DELETE FROM dw_medical_staff");
        });
    }
}

TEST_F(SessionTest, FailureInTransactionalScopeRollsBackEverything) {
    insert_raw(3);
    // Partial outcomes would give other counts: keeping the insert alone makes 5, and keeping both
    // steps makes 2. A full rollback leaves the 3 rows from before.
    EXPECT_THROW(get_db_session([&](Session& s) {
                     s.begin([&] {
                         insert_ods_diagnostic_records(s, InsertBatch{{"A01"}, {{"X"}, {"Y"}}});
                         s.execute("DELETE FROM ods_diagnostic_record WHERE A01 = 'H1'");
                         throw std::runtime_error("import failed");
                     });
                 }),
                 std::runtime_error);
    EXPECT_EQ(raw_count(), 3);
}

TEST_F(SessionTest, AutocommitScopeKeepsBatchesWrittenBeforeAFailure) {
    // Two rows from the first batch and one from the second are already committed when the
    // exception comes, hence 3.
    EXPECT_THROW(get_autocommit_db_session([&](Session& s) {
                     insert_ods_diagnostic_records(s, InsertBatch{{"A01"}, {{"X"}, {"Y"}}});
                     insert_ods_diagnostic_records(s, InsertBatch{{"A01"}, {{"Z"}}});
                     throw std::runtime_error("check failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(raw_count(), 3);
}

TEST_F(SessionTest, UncommittedReadsAndWritesOutsideBeginEndWithTheScope) {
    // The insert itself succeeds, but it runs outside begin, so nothing commits it and the end of
    // the scope drops it.
    get_db_session([](Session& s) { insert_ods_diagnostic_records(s, InsertBatch{{"A01"}, {{"X"}}}); });
    EXPECT_EQ(raw_count(), 0);
}

TEST_F(SessionTest, ScopeWritesMemoryRecordOnlyOnNormalEnd) {
    LogCapture capture;
    get_db_session([](Session&) {});
    EXPECT_EQ(capture.starting_with("memory_info: ").size(), 1u);
    EXPECT_THROW(get_db_session([](Session&) { throw std::runtime_error("x"); }), std::runtime_error);
    // The capture goes on counting across both scopes, so 1 here means that the failed scope added
    // no record.
    EXPECT_EQ(capture.starting_with("memory_info: ").size(), 1u);
}

TEST_F(SessionTest, InsertRejectsUnknownColumnsAndWritesNothing) {
    get_db_session([](Session& s) {
        s.begin([&] {
            // The macros catch the exceptions, so begin ends normally. The count of 0 at the end
            // therefore shows that the refused inserts wrote nothing, not that a rollback removed
            // their rows. SQL cannot take column names as bound parameters, so an unknown name has
            // to be stopped before it reaches the statement text.
            EXPECT_THROW(insert_ods_diagnostic_records(s, InsertBatch{{"A01", "A01; DROP TABLE x"}, {{"a", "b"}}}),
                         std::invalid_argument);
            // One column but two values: a row must be as wide as the column list.
            EXPECT_THROW(insert_ods_diagnostic_records(s, InsertBatch{{"A01"}, {{"a", "b"}}}), std::invalid_argument);
            EXPECT_THROW(build_where(OdsDiagnosticRecordDO::table_info(), {column_eq("nope", 1)}),
                         std::invalid_argument);
        });
    });
    EXPECT_EQ(raw_count(), 0);
}

TEST_F(SessionTest, LargeInsertSpansSeveralStatementsAndKeepsOrder) {
    InsertBatch batch{{}, {}};
    // The index wraps after 90 fields, so the last 30 picks repeat the first 30. Sorting brings
    // the repeats together, since unique drops only equal neighbours, and at most 90 columns
    // remain.
    for (std::size_t i = 0; i < 120; ++i) batch.columns.emplace_back(diagnostic_record_fields[i % 90].code);
    std::sort(batch.columns.begin(), batch.columns.end());
    batch.columns.erase(std::unique(batch.columns.begin(), batch.columns.end()), batch.columns.end());
    for (int r = 0; r < 1000; ++r) {
        std::vector<SqlValue> row(batch.columns.size(), SqlValue{std::string("v")});
        // The first column carries the row number, so the row with the highest id must hold 999 if
        // the order survives the split into statements.
        row[0] = std::to_string(r);
        batch.rows.push_back(row);
    }
    get_db_session([&](Session& s) { s.begin([&] { insert_ods_diagnostic_records(s, batch); }); });
    EXPECT_EQ(raw_count(), 1000);
    get_db_session([&](Session& s) {
        const auto last = s.query_scalar("SELECT " + quote_identifier(batch.columns[0]) +
                                         " FROM ods_diagnostic_record ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(*as_text(last), "999");
    });
}

TEST_F(SessionTest, JsonColumnTextKeepsCharactersAndIsoDateTimes) {
    // The keys are not in alphabetical order, so the expected text also shows that the order of
    // insertion is kept.
    const JsonObject slots{{"C49x02", DateTime::from_parts(2024, 5, 1, 10, 30)}, {"C06x05C", "出院"}};
    get_db_session([&](Session& s) {
        s.begin([&] {
            insert_rows(s, DwDiagnosticRecordDO::table_info(),
                        InsertBatch{{"C49x02_05"}, {{to_json_text(slots)}}});
        });
    });
    get_db_session([](Session& s) {
        EXPECT_EQ(*as_text(s.query_scalar("SELECT C49x02_05 FROM dw_diagnostic_record")),
                  "{\"C49x02\": \"2024-05-01T10:30:00\", \"C06x05C\": \"出院\"}");
        const auto rows = query_all<DwDiagnosticRecordDO>(s);
        ASSERT_EQ(rows.size(), 1u);
        const auto parsed = rows[0].json(diag_field("C49x02_05"));
        ASSERT_TRUE(parsed);
        // Reading back gives the date as its ISO text, not as a DateTime.
        EXPECT_EQ((*parsed)[0], (std::pair<std::string, std::string>{"C49x02", "2024-05-01T10:30:00"}));
        EXPECT_EQ((*parsed)[1].second, "出院");
    });
}

// This is a plain TEST without the fixture, so it installs an engine of its own and takes it out
// again at the end.
TEST(EngineTest, MissingDatabaseFileFailsTheFirstStatementAndCreatesNothing) {
    const auto path = testing::test_tmp_dir() / "store_no_such.db";
    // Clears a file left by an earlier run, which would let the open succeed; remove returns false
    // without an error when there is none.
    std::filesystem::remove(path);
    install_engine(std::make_shared<Engine>(path));
    try {
        // SELECT 1 touches no table, so a failure here points to opening the file and not to a
        // missing schema.
        get_db_session([](Session& s) { s.query_scalar("SELECT 1"); });
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("store_no_such.db"));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    install_engine(nullptr);
}

TEST_F(SessionTest, MissingTableFailsTheStatementWithSQLiteText) {
    // begin commits the drop, so the next scope finds the table gone.
    get_db_session([](Session& s) { s.begin([&] { s.execute("DROP TABLE dim_sex"); }); });
    try {
        get_db_session([](Session& s) { s.query_scalar("SELECT count(*) FROM dim_sex"); });
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("no such table: dim_sex"));
    }
}

TEST_F(SessionTest, ConnectionsAreReusedAcrossScopes) {
    get_db_session([](Session& s) { s.query_scalar("SELECT 1"); });
    // The pointer is kept for comparison and is not dereferenced. The scopes run one after
    // another, so the connection is free again when the next scope asks for one.
    const sqlite3* first = nullptr;
    get_db_session([&](Session& s) { first = s.database().getHandle(); });
    get_db_session([&](Session& s) { EXPECT_EQ(s.database().getHandle(), first); });
}

}  // namespace
}  // namespace qelvora
