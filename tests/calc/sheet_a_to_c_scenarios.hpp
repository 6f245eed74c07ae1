#pragma once
// Records shared by the 表B and 表C calculator and exporter scenarios.
#include <vector>

#include "calc_fixture.hpp"

namespace qelvora::testing {

// 正高 赵一 chief on records 1 to 3, 正高 周五 attending on record 1:
// 1: day surgery; 12 hours in intensive care, the second stay without an exit; ventilated 10 hours;
//    a blood fee of 0; discharge 1, grade 1.
// 2: emergency admission; a unit named only among units 2 to 5; stays of -1 and 6 hours; blood 200.5;
//    discharge code 6 (in the total only), grade 2.
// 3: an exit without an entry (no hours); blood 100; grade 4 (in the total only).
inline std::vector<RecordRow> sheet_c_chief_and_attending_records() {
    return {
        {{"B15", "2021-01-10 00:00:00"}, {"B23", "赵一"}, {"B24", "周五"}, {"B38", "1"}, {"B11C", "2"},
         {"C48x01C", "ICU1"}, {"C49x01", "2021-01-01 08:00:00"}, {"C50x01", "2021-01-01 20:00:00"},
         {"C49x02_05", R"({"C49x02": "2021-01-02T08:00:00"})"}, {"C47", "10"}, {"D26", "0"}, {"B34C", "1"},
         {"B30C", "1"}},
        {{"B15", "2021-02-10 00:00:00"}, {"B23", "赵一"}, {"B11C", "1"}, {"C48x02C_05C", R"({"C48x03C": "ICU3"})"},
         {"C49x01", "2021-02-01 10:00:00"}, {"C50x01", "2021-02-01 09:00:00"},
         {"C49x02_05", R"({"C49x02": "2021-02-02T00:00:00"})"}, {"C50x02_05", R"({"C50x02": "2021-02-02T06:00:00"})"},
         {"C47", "0"}, {"D26", "200.5"}, {"B34C", "6"}, {"B30C", "2"}},
        {{"B15", "2021-03-10 00:00:00"}, {"B23", "赵一"}, {"C50x01", "2021-03-01 09:00:00"}, {"D26", "100"},
         {"B30C", "4"}},
    };
}

// 副高 张三 attending on records 1 and 2 (outpatient R10 on both, pathological M80 on 1, external cause
// W01 on 2), the nurse 钱二 resident on record 2, 张三 resident on record 3 (R10).
inline std::vector<RecordRow> sheet_b_attending_and_resident_records() {
    return {
        {{"B15", "2021-05-01 00:00:00"}, {"B24", "张三"}, {"C01C", "R10"}, {"C02N", "腹部痛"}, {"C09C", "M80"},
         {"C10N", "肿瘤"}},
        {{"B15", "2021-06-01 00:00:00"}, {"B24", "张三"}, {"B25", "钱二"}, {"C01C", "R10"}, {"C12C", "W01"},
         {"C13N", "跌倒"}},
        {{"B15", "2021-07-01 00:00:00"}, {"B24", "李四"}, {"B25", "张三"}, {"C01C", "R10"}},
    };
}

}  // namespace qelvora::testing
