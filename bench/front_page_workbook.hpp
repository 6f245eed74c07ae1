#pragma once
// A generated front-page-like workbook for the reader benchmarks: one row per discharge, columns of
// codes, names, counts, costs and date-times, one cell in twenty left empty. Written as a
// stream (constant-memory mode), so any size can be made; the content is fixed by the seed.
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelvora::bench {

inline void write_front_page_workbook(const std::filesystem::path& path, int rows, int columns) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (workbook == nullptr) throw std::runtime_error("cannot create " + path.string());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "病案首页");
    lxw_format* date_time = workbook_add_format(workbook);
    format_set_num_format(date_time, "yyyy-mm-dd hh:mm:ss");

    const std::vector<std::string> surnames = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                                            "杰", "娟", "涛", "明", "超", "秀英", "华", "平"};
    const std::vector<std::string> diagnoses = {"J18.900", "I10.x00", "E11.900", "I25.103", "K35.800", "O80.000",
                                                "S72.001", "C34.900", "N18.500", "I63.900", "J44.100", "K80.100"};
    const std::vector<std::string> departments = {"0301", "0302", "0401", "0501", "0701", "0801", "1001", "1201"};
    const std::vector<std::string> items = {"经皮冠状动脉支架植入术", "腹腔镜下阑尾切除术", "全髋关节置换术",
                                            "剖宫产术，子宫下段横切口", "胸腔闭式引流术", "内镜下结肠息肉切除术",
                                            "普通外科病房", "心血管内科病房", "呼吸与危重症医学科", "治愈", "好转",
                                            "医嘱离院", "城镇职工基本医疗保险", "新型农村合作医疗", "全自费"};

    for (int c = 0; c < columns; ++c) {
        char title[32];
        if (c < 10) {
            std::snprintf(title, sizeof title, "A%02d", c + 1);
        } else {
            std::snprintf(title, sizeof title, "C%02dx%02dC", c / 40 + 6, c % 40 + 1);
        }
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), title, nullptr);
    }

    std::mt19937_64 random(20240501);
    auto pick = [&random](const std::vector<std::string>& list) -> const std::string& {
        return list[random() % list.size()];
    };
    auto name = [&] { return pick(surnames) + pick(given) + (random() % 2 ? pick(given) : std::string()); };
    auto when = [&random](int base_year) {
        lxw_datetime t{};
        t.year = base_year + static_cast<int>(random() % 3);
        t.month = 1 + static_cast<int>(random() % 12);
        t.day = 1 + static_cast<int>(random() % 28);
        t.hour = static_cast<int>(random() % 24);
        t.min = static_cast<int>(random() % 60);
        t.sec = static_cast<double>(random() % 60);
        return t;
    };

    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        const int hospital = static_cast<int>(random() % 5);
        for (int c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            if (c >= 11 && random() % 20 == 0) continue;  // empty cell
            switch (c < 11 ? c : 11 + c % 12) {
                case 0: worksheet_write_string(sheet, row, col, ("H00" + std::to_string(hospital)).c_str(), nullptr); break;
                case 1: worksheet_write_string(sheet, row, col, ("第" + std::to_string(hospital) + "人民医院").c_str(), nullptr); break;
                case 2: worksheet_write_number(sheet, row, col, 1000000 + r, nullptr); break;
                case 3: case 13: worksheet_write_string(sheet, row, col, name().c_str(), nullptr); break;
                case 4: worksheet_write_number(sheet, row, col, 1 + static_cast<double>(random() % 2), nullptr); break;
                case 5: { lxw_datetime t = when(1940); worksheet_write_datetime(sheet, row, col, &t, date_time); break; }
                case 6: case 14: worksheet_write_number(sheet, row, col, static_cast<double>(random() % 100), nullptr); break;
                case 7: case 8: case 15: { lxw_datetime t = when(2021); worksheet_write_datetime(sheet, row, col, &t, date_time); break; }
                case 9: worksheet_write_string(sheet, row, col, pick(departments).c_str(), nullptr); break;
                case 10: case 11: worksheet_write_string(sheet, row, col, pick(diagnoses).c_str(), nullptr); break;
                case 12: worksheet_write_number(sheet, row, col, static_cast<double>(random() % 10000000) / 100.0, nullptr); break;
                case 16: worksheet_write_string(sheet, row, col, std::to_string(random() % 100000).c_str(), nullptr); break;
                default: worksheet_write_string(sheet, row, col, pick(items).c_str(), nullptr); break;
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace qelvora::bench
