#pragma once
// Calculation scenarios: a fresh database with a few dictionary rows, checked staff rows and checked
// front-page records written as tables, and the calculators run over them as the driver runs them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../store/store_fixture.hpp"
#include "calc/calculation_main_interface_service.hpp"
#include "calc/calculation_staff.hpp"
#include "core/settings.hpp"
#include "store/preload_service.hpp"
#include "store/record_crud.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora::testing {

// One staff row; the fields a scenario does not name keep these values.
struct StaffRow {
    std::string org_id = "H1";
    std::string name = {};
    std::string dep = "01";
    std::string license = {};
    std::int64_t type = 1;         // 1 doctor, 2 nurse
    std::int64_t title_level = 2;  // 1 正高, 2 副高
    std::string declare_major = "101";
    std::string order_time = "2020-01-01 00:00:00";
    std::string deadline = "2023-12-31 23:59:59";
    std::string org_name = "一院";
};

// One checked record: field code → value text (date-times as "YYYY-MM-DD HH:MM:SS", numbers as
// digits, JSON columns as JSON object text). A01 defaults to H1, B16C to 01, D01 to 100.
using RecordRow = std::map<std::string, std::string>;

inline DateTime dt(const std::string& text) { return *parse_strict_datetime(text); }

class CalcTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        install_settings(load_settings(test_tmp_dir(), {{"update_progress_batch", "1000"}}));
        sql("INSERT INTO dim_title (key, value) VALUES (1, '正高'), (2, '副高')");
        sql("INSERT INTO dim_declare_major (code, value, staff_type_flag) VALUES ('101', '心血管内科', '1'), "
            "('102', '呼吸内科', '1'), ('201', '内科护理', '2')");
    }
    void TearDown() override {
        calculations_.clear();
        install_preload_service_instance(nullptr);
        StoreTest::TearDown();
    }

    void sql(const std::string& statement) {
        get_autocommit_db_session([&](Session& s) { s.execute(statement); });
    }
    // A disease on the professional lists of a major: flags of 副高基本, 副高疑难, 正高基本, 正高疑难.
    void professional_disease(const std::string& major, const std::string& code, bool vice_base, bool vice_puzzle,
                              bool archiater_base, bool archiater_puzzle) {
        professional("dim_professional_disease", major, code, vice_base, vice_puzzle, archiater_base, archiater_puzzle);
    }
    void professional_surgery(const std::string& major, const std::string& code, bool vice_base, bool vice_puzzle,
                              bool archiater_base, bool archiater_puzzle) {
        professional("dim_professional_surgery", major, code, vice_base, vice_puzzle, archiater_base, archiater_puzzle);
    }

    void staff(const std::vector<StaffRow>& rows) {
        std::vector<MedicalStaffDTO> records;
        for (const auto& r : rows) {
            MedicalStaffDTO s;
            s.org_id = r.org_id;
            s.org_name = r.org_name;
            s.name = r.name;
            s.type = r.type;
            s.sex = 1;
            s.birthday = dt("1980-01-01 00:00:00");
            s.dep = r.dep;
            s.license = r.license.empty() ? "L-" + r.name : r.license;
            s.declare_major = r.declare_major;
            s.title_level = r.title_level;
            s.order_time = dt(r.order_time);
            s.deadline = dt(r.deadline);
            records.push_back(std::move(s));
        }
        get_autocommit_db_session([&](Session& s) { insert_medical_staff_dto(s, records); });
    }

    void records(const std::vector<RecordRow>& rows) {
        std::vector<DiagnosticRecordValues> values;
        for (const auto& row : rows) {
            RecordRow full = row;
            full.try_emplace("A01", "H1");
            full.try_emplace("A02", "一院");
            full.try_emplace("B16C", "01");
            full.try_emplace("D01", "100");
            DiagnosticRecordValues v{};
            for (const auto& [code, text] : full) {
                const std::size_t i = diagnostic_field_index(code);
                switch (diagnostic_record_fields[i].checked_type) {
                    case CheckedColumnType::Integer: v[i] = SqlValue{std::int64_t{std::stoll(text)}}; break;
                    case CheckedColumnType::Real: v[i] = SqlValue{std::stod(text)}; break;
                    case CheckedColumnType::DateTime: v[i] = SqlValue{dt(text)}; break;
                    default: v[i] = SqlValue{text}; break;
                }
            }
            values.push_back(std::move(v));
        }
        get_autocommit_db_session([&](Session& s) { insert_diagnostic_records_dto_list(s, values); });
    }

    // Reads the dictionaries (plain codes) into the process instance.
    void preload() {
        get_autocommit_db_session([&](Session& s) {
            install_preload_service_instance(std::make_shared<const PreloadService>(s, false));
        });
    }

    // Runs one sheet class over the hospital's group as the driver does, with records preloaded or paged.
    // The map's records and person fields stay valid until the end of the test.
    template <class Sheet>
    auto run(const std::string& org_id = "H1", bool paged = false) {
        if (!preloaded_) {
            preload();
            preloaded_ = true;
        }
        auto& c = *calculations_.emplace_back(std::make_unique<Calculation>());
        return get_db_session([&](Session& s) {
            c.identity = get_identity_dict(s);
            c.org_ids = get_org_id_list_by_all_staff(s, org_id);
            ChainProgressDTO progress;
            c.data = calculation_main_steps::_load_calculation_init_data(s, c.org_ids, org_id, progress, c.identity,
                                                                         c.pool);
            c.staff = std::make_unique<CalculationStaff>(c.data.all_staff_dict, c.data.this_staff_dict, c.identity,
                                                         c.pool);
            if (paged) {
                c.source = std::make_unique<PagedRecordSource>(s, CalculationRecordQuery{c.org_ids}, 2, c.pool);
            } else {
                c.source = std::make_unique<PreloadedRecordSource>(*c.data.preloaded_records, c.pool);
            }
            return Sheet::get_calculation_result(*c.source, *c.staff, progress);
        });
    }

private:
    // One dictionary row per list, as the official lists hold a code on two lists of one level.
    void professional(const std::string& table, const std::string& major, const std::string& code, bool a, bool b,
                      bool c, bool d) {
        const std::array<bool, 4> on = {a, b, c, d};
        for (std::size_t k = 0; k < on.size(); ++k) {
            if (!on[k]) continue;
            std::string flags;
            for (std::size_t j = 0; j < on.size(); ++j) flags += j == k ? ", '1'" : ", 'NA'";
            sql("INSERT INTO " + table +
                " (combined_code, code, vice_base, vice_puzzle, archiater_base, archiater_puzzle, declare_major) "
                "VALUES ('" + code + "', '" + code + "'" + flags + ", '" + major + "')");
        }
    }

    struct Calculation {
        StaffIdentityDict identity;
        std::vector<std::string> org_ids;
        StringPool pool;
        CalculationInitData data;
        std::unique_ptr<CalculationStaff> staff;
        std::unique_ptr<CalculationRecordSource> source;
    };
    std::vector<std::unique_ptr<Calculation>> calculations_;
    bool preloaded_ = false;
};

}  // namespace qelvora::testing
