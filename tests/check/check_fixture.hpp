#pragma once
// A fresh database with a few dictionary rows loaded into the dictionaries in memory, and helpers that
// put raw rows in and run one pass.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../store/store_fixture.hpp"
#include "check/diagnostic_record_validation_core_service.hpp"
#include "check/medical_staff_validation_core_service.hpp"
#include "core/settings.hpp"
#include "store/bulk_insert.hpp"
#include "store/preload_service.hpp"

namespace qelvora::testing {

// Column → raw value; a missing column is NULL.
using RawRow = std::map<std::string, SqlValue>;

// A finding without file name and colour, for compact expectations.
using Finding = std::tuple<std::int64_t, std::string, std::optional<std::string>, std::string>;

class CheckTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        install_settings(
            load_settings(test_tmp_dir(), {{"low_batch_size", "3"}, {"update_progress_batch", "2"}}));
        get_db_session([](Session& s) {
            s.begin([&] {
                s.execute(
                    "INSERT INTO dim_2_0_disease (combined_code, name) VALUES ('I10.X00', '高血压'), "
                    "('J18.900', '肺炎')");
                s.execute(
                    "INSERT INTO dim_3_0_surgery (combined_code, name) VALUES ('36.0601', '支架'), "
                    "('88.5501', '造影')");
                s.execute(
                    "INSERT INTO dim_department (code, value) VALUES ('0301', '心内科'), ('0302', '呼吸科')");
                s.execute(
                    "INSERT INTO dim_declare_major (code, value, staff_type_flag) VALUES "
                    "('101', '心血管内科', '1'), ('201', '内科护理', '2')");
                s.execute("INSERT INTO dim_sex (key, value) VALUES (1, '男'), (2, '女')");
                s.execute("INSERT INTO dim_education (key, value) VALUES (1, '本科')");
                s.execute("INSERT INTO dim_title (key, value) VALUES (1, '正高'), (2, '副高')");
                s.execute("INSERT INTO dim_staff_type (code, type) VALUES (1, '医生'), (2, '护士')");
            });
        });
        install_preload_service_instance(
            get_db_session([](Session& s) { return std::make_shared<const PreloadService>(s, false); }));
    }
    void TearDown() override {
        install_preload_service_instance(nullptr);
        StoreTest::TearDown();
    }

    // A front page that passes every rule; row number 2 of 病案.xlsx.
    static RawRow good_record() {
        return {{"A01", "H1"},
                {"A02", "一院"},
                {"A48", "0001"},
                {"B12", "2021-03-04 08:00:00"},
                {"B15", "2021-03-10 08:00:00"},
                {"A14", "50"},
                {"B23", "张主任"},
                {"B24", "李主治"},
                {"B25", "王住院"},
                {"B26", "赵护士"},
                {"B32", "钱质控"},
                {"C03C", "I10.X00"},
                {"C14x01C", "36.0601"},
                {"C18x01", "张主任"},
                {"D01", "100.5"},
                {"B16C", "0301"},
                {"index", std::int64_t{2}},
                {"filename", "病案.xlsx"}};
    }
    // A staff row that passes every rule against good_record(); row number 2 of 人员.xlsx.
    static RawRow good_staff() {
        return {{"org_id", "H1"},
                {"org_name", "一院"},
                {"name", "张主任"},
                {"type", "1"},
                {"sex", "1"},
                {"birthday", "1970-01-01 00:00:00"},
                {"education", "1"},
                {"dep", "0301"},
                {"license", "L1"},
                {"declare_major", "101"},
                {"title_level", "1"},
                {"order_time", "2010-01-01 00:00:00"},
                {"deadline", "2023-12-31 00:00:00"},
                {"index", std::int64_t{2}},
                {"filename", "人员.xlsx"}};
    }
    static RawRow with(RawRow row, const RawRow& changes) {
        for (const auto& [column, value] : changes) {
            if (is_null(value)) {
                row.erase(column);
            } else {
                row[column] = value;
            }
        }
        return row;
    }

    static InsertBatch batch_of(const std::vector<RawRow>& rows) {
        InsertBatch batch;
        for (const auto& row : rows)
            for (const auto& [column, value] : row)
                if (std::find(batch.columns.begin(), batch.columns.end(), column) == batch.columns.end())
                    batch.columns.push_back(column);
        for (const auto& row : rows) {
            std::vector<SqlValue> values;
            for (const auto& column : batch.columns) {
                auto it = row.find(column);
                values.push_back(it == row.end() ? SqlValue{} : it->second);
            }
            batch.rows.push_back(std::move(values));
        }
        return batch;
    }
    void insert_records(const std::vector<RawRow>& rows) {
        get_db_session(
            [&](Session& s) { s.begin([&] { insert_ods_diagnostic_records(s, batch_of(rows)); }); });
    }
    void insert_staff(const std::vector<RawRow>& rows) {
        get_db_session([&](Session& s) { s.begin([&] { insert_ods_medical_staffs(s, batch_of(rows)); }); });
    }

    template <class Service>
    std::vector<SingleValidationDTO> run_pass(const Service& service, ValidationResultDTO& summary,
                                              const std::string& org_id = {}) {
        return get_autocommit_db_session(
            [&](Session& s) { return service.validate(s, ChainProgressDTO(), org_id, summary); });
    }
    template <class Service>
    ValidationCoreInterfaceService::PassResult run_loop(const Service& service,
                                                        const std::string& org_id = {}) {
        return get_autocommit_db_session(
            [&](Session& s) { return service._validate_from_ods_to_dw(s, ChainProgressDTO(), org_id); });
    }

    static std::vector<Finding> compact(const std::vector<SingleValidationDTO>& findings) {
        std::vector<Finding> out;
        for (const auto& f : findings)
            out.emplace_back(f.excel_row, f.excel_field, f.excel_value, f.error_description);
        return out;
    }

};

}  // namespace qelvora::testing
