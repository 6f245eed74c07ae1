// The schema file and the field tables must describe the same record tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "store/diagnostic_record_do.hpp"
#include "store/medical_staff_do.hpp"
#include "store/medical_staff_fields.hpp"
#include "store_fixture.hpp"

namespace qelvora {
namespace {

struct ColumnInfo {
    std::string name;
    std::string type;
    bool not_null = false;
};

std::vector<ColumnInfo> table_columns(Session& s, const std::string& table) {
    std::vector<ColumnInfo> out;
    auto& st = s.prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.executeStep()) out.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(), st.getColumn(2).getInt() != 0});
    return out;
}

std::vector<std::string> names(const std::vector<ColumnInfo>& columns) {
    std::vector<std::string> out;
    for (const auto& c : columns) out.push_back(c.name);
    return out;
}

std::set<std::string> indexed_columns(Session& s, const std::string& table) {
    std::set<std::string> out;
    auto& st = s.prepare(
        "SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii");
    st.bind(1, table);
    while (st.executeStep()) out.insert(st.getColumn(0).getString());
    return out;
}

using SchemaTest = testing::StoreTest;

TEST_F(SchemaTest, RecordTablesHaveExactlyTheFieldTableColumnsInOrder) {
    get_db_session([](Session& s) {
        EXPECT_EQ(names(table_columns(s, "ods_diagnostic_record")), ods_diagnostic_record_columns());
        EXPECT_EQ(names(table_columns(s, "dw_diagnostic_record")), dw_diagnostic_record_columns());
        EXPECT_EQ(names(table_columns(s, "ods_medical_staff")), ods_medical_staff_columns());
        EXPECT_EQ(names(table_columns(s, "dw_medical_staff")), dw_medical_staff_columns());
    });
}

TEST_F(SchemaTest, DeclaredTypesFollowTheFieldTables) {
    get_db_session([](Session& s) {
        const auto raw = table_columns(s, "ods_diagnostic_record");
        const auto checked = table_columns(s, "dw_diagnostic_record");
        for (std::size_t i = 0; i < diagnostic_record_fields.size(); ++i) {
            const auto& f = diagnostic_record_fields[i];
            SCOPED_TRACE(std::string(f.code));
            const std::string raw_type = raw[i + 4].type;
            switch (f.raw_type) {
                case RawColumnType::Text255: EXPECT_EQ(raw_type, "VARCHAR(255)"); break;
                case RawColumnType::Text50: EXPECT_EQ(raw_type, "VARCHAR(50)"); break;
                case RawColumnType::LongText: EXPECT_EQ(raw_type, "TEXT"); break;
                case RawColumnType::Integer: EXPECT_EQ(raw_type, "INTEGER"); break;
                case RawColumnType::Json: EXPECT_EQ(raw_type, "JSON"); break;
            }
            const std::string checked_type = checked[i + 3].type;
            switch (f.checked_type) {
                case CheckedColumnType::Text: EXPECT_EQ(checked_type, "VARCHAR(" + std::to_string(f.max_length) + ")"); break;
                case CheckedColumnType::LongText: EXPECT_EQ(checked_type, "TEXT"); break;
                case CheckedColumnType::Integer: EXPECT_EQ(checked_type, "INTEGER"); break;
                case CheckedColumnType::DateTime: EXPECT_EQ(checked_type, "DATETIME"); break;
                case CheckedColumnType::Real: EXPECT_EQ(checked_type, "REAL"); break;
                case CheckedColumnType::Json: EXPECT_EQ(checked_type, "JSON"); break;
            }
        }
        const auto staff = table_columns(s, "dw_medical_staff");
        for (const auto& column : staff) {
            const auto* c = find_medical_staff_column(column.name);
            if (!c) continue;  // id, create_time, update_time
            SCOPED_TRACE(column.name);
            EXPECT_EQ(column.not_null, c->checked_not_null);
            if (c->checked_type == StaffCheckedType::Text) {
                EXPECT_EQ(column.type, "VARCHAR(" + std::to_string(c->checked_width) + ")");
            }
        }
    });
}

TEST_F(SchemaTest, IndexesAreTheDeclaredOnes) {
    get_db_session([](Session& s) {
        const std::set<std::string> times{"create_time", "update_time"};
        EXPECT_EQ(indexed_columns(s, "ods_diagnostic_record"), times);
        // The calculation reads one hospital group's checked records at a time.
        EXPECT_EQ(indexed_columns(s, "dw_diagnostic_record"),
                  (std::set<std::string>{"create_time", "update_time", "A01"}));
        EXPECT_EQ(indexed_columns(s, "ods_medical_staff"),
                  (std::set<std::string>{"create_time", "update_time", "name", "dep"}));
        EXPECT_EQ(indexed_columns(s, "dw_medical_staff"),
                  (std::set<std::string>{"create_time", "update_time", "name", "type", "dep", "declare_major"}));
    });
}

TEST_F(SchemaTest, InsertionTimeDefaultsHaveMicroseconds) {
    get_db_session([](Session& s) {
        s.begin([&] { s.execute("INSERT INTO dim_sex (key, value) VALUES (1, 'x')"); });
        const auto text = *as_text(s.query_scalar("SELECT create_time FROM dim_sex"));
        EXPECT_THAT(text, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}"));
    });
}

TEST(RepeatedGroupTest, SlotKeysAndTitles) {
    const auto& c06 = *find_repeated_group("C06x02C_40C");
    EXPECT_EQ(slot_key(c06, 7), "C06x07C");
    EXPECT_EQ(slot_title(c06, 7), "出院其他诊断编码7");
    EXPECT_EQ(slot_title(c06, 1), "出院其他诊断编码1");
    const auto& a18 = diagnostic_record_repeated_groups.front();
    EXPECT_EQ(slot_key(a18, 5), "A18x05");
    EXPECT_EQ(slot_title(a18, 1), "新生儿出生体重（克）");
    EXPECT_EQ(slot_title(a18, 2), "新生儿出生体重（克）2");
    // Every group's own and combined columns are fields of the record.
    for (const auto& g : diagnostic_record_repeated_groups) {
        EXPECT_TRUE(find_diagnostic_field(g.keep_column_name)) << g.keep_column_name;
        EXPECT_TRUE(find_diagnostic_field(g.combined_column_name)) << g.combined_column_name;
    }
}

}  // namespace
}  // namespace qelvora
