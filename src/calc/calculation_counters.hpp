#pragma once
// The two distributions of 表C: discharge methods and record quality, counted from a set of records
// each time they are read.
#include <cstddef>
#include <string>

#include "calc/record_set.hpp"
#include "calc/string_pool.hpp"

namespace qelvora {

// Discharge methods (B34C): a record with any method counts in the total; the six known codes also in
// their own count, any other code in the total only.
struct DischargeMethodCounter {
    std::size_t discharge_count = 0;
    std::size_t doctor_discharge_count = 0;      // 1 医嘱离院
    std::size_t doctor_transferred_count = 0;    // 2 医嘱转院
    std::size_t doctor_community_count = 0;      // 3 医嘱转社区
    std::size_t non_doctor_discharge_count = 0;  // 4 非医嘱离院
    std::size_t dead_count = 0;                  // 5 死亡
    std::size_t other_count = 0;                 // 9 其他

    static DischargeMethodCounter of(const RecordSet& records, const StringPool& pool);

    // Each count over discharge_count ("-" when no record has a method).
    std::string doctor_discharge_percentage() const;
    std::string doctor_transferred_percentage() const;
    std::string doctor_community_percentage() const;
    std::string non_doctor_discharge_percentage() const;
    std::string dead_percentage() const;
    std::string other_percentage() const;
};

// Record quality (B30C): 1 甲, 2 乙, 3 丙; any other grade counts in the total only.
struct RecordQualityCounter {
    std::size_t record_quality_count = 0;
    std::size_t level_a_count = 0;
    std::size_t level_b_count = 0;
    std::size_t level_c_count = 0;

    static RecordQualityCounter of(const RecordSet& records, const StringPool& pool);

    // Each count over record_quality_count ("-" when no record has a grade).
    std::string level_a_percentage() const;
    std::string level_b_percentage() const;
    std::string level_c_percentage() const;
};

}  // namespace qelvora
