#include <gtest/gtest.h>

#include <sched.h>
#include <zip.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "../calc/calc_fixture.hpp"
#include "app/calculation_task.hpp"
#include "app/parallel_hospital_calculation.hpp"

namespace qelvora::testing {
namespace {

// One file of a zip, flattened: zips and workbooks inside are opened in turn (with the zip passwords
// where they are encrypted), so that two runs compare by what their files hold, not by their zip bytes.
struct FlatEntry {
    std::string path;  // names from the outer zip down, "/"-separated, with the time in names masked
    std::string bytes;
    bool operator==(const FlatEntry&) const = default;
};

std::string masked_name(const std::string& name) {
    static const std::regex time_in_name("[0-9]{14}");
    return std::regex_replace(name, time_in_name, "<time>");
}

std::string read_entry(zip_t* archive, zip_uint64_t index, const std::string& name) {
    const std::string passwords[] = {"", settings().zip_password_bytes_version_a(),
                                     settings().zip_password_bytes_version_b(),
                                     settings().zip_password_bytes_version_d()};
    zip_stat_t stat;
    zip_stat_index(archive, index, 0, &stat);
    for (const std::string& password : passwords) {
        const bool encrypted = stat.encryption_method != ZIP_EM_NONE;
        if (encrypted == password.empty()) continue;
        zip_file_t* file = encrypted ? zip_fopen_index_encrypted(archive, index, 0, password.c_str())
                                     : zip_fopen_index(archive, index, 0);
        if (!file) continue;
        std::string bytes(stat.size, '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (read == static_cast<zip_int64_t>(stat.size)) return bytes;
    }
    ADD_FAILURE() << "cannot read " << name;
    return {};
}

void flatten(const std::string& zip_bytes, const std::string& parent, std::vector<FlatEntry>& out) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    ASSERT_NE(archive, nullptr) << parent;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        const std::string path = parent + masked_name(name);
        std::string bytes = read_entry(archive, static_cast<zip_uint64_t>(i), path);
        if (name.ends_with(".zip") || name.ends_with(".xlsx")) {
            out.push_back({path, "(archive)"});
            flatten(bytes, path + "/", out);
        } else if (name == "docProps/core.xml") {
            // The workbook's creation time.
            static const std::regex time_stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
            out.push_back({path, std::regex_replace(bytes, time_stamp, "<time>")});
        } else {
            out.push_back({path, std::move(bytes)});
        }
    }
    zip_close(archive);
}

class ParallelCalculationTest : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        professional_disease("101", "I10", true, false, true, false);
        professional_disease("101", "I20", false, true, false, true);
        professional_disease("102", "J18", true, true, false, false);
        professional_surgery("101", "S1", true, false, true, false);
        professional_surgery("102", "S2", false, true, false, true);
        make_hospitals();
    }

    // Twelve hospitals with a few staff each; three licences are declared in two or three hospitals, so
    // those hospitals' groups read each other's records. Records vary in date, diagnosis, surgery and
    // surgeon; some name staff of no hospital.
    void make_hospitals() {
        std::vector<StaffRow> rows;
        std::vector<RecordRow> recs;
        const char* diseases[] = {"I10", "I20", "J18", "X99"};
        const char* surgeries[] = {"S1", "S2", ""};
        for (int h = 1; h <= kHospitals; ++h) {
            const std::string org = fmt::format("H{:02}", h);
            const std::string org_name = "医院" + std::to_string(h);
            for (int p = 0; p < 3; ++p) {
                const std::string name = fmt::format("医{}_{}", h, p);
                rows.push_back({.org_id = org, .name = name, .dep = p == 2 ? "02" : "01",
                                .title_level = p == 1 ? 1 : 2, .declare_major = p == 2 ? "102" : "101",
                                .org_name = org_name});
            }
            for (int r = 0; r < 30 + 3 * h; ++r) {
                const int seed = h * 131 + r * 17;
                const std::string doctor =
                    r % 7 == 0 ? "无名氏" : (r % 5 == 0 ? fmt::format("共{}", h % 3) : fmt::format("医{}_{}", h, seed % 3));
                RecordRow rec{{"A01", org}, {"A02", org_name}, {"B16C", seed % 4 == 0 ? "02" : "01"},
                              {"B15", fmt::format("202{}-{:02}-{:02} 10:00:00", seed % 3 + 1, seed % 12 + 1, seed % 27 + 1)},
                              {"B24", doctor}, {"C03C", diseases[seed % 4]}, {"A14", std::to_string(20 + seed % 70)},
                              {"D01", std::to_string(100 + seed % 900)}};
                if (const std::string surgery = surgeries[seed % 3]; !surgery.empty()) {
                    rec["C14x01C"] = surgery;
                    rec["C18x01"] = doctor;
                }
                recs.push_back(std::move(rec));
            }
        }
        // The shared licences: 共0 in H03, H06 and H09; 共1 in H01 and H04; 共2 in H02 and H11.
        for (const auto& [name, orgs] : std::vector<std::pair<std::string, std::vector<int>>>{
                 {"共0", {3, 6, 9}}, {"共1", {1, 4}}, {"共2", {2, 11}}}) {
            for (const int h : orgs) {
                rows.push_back({.org_id = fmt::format("H{:02}", h), .name = name, .license = "L-" + name,
                                .org_name = "医院" + std::to_string(h)});
            }
        }
        staff(rows);
        records(recs);
    }

    // Small batches, so that progress (and the stop of other hospitals) comes often; groups above 80
    // records (the linked ones) are paged, the others preloaded.
    void use_workers(int workers) {
        install_settings(load_settings(test_tmp_dir(), {{"resources_folder", QELVORA_STAGE_DIR "/app/resources"},
                                                        {"update_progress_batch", "5"},
                                                        {"preload_diagnostic_records_threshold", "80"},
                                                        {"low_batch_size", "16"},
                                                        {"calculation_workers", std::to_string(workers)}}));
        preload();
    }

    struct Notification {
        int percent;
        std::string message;
    };
    CalculationTaskResult run(int workers, std::function<void(const std::string&)> on_message = {}) {
        use_workers(workers);
        notifications.clear();
        std::mutex mutex;
        ChainProgressDTO root([&](int percent, const ChainProgressNodeDTO*, const std::optional<std::string>& m) {
            std::lock_guard lock(mutex);
            notifications.push_back({percent, m.value_or("")});
            if (on_message) on_message(m.value_or(""));
        });
        return run_calculation_task("数据检测通过", root);
    }

    static constexpr int kHospitals = 12;
    std::vector<Notification> notifications;
};

