/*
 * Tallies one coded column over a set of records and renders each tally as a percentage. Both of()
 * functions hand a counting lambda to for_each_code, which feeds it one trimmed code per filled
 * record; the percentage methods then divide the stored counts through share. The counters hold no
 * reference to the records, so they must be built again when the set changes.
 */
#include "calc/calculation_counters.hpp"

#include "util/render.hpp"
#include "util/text.hpp"

namespace qelvora {
namespace {

// Both counts become double here, the type the renderer takes; a zero total is passed on as it is,
// and the "-" comes from the renderer.
std::string share(std::size_t count, std::size_t total) {
    return print_fraction_in_str_percentage(static_cast<double>(count), static_cast<double>(total));
}

// Calls count(trimmed code) for every record whose column is not empty.
template <class Count>
void for_each_code(const RecordSet& records, const StringPool& pool, TextField field, Count&& count) {
    for (const CalcRecord* record : records) {
        const TextId code = record->text(field);
        // Emptiness is tested on the stored text and before trimming, so a text that only trimming
        // empties would still reach count and enter the total.
        if (!pool.is_empty(code)) count(py_strip(pool.view(code)));
    }
}

}  // namespace

DischargeMethodCounter DischargeMethodCounter::of(const RecordSet& records, const StringPool& pool) {
    DischargeMethodCounter c;
    // Codes "1", " 1", "5" and "7" give discharge_count 4, doctor_discharge_count 2 and dead_count
    // 1. The "7" matches no branch, so the shares need not add up to 100%.
    for_each_code(records, pool, cf::B34C, [&](const std::string& code) {
        ++c.discharge_count;
        if (code == "1") ++c.doctor_discharge_count;
        else if (code == "2") ++c.doctor_transferred_count;
        else if (code == "3") ++c.doctor_community_count;
        else if (code == "4") ++c.non_doctor_discharge_count;
        else if (code == "5") ++c.dead_count;
        else if (code == "9") ++c.other_count;
    });
    return c;
}

std::string DischargeMethodCounter::doctor_discharge_percentage() const {
    return share(doctor_discharge_count, discharge_count);
}
std::string DischargeMethodCounter::doctor_transferred_percentage() const {
    return share(doctor_transferred_count, discharge_count);
}
std::string DischargeMethodCounter::doctor_community_percentage() const {
    return share(doctor_community_count, discharge_count);
}
std::string DischargeMethodCounter::non_doctor_discharge_percentage() const {
    return share(non_doctor_discharge_count, discharge_count);
}
std::string DischargeMethodCounter::dead_percentage() const { return share(dead_count, discharge_count); }
std::string DischargeMethodCounter::other_percentage() const { return share(other_count, discharge_count); }

RecordQualityCounter RecordQualityCounter::of(const RecordSet& records, const StringPool& pool) {
    RecordQualityCounter c;
    // The total rises before the grade is matched, which keeps an unlisted grade in the
    // denominator of all three levels.
    for_each_code(records, pool, cf::B30C, [&](const std::string& grade) {
        ++c.record_quality_count;
        if (grade == "1") ++c.level_a_count;
        else if (grade == "2") ++c.level_b_count;
        else if (grade == "3") ++c.level_c_count;
    });
    return c;
}

std::string RecordQualityCounter::level_a_percentage() const { return share(level_a_count, record_quality_count); }
std::string RecordQualityCounter::level_b_percentage() const { return share(level_b_count, record_quality_count); }
std::string RecordQualityCounter::level_c_percentage() const { return share(level_c_count, record_quality_count); }

}  // namespace qelvora
