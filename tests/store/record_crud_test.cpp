/*
 * Tests the record queries and deletions on raw and checked tables, with small data sets whose
 * results can be counted by hand. Data is usually written inside begin in one scope and read in a
 * later one, so the readers work on committed rows; the secure_delete test stays in one
 * auto-commit scope, because it watches a setting of the connection. Raw rows go in as text
 * batches, while checked rows are typed values placed by diag_field, and the same lookup reads
 * fields back from loaded rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

#include "store/bulk_insert.hpp"
#include "store/model_query.hpp"
#include "store/preview_query.hpp"
#include "store/record_crud.hpp"
#include "store_fixture.hpp"

namespace qelvora {
namespace {

using ::testing::ElementsAre;

// Builds a checked record with just A01 and A02 filled. The empty braces leave the other fields at
// their default, and tests set more of them on the returned value.
DiagnosticRecordValues checked(std::string a01, std::string a02) {
    DiagnosticRecordValues v{};
    v[diag_field("A01")] = a01;
    v[diag_field("A02")] = a02;
    return v;
}

class RecordCrudTest : public testing::StoreTest {};

TEST_F(RecordCrudTest, HospitalMapListsStaffHospitalsFirstAndTakesFrontPageNames) {
    get_db_session([](Session& s) {
        s.begin([&] {
            // H2 stands before H1 and appears twice, so the result shows both the order of first
            // appearance and which name is taken.
            s.execute("INSERT INTO dw_medical_staff (org_id, org_name, name, type, sex, birthday, dep, license, "
                      "declare_major, title_level, order_time, deadline) VALUES "
                      "('H2', '员工表名称', 'n', 1, 1, 'x', 'd', 'l', 'm', 1, 'x', 'x'), "
                      "('H1', '一院', 'n', 1, 1, 'x', 'd', 'l', 'm', 1, 'x', 'x'), "
                      "('H2', '第二行名称', 'n', 1, 1, 'x', 'd', 'l', 'm', 1, 'x', 'x')");
            insert_diagnostic_records_dto_list(s, {checked("H3", "三院"), checked("H2", "首页名称"),
                                                   checked("H2", "首页第二行")});
        });
    });
    testing::LogCapture capture;
    const auto map = get_db_session(
        [](Session& s) { return get_unique_org_id_org_name_dict_in_both_dw_diagnostic_and_medical(s); });
    // Staff hospitals come first, H2 and then H1, and H3 follows because just the front pages have
    // it. H2 keeps its place, but its name is replaced by 首页名称, the first of its two front-page
    // names. H1 has no front page and keeps the staff name.
    std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
    EXPECT_THAT(entries, ElementsAre(std::pair<std::string, std::string>{"H2", "首页名称"},
                                     std::pair<std::string, std::string>{"H1", "一院"},
                                     std::pair<std::string, std::string>{"H3", "三院"}));
    // Each source logs a hospital once, with the name from its first row, so the second H2 rows do
    // not show up.
    EXPECT_THAT(capture.starting_with("In Dw"),
                ElementsAre("In DwMedicalStaffDO - org_id: H2, org_name: 员工表名称",
                            "In DwMedicalStaffDO - org_id: H1, org_name: 一院",
                            "In DwDiagnosticRecordDO - org_id: H3, org_name: 三院",
                            "In DwDiagnosticRecordDO - org_id: H2, org_name: 首页名称"));
}

TEST_F(RecordCrudTest, CountsDeletesPagesAndDischargeRange) {
    InsertBatch batch{{"A01", "B15", "B16C"}, {}};
    for (int i = 1; i <= 150; ++i) {
        // Odd rows go to H1 and even rows to H2, 75 each. B16C is NULL when i is divisible by 3,
        // so both NULL and 03 occur.
        batch.rows.push_back({i % 2 ? "H1" : "H2", "t" + std::to_string(i), i % 3 ? SqlValue{"03"} : SqlValue{}});
    }
    get_db_session([&](Session& s) {
        s.begin([&] {
            insert_ods_diagnostic_records(s, batch);
            auto a = checked("H1", "一院");
            a[diag_field("B15")] = DateTime::from_parts(2024, 5, 1, 10, 30);
            auto b = checked("H1", "一院");
            b[diag_field("B15")] = DateTime::from_parts(2023, 1, 2);
            // The third record has no B15, so the range queries below must pass over an empty
            // date.
            insert_diagnostic_records_dto_list(s, {a, b, checked("H1", "一院")});
        });
    });
    get_db_session([](Session& s) {
        s.begin([&] {
            EXPECT_EQ(get_db_ods_diagnostic_records_count(s), 150);
            EXPECT_EQ(get_db_ods_diagnostic_records_count(s, {column_eq("A01", "H1")}), 75);
            // Pages count from 1: page 2 of 100 skips 100 rows and holds the remaining 50, t101 to
            // t150. Page 3 starts past the end and comes back empty instead of failing.
            const auto page2 = get_diagnostic_record_do_list(s, 2, 100);
            ASSERT_EQ(page2.size(), 50u);
            EXPECT_EQ(*page2.front().text(diag_field("B15")), "t101");
            EXPECT_EQ(*page2.back().text(diag_field("B15")), "t150");
            EXPECT_TRUE(get_diagnostic_record_do_list(s, 3, 100).empty());
            EXPECT_EQ(get_min_discharge_time_from_dw_diagnostic_records(s, {column_eq("A01", "H1")}),
                      DateTime::from_parts(2023, 1, 2));
            EXPECT_EQ(get_max_discharge_time_from_dw_diagnostic_records(s), DateTime::from_parts(2024, 5, 1, 10, 30));
            // No checked record has H9, so there is no date to report and the result is empty.
            EXPECT_FALSE(get_min_discharge_time_from_dw_diagnostic_records(s, {column_eq("A01", "H9")}));
            EXPECT_FALSE(get_max_discharge_time_from_dw_diagnostic_records(s, {column_eq("A01", "H9")}));
            // Rows without a department count as one empty entry beside 03.
            EXPECT_EQ(get_department_set_from_diagnostic_record(s),
                      (std::set<std::optional<std::string>>{std::nullopt, "03"}));
            // The fields come back by position, so a change in the column order would shift the
            // indexes below. The first H2 row is i = 2, hence t2 at 9 and H2 at 11, while position
            // 0 has no value.
            const auto pre = yield_prechecked_fields_from_diagnostic_record(s, {column_eq("A01", "H2")});
            ASSERT_EQ(pre.size(), 75u);
            EXPECT_EQ(pre[0][9], "t2");
            EXPECT_EQ(pre[0][11], "H2");
            EXPECT_FALSE(pre[0][0]);
            // Removing H1 leaves the 75 raw rows of H2. The full deletion after it empties both
            // tables, including the three checked records.
            delete_all_ods_diagnostic_records(s, {column_eq("A01", "H1")});
            EXPECT_EQ(get_db_ods_diagnostic_records_count(s), 75);
            delete_all_diagnostic_data_crud(s);
            EXPECT_EQ(get_db_ods_diagnostic_records_count(s), 0);
            EXPECT_EQ(get_db_dw_diagnostic_records_count(s), 0);
            delete_all_diagnostic_data_crud(s);  // on empty tables too
        });
    });
}

// The check's rebuild deletes without clearing the freed pages, and leaves the pooled connection's
// setting as it found it, also when the deletion fails.
TEST_F(RecordCrudTest, RebuildDeletionRestoresTheConnectionsSecureDelete) {
    get_autocommit_db_session([](Session& s) {
        insert_diagnostic_records_dto_list(s, {checked("H1", "一院"), checked("H2", "二院")});
        // secure_delete is a setting of the connection, so it must be read before and after the
        // deletion within the same session.
        const SqlValue before = s.query_scalar("PRAGMA secure_delete");
        delete_all_dw_diagnostic_records(s, {column_eq("A01", "H1")}, FreedPages::Reused);
        EXPECT_EQ(get_db_dw_diagnostic_records_count(s), 1);
        EXPECT_EQ(s.query_scalar("PRAGMA secure_delete"), before);
        // The trigger makes the next deletion fail inside SQLite. A temporary trigger lives as
        // long as its connection, which goes back to the pool, so the test has to drop it at the
        // end.
        s.execute("CREATE TEMP TRIGGER refuse BEFORE DELETE ON dw_diagnostic_record "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The empty filter aims at all rows, yet the remaining H2 row must survive the refused
        // deletion.
        EXPECT_THROW(delete_all_dw_diagnostic_records(s, {}, FreedPages::Reused), std::exception);
        EXPECT_EQ(s.query_scalar("PRAGMA secure_delete"), before);
        EXPECT_EQ(get_db_dw_diagnostic_records_count(s), 1);
        s.execute("DROP TRIGGER refuse");
    });
}

TEST_F(RecordCrudTest, CheckedRowLoadsEagerColumnsAndDefersTheOthers) {
    auto v = checked("H1", "一院");
    v[diag_field("A48")] = "病案1";
    v[diag_field("B23")] = "张三";
    v[diag_field("B23C")] = "D001";
    v[diag_field("D01")] = 1234.5;
    // An empty JSON object is stored here while C35x02C_40C stays unset. The reader must tell the
    // two apart: the first gives an empty result, the second gives none.
    v[diag_field("C06x02C_40C")] = std::string("{}");
    get_db_session([&](Session& s) { s.begin([&] { insert_diagnostic_records_dto_list(s, {v}); }); });
    get_db_session([](Session& s) {
        auto rows = query_all<DwDiagnosticRecordDO>(s);
        ASSERT_EQ(rows.size(), 1u);
        const auto& row = rows[0];
        EXPECT_EQ(row.text(diag_field("B23")), "张三");
        EXPECT_EQ(row.real(diag_field("D01")), 1234.5);
        EXPECT_TRUE(row.json(diag_field("C06x02C_40C"))->empty());
        EXPECT_FALSE(row.json(diag_field("C35x02C_40C")));
        // A48 was stored, yet neither get nor load hands it out, while load does return B23C
        // through the session. A48 is also missing from model_as_dict, so a caller of that map
        // must not expect each stored column as a key.
        EXPECT_THROW(row.get(diag_field("A48")), DeferredColumnError);
        EXPECT_THROW(row.load(s, diag_field("A48")), DeferredColumnError);
        EXPECT_EQ(as_text(row.load(s, diag_field("B23C"))), "D001");
        EXPECT_FALSE(model_as_dict(row).contains("A48"));
        EXPECT_EQ(as_text(model_as_dict(row).at("B23")), "张三");

        // Identity is the id: two loaded copies collapse to one set member.
        auto again = query_all<DwDiagnosticRecordDO>(s);
        std::unordered_set<DwDiagnosticRecordDO> set{row, again[0]};
        EXPECT_EQ(set.size(), 1u);
    });
}

TEST_F(RecordCrudTest, PreviewsCopyRawTextsAndLookUpStaffCodes) {
    get_db_session([](Session& s) {
        s.begin([&] {
            s.execute("INSERT INTO dim_sex (key, value) VALUES (1, '男')");
            s.execute("INSERT INTO dim_declare_major (code, value) VALUES ('101', '心血管内科')");
            // The first row has the known codes 1 and 101; the second has 9 and 999, which are in
            // neither code table. The birthday has no day and must come through unchanged.
            insert_ods_medical_staffs(s, InsertBatch{{"org_name", "name", "sex", "declare_major", "birthday"},
                                                     {{"一院", "张三", "1", "101", "1980-01"},
                                                      {"一院", "李四", "9", "999", SqlValue{}}}});
            insert_ods_diagnostic_records(s, InsertBatch{{"A01", "D01"}, {{"H1", "100.5"}}});
        });
    });
    get_db_session([](Session& s) {
        // Built in a later scope, after the code tables have been committed, so that it can find
        // their rows.
        const PreloadService dictionaries(s, false);
        const auto staff = query_readable_medical_staff_vo_list(s, dictionaries);
        ASSERT_EQ(staff.size(), 2u);
        const auto& f = ReadableMedicalStaffVO::fields();
        // values runs parallel to fields, so the index of a name in one finds its value in the
        // other. An unknown name gives "?", which equals neither an expected text nor a missing
        // value, so a misspelt name fails the test.
        auto at = [&](const ReadableMedicalStaffVO& vo, std::string_view name) {
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (f[i].name == name) return vo.values[i];
            }
            return std::optional<std::string>("?");
        };
        EXPECT_EQ(at(staff[0], "sex"), "男");
        EXPECT_EQ(at(staff[0], "declareMajor"), "心血管内科");
        EXPECT_EQ(at(staff[0], "birthday"), "1980-01");
        // A code without a dictionary entry becomes a missing value; the raw code is not shown in
        // its place.
        EXPECT_EQ(at(staff[1], "sex"), std::nullopt);
        EXPECT_EQ(at(staff[1], "declareMajor"), std::nullopt);
        const auto records = query_readable_diagnostic_record_vo_list(s);
        ASSERT_EQ(records.size(), 1u);
        // The first and last columns pin the order, A01 to D01, and D01 keeps the text 100.5 as it
        // was stored. The size check below catches a column that is added or dropped.
        EXPECT_EQ(records[0].values.front(), "H1");
        EXPECT_EQ(records[0].values.back(), "100.5");
        EXPECT_EQ(ReadableDiagnosticRecordsVO::fields().back().title, "住院总费用");
        EXPECT_EQ(ReadableDiagnosticRecordsVO::fields().size(), 22u);
    });
}

}  // namespace
}  // namespace qelvora