// The whole calculation with 1 and with 4 workers: the same dialog lines and the same outer zip, entry by
// entry down to the inflated bytes of every file in the hospitals' zips and their encrypted inner zips.
TEST_F(ParallelCalculationTest, FourWorkersGiveTheOneByOneResult) {
    const CalculationTaskResult one = run(1);
    const CalculationTaskResult four = run(4);

    EXPECT_EQ(one.org_id_name_prefix_message_list_dict.size(), static_cast<std::size_t>(kHospitals));
    EXPECT_EQ(four.org_id_name_prefix_message_list_dict, one.org_id_name_prefix_message_list_dict);
    // The scenario has substance: staff calculated in every hospital, rows merged across hospitals.
    int merging = 0;
    for (const auto& [prefix, lines] : one.org_id_name_prefix_message_list_dict) {
        EXPECT_EQ(lines.at(0).find("完成申报人员: 0人"), std::string::npos) << lines.at(0);
        merging += lines.at(0).ends_with("计算:0条。") ? 0 : 1;
    }
    EXPECT_GT(merging, 0);
    std::vector<FlatEntry> flat_one, flat_four;
    flatten(one.final_all_org_id_calculation_result_bytes, "", flat_one);
    flatten(four.final_all_org_id_calculation_result_bytes, "", flat_four);
    ASSERT_EQ(flat_four.size(), flat_one.size());
    for (std::size_t i = 0; i < flat_one.size(); ++i) {
        EXPECT_EQ(flat_four[i].path, flat_one[i].path);
        EXPECT_TRUE(flat_four[i].bytes == flat_one[i].bytes) << flat_one[i].path;
    }
    // The comparison reaches into the encrypted results and their workbooks.
    const auto inner_sheets = std::count_if(flat_one.begin(), flat_one.end(), [](const FlatEntry& e) {
        return e.path.find(".zip/") != std::string::npos && e.path.find(".xlsx/xl/worksheets/") != std::string::npos;
    });
    EXPECT_GE(inner_sheets, 2 * kHospitals);

    // Progress of the parallel run: never back, every hospital started and finished, the end at 100.
    ASSERT_FALSE(notifications.empty());
    for (std::size_t i = 1; i < notifications.size(); ++i) {
        EXPECT_GE(notifications[i].percent, notifications[i - 1].percent) << notifications[i].message;
    }
    // The run's own last notice, after packing, names the last hospital as the one-by-one run does.
    EXPECT_EQ(notifications.back().percent, 100);
    EXPECT_EQ(notifications.back().message, "H12_医院12 完成");
    for (int h = 1; h <= kHospitals; ++h) {
        const std::string prefix = fmt::format("H{:02}_医院{}", h, h);
        for (const std::string& event : {prefix + " 开始", prefix + " 完成"}) {
            EXPECT_EQ(std::count_if(notifications.begin(), notifications.end() - 1,
                                    [&](const Notification& n) { return n.message == event; }),
                      1)
                << event;
        }
    }
}

