/*
 * Carries out the calculation of one hospital, from loading its data to a filled workbook.
 * _get_sheet_1_to_c_calculation_result first has _load_calculation_init_data read staff and, if
 * there are few enough, the records; _calculate then runs the pairs in list order, each calculator
 * followed at once by its exporter. All exporters write into the same workbook, and one StringPool
 * serves all steps. Records are selected by the list of related hospitals, but this_staff_dict by
 * the single hospital id.
 */
#include "calc/calculation_main_interface_service.hpp"

#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "calc/calculation_staff.hpp"
#include "core/doctor_exception.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "core/timing.hpp"
#include "store/record_crud.hpp"
#include "util/render.hpp"

namespace qelvora {

StaffIdentityDict get_identity_dict(Session& session) {
    return timer("get_identity_dict", [&] { return get_staff_identity_dict(session); });
}

FuzzyIdentitySet get_fuzzy_identity_set_from_calculated_title_level_fuzzy_identity_dict(
    const SheetCalculationResult& result) {
    return result.calculated_identities();
}

namespace calculation_main_steps {
namespace {

// Shared by the count that decides on preloading and the count that sizes the sheets' progress, so
// both select the same hospitals.
Criterion records_of(const std::vector<std::string>& org_ids) { return {column_in("A01", org_ids)}; }

std::string read_template(const std::filesystem::path& path) {
    // Binary mode keeps the workbook's bytes unchanged; newline translation on some platforms
    // would corrupt it.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DoctorException("无法读取计算结果表样文件：" + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DoctorException("无法读取计算结果表样文件：" + path.string());
    return bytes;
}

}  // namespace

CalculationInitData _load_calculation_init_data(Session& session, const std::vector<std::string>& diag_org_id_list,
                                                const std::string& staff_org_id, ChainProgressDTO& progress,
                                                const StaffIdentityDict& staff_identity_dict, StringPool& pool) {
    ChainProgressDTO sub = progress.create_sub_chain_progress(2);
    sub.notify_external("预载入机构" + render_list(diag_org_id_list) + "病案首页中...");
    CalculationInitData data;
    const std::int64_t count = get_db_dw_diagnostic_records_count(session, records_of(diag_org_id_list));
    const long long threshold = settings().preload_diagnostic_records_threshold;
    // The limit is inclusive: with a threshold of 1000, a count of 1000 is preloaded and 1001 is
    // not. Above it preloaded_records stays unset, which _calculate takes as the sign to page.
    if (count <= threshold) {
        QLOG_INFO("Preloading {} front-page records (threshold {})", count, threshold);
        data.preloaded_records = load_calculation_records(session, CalculationRecordQuery{diag_org_id_list}, pool);
    } else {
        QLOG_INFO("{} front-page records exceed the preload threshold {}: each sheet pages through them", count,
                  threshold);
    }
    sub.set_tail_current_progress(1).notify_external("载入机构" + staff_org_id + "人员信息中...");
    data.this_staff_dict =
        get_calculation_staff_list(session, {column_eq("org_id", SqlValue{staff_org_id})}, staff_identity_dict);
    // The vector keeps the licences in the order they are first met, while the set drops repeats,
    // such as one licence listed under both title levels. Staff without a licence add nothing.
    std::vector<std::string> licenses;
    std::set<std::string> seen;
    for (const auto& [level, staff_map] : data.this_staff_dict) {
        for (const auto& [identity, staff] : staff_map) {
            if (staff.license && seen.insert(*staff.license).second) licenses.push_back(*staff.license);
        }
    }
    // This second query has no hospital condition, so it also finds rows the same licences have
    // elsewhere. With no licences it is skipped and all_staff_dict stays empty.
    if (!licenses.empty()) {
        data.all_staff_dict =
            get_calculation_staff_list(session, {column_in("license", licenses)}, staff_identity_dict);
    }
    sub.set_tail_completed_progress();
    return data;
}

HospitalStaffDict get_hospital_staff_dict(const TitleLevelFuzzyIdentityStaffDict& this_staff_dict) {
    // Each level's rows go before those gathered so far, which keep their values where both hold a key.
    HospitalStaffDict out;
    for (const auto& [level, staff_map] : this_staff_dict) {
        // Works on a copy because _calculate still needs this_staff_dict. If the first level holds
        // a=1, b=2 and the second b=3, c=4, the copy starts as b=3, c=4; writing the gathered rows
        // over it adds a=1 and sets b back to 2.
        HospitalStaffDict merged = staff_map;
        for (const auto& [identity, staff] : out) merged.insert_or_assign(identity, staff);
        out = std::move(merged);
    }
    return out;
}

SheetsCalculationResult _calculate(Session& session, const std::optional<std::vector<CalcRecord>>& preloaded_records,
                                   const TitleLevelFuzzyIdentityStaffDict& all_staff_dict,
                                   const TitleLevelFuzzyIdentityStaffDict& this_staff_dict,
                                   const std::filesystem::path& template_path,
                                   const CalculationExportCorePairList& pairs,
                                   const std::vector<std::string>& org_id_list, const std::string& staff_org_id,
                                   ChainProgressDTO& progress, const StaffIdentityDict& staff_identity_dict,
                                   StringPool& pool) {
    TimerContext timed("_calculate - org_id: " + staff_org_id);
    // The template is read into memory and opened once, before the loop, so every exporter adds to
    // the same book. An exception from any pair leaves the function without returning a partly
    // filled one.
    SheetsCalculationResult out{XlsxBook::open(read_template(template_path)), {}};
    // Counted here again because the preloaded records may be absent; the number becomes the
    // length of each sheet's progress chain.
    const std::int64_t count = get_db_dw_diagnostic_records_count(session, records_of(org_id_list));
    // Built once and passed to every calculator, so all sheets resolve staff from the same maps.
    const CalculationStaff staff(all_staff_dict, this_staff_dict, staff_identity_dict, pool);
    ChainProgressDTO sub = progress.create_sub_chain_progress(static_cast<long long>(pairs.size()));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& pair = pairs[i];
        sub.set_tail_current_progress(static_cast<long long>(i));
        // Each pair gets a new source, so no calculator depends on how far the one before it has
        // read.
        std::unique_ptr<CalculationRecordSource> source;
        // An empty preloaded vector takes the paging branch too, just like an unset one.
        if (preloaded_records && !preloaded_records->empty()) {
            QLOG_INFO("Calculating from the {} preloaded front-page records", preloaded_records->size());
            source = std::make_unique<PreloadedRecordSource>(*preloaded_records, pool);
        } else {
            QLOG_INFO("Calculating by paging through the front-page records, {} a page", settings().low_batch_size);
            source = std::make_unique<PagedRecordSource>(session, CalculationRecordQuery{org_id_list},
                                                         settings().low_batch_size, pool);
        }
        ChainProgressDTO sheet_progress = sub.create_sub_chain_progress(count);
        // Both pointers of a pair are dereferenced unchecked, so the list must not contain null
        // and its objects must live until the loop ends.
        const auto& calculator = *pair.calculation_core_sheet_interface_service;
        const std::string sheet_name = calculator.get_sheet_name();
        const auto result = calculator.calculate(*source, staff, sheet_progress);
        sheet_progress.set_tail_completed_progress().notify_external("计算" + sheet_name + "完成");
        // Keyed by sheet name: if two pairs report the same name, the later one's identities
        // replace the earlier one's.
        out.calculated_identities.insert_or_assign(
            sheet_name, get_fuzzy_identity_set_from_calculated_title_level_fuzzy_identity_dict(*result));
        // The result must go to the exporter of its own pair, since sheet_result_map throws on
        // another sheet's type. It goes out of scope after this call, so only the identities and
        // the written cells last beyond the iteration.
        pair.export_core_sheet_interface_service->export_excel_sheet(out.workbook, *result);
    }
    return out;
}

HospitalSheetsResult _get_sheet_1_to_c_calculation_result(Session& session,
                                                          const std::vector<std::string>& org_id_list,
                                                          const std::string& org_id, const std::string& org_name,
                                                          ChainProgressDTO& progress,
                                                          const StaffIdentityDict& staff_identity_dict,
                                                          const CalculationExportCorePairList& pairs) {
    (void)org_name;
    ChainProgressDTO sub = progress.create_sub_chain_progress(2);
    // One pool for the hospital's calculation: the preloaded records, every paged pass and the staff
    // lookup share its ids.
    StringPool pool;
    CalculationInitData data =
        _load_calculation_init_data(session, org_id_list, org_id, sub, staff_identity_dict, pool);
    // Marks loading as the first of two steps before _calculate attaches its own chain to sub.
    sub.set_tail_current_progress(1);
    // Merged from this hospital's staff only; rows found through licences at other hospitals stay
    // in all_staff_dict and are not returned.
    HospitalStaffDict hospital_staff = get_hospital_staff_dict(data.this_staff_dict);
    SheetsCalculationResult sheets =
        _calculate(session, data.preloaded_records, data.all_staff_dict, data.this_staff_dict,
                   settings().calculation_sample_1_c_excel_files_path(), pairs, org_id_list, org_id, sub,
                   staff_identity_dict, pool);
    sub.set_tail_completed_progress();
    // The pool is destroyed when this function returns, so a TextId from this calculation cannot
    // be resolved by the caller.
    return HospitalSheetsResult{std::move(sheets.workbook), std::move(sheets.calculated_identities),
                                std::move(hospital_staff)};
}

}  // namespace calculation_main_steps
}  // namespace qelvora
