#pragma once
// The calculation of one hospital: staff identities across hospitals, the related hospitals, the
// staff maps, the records (preloaded or paged), every calculator/exporter pair over them into a copy
// of the result template, then the variant's post-calculation step.
#include <optional>
#include <string>
#include <vector>

#include "calc/calculation_export_core_pair.hpp"
#include "calc/calculation_record_source.hpp"
#include "calc/calculation_types.hpp"
#include "core/progress_chain.hpp"
#include "io/xlsx_book.hpp"
#include "store/session.hpp"
#include "store/staff_identity.hpp"

namespace qelvora {

// Every checked staff row's identity → its licence's representative row's identity (timed).
StaffIdentityDict get_identity_dict(Session& session);

// The union over all title levels of the identities of one calculator's result.
FuzzyIdentitySet get_fuzzy_identity_set_from_calculated_title_level_fuzzy_identity_dict(
    const SheetCalculationResult& result);

struct CalculationInitData {
    std::optional<std::vector<CalcRecord>> preloaded_records;  // none above the threshold
    TitleLevelFuzzyIdentityStaffDict all_staff_dict;
    TitleLevelFuzzyIdentityStaffDict this_staff_dict;
};

struct SheetsCalculationResult {
    XlsxBook workbook;
    CalculatedIdentitySetDict calculated_identities;
};

struct HospitalSheetsResult {
    XlsxBook workbook;
    CalculatedIdentitySetDict calculated_identities;
    HospitalStaffDict hospital_staff;
};

// The steps of the driver that do not depend on the variant's result type.
namespace calculation_main_steps {

// Counts the related hospitals' checked records and preloads them at or below the threshold; reads the
// hospital's staff and every row of their licences.
CalculationInitData _load_calculation_init_data(Session& session, const std::vector<std::string>& diag_org_id_list,
                                                const std::string& staff_org_id, ChainProgressDTO& progress,
                                                const StaffIdentityDict& staff_identity_dict, StringPool& pool);

// Every entry of this_staff_dict of both levels: first the level whose first row was read later.
HospitalStaffDict get_hospital_staff_dict(const TitleLevelFuzzyIdentityStaffDict& this_staff_dict);

SheetsCalculationResult _calculate(Session& session, const std::optional<std::vector<CalcRecord>>& preloaded_records,
                                   const TitleLevelFuzzyIdentityStaffDict& all_staff_dict,
                                   const TitleLevelFuzzyIdentityStaffDict& this_staff_dict,
                                   const std::filesystem::path& template_path,
                                   const CalculationExportCorePairList& pairs,
                                   const std::vector<std::string>& org_id_list, const std::string& staff_org_id,
                                   ChainProgressDTO& progress, const StaffIdentityDict& staff_identity_dict,
                                   StringPool& pool);

HospitalSheetsResult _get_sheet_1_to_c_calculation_result(Session& session,
                                                          const std::vector<std::string>& org_id_list,
                                                          const std::string& org_id, const std::string& org_name,
                                                          ChainProgressDTO& progress,
                                                          const StaffIdentityDict& staff_identity_dict,
                                                          const CalculationExportCorePairList& pairs);

}  // namespace calculation_main_steps

template <class R>
class CalculationMainInterfaceService {
public:
    virtual ~CalculationMainInterfaceService() = default;

    R calculation_main(Session& session, const std::string& org_id, const std::string& org_name,
                       const ChainProgressDTO& progress = ChainProgressDTO()) const {
        using namespace calculation_main_steps;
        const StaffIdentityDict staff_identity_dict = get_identity_dict(session);
        const std::vector<std::string> org_id_list = get_org_id_list_by_all_staff(session, org_id);
        ChainProgressDTO sub = progress.create_sub_chain_progress(1);
        HospitalSheetsResult sheets = _get_sheet_1_to_c_calculation_result(
            session, org_id_list, org_id, org_name, sub, staff_identity_dict, get_calculation_export_core_pair_list());
        sub.set_tail_completed_progress();
        sub.notify_external("计算任务（" + org_id + " - " + org_name + "）完成。统计计算结果中....");
        return _post_calculation_main(session, org_id, org_name, sub, sheets.workbook, sheets.calculated_identities,
                                      sheets.hospital_staff);
    }

protected:
    // The calculator/exporter pairs to run, in order.
    virtual CalculationExportCorePairList get_calculation_export_core_pair_list() const = 0;
    virtual R _post_calculation_main(Session& session, const std::string& org_id, const std::string& org_name,
                                     ChainProgressDTO& progress, XlsxBook& workbook_1_to_c,
                                     const CalculatedIdentitySetDict& calculated_identities,
                                     const HospitalStaffDict& hospital_staff) const = 0;
};

}  // namespace qelvora