// Hospitals start largest first (equal ones in list order); the results still come in list order.
TEST_F(ParallelCalculationTest, LargerHospitalsStartFirstResultsKeepTheListOrder) {
    use_workers(1);
    const HospitalList list = {{"H01", "医院1"}, {"H02", "医院2"}, {"H03", "医院3"}, {"H04", "医院4"}};
    std::vector<std::string> started;
    ChainProgressDTO root([&](int, const ChainProgressNodeDTO*, const std::optional<std::string>& m) {
        if (m && m->ends_with(" 开始")) started.push_back(m->substr(0, 3));
    });
    ChainProgressDTO chain = root.create_sub_chain_progress(static_cast<long long>(list.size()));
    const auto results = calculate_hospitals_in_parallel(list, 1, chain, {10, 30, 20, 30});
    EXPECT_EQ(started, (std::vector<std::string>{"H02", "H04", "H03", "H01"}));
    ASSERT_EQ(results.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(results[i].messages.at(0).starts_with(list[i].first + "_")) << results[i].messages.at(0);
    }
}

// A failing hospital ends the run with the failure the one-by-one run reports (the first in hospital
// order, here H05 although H09 fails as well), and the run's write lock is gone afterwards.
TEST_F(ParallelCalculationTest, FirstFailureInHospitalOrderEndsTheRun) {
    for (const int workers : {1, 4}) {
        std::atomic<bool> others_could_write{false};
        std::atomic<bool> checked{false};
        const auto fail = [&](const std::string& message) {
            if (!checked.exchange(true)) {
                // While the run holds its transaction nobody else commits (one by one it only reads).
                SQLite::Database other(engine().file(), SQLite::OPEN_READWRITE);
                try {
                    other.exec("BEGIN IMMEDIATE");
                    other.exec("ROLLBACK");
                    others_could_write = true;
                } catch (const SQLite::Exception&) {
                }
            }
            for (const char* failing : {"H05_", "H09_"}) {
                if (message.starts_with(failing)) throw std::runtime_error(std::string(failing) + " failed");
            }
        };
        try {
            run(workers, fail);
            ADD_FAILURE() << "the run succeeded with " << workers << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "H05_ failed") << workers << " workers";
        }
        EXPECT_EQ(others_could_write, workers == 1) << workers << " workers";
        SQLite::Database other(engine().file(), SQLite::OPEN_READWRITE);
        EXPECT_NO_THROW(other.exec("BEGIN IMMEDIATE; ROLLBACK;")) << workers << " workers";
    }
}

TEST(CalculationWorkerCount, SettingMeansCountAtMostEightZeroMeansCoresAtMostEight) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    const auto cores = std::min<std::size_t>(CPU_COUNT(&set), kMaxCalculationWorkers);
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::size_t>>{
             {"1", 1}, {"3", 3}, {"8", 8}, {"20", 8}, {"0", cores}, {"-2", cores}}) {
        install_settings(load_settings(test_tmp_dir(), {{"calculation_workers", value}}));
        EXPECT_EQ(calculation_worker_count(), expected) << value;
    }
    install_settings(load_settings(test_tmp_dir(), {}));
    EXPECT_EQ(calculation_worker_count(), cores);
}

}  // namespace
}  // namespace qelvora::testing
