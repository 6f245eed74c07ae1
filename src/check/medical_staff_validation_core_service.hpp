#pragma once
// The staff pass: ods_medical_staff → MedicalStaffDTO → rules against the dictionaries, the other
// staff rows and the names of the raw front pages → dw_medical_staff (every converted row).
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "check/validation_core_interface_service.hpp"
#include "store/medical_staff_dto.hpp"
#include "store/preload_service.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora {

// Where a person name occurs in the raw front pages.
struct MedicalStaffPrecheckedRelationDTO {
    DateRange date_range;              // 最大时间范围: earliest and latest discharge time
    std::set<std::string> dep_set;     // 候选科室
    std::set<std::string> org_id_set;  // 候选医疗机构代码
};

using NameRelationDict = std::unordered_map<std::string, MedicalStaffPrecheckedRelationDTO>;

// Name → relation, from the nine name columns of the qualifying raw front pages.
NameRelationDict get_name_relation_dict(Session& db_session, const Criterion& criterion = {});

// The reason why the staff record does not match its name's relation, or none.
std::optional<std::string> get_name_relation_failure_reason(
    const MedicalStaffDTO& record, const MedicalStaffPrecheckedRelationDTO* relation);

class MedicalStaffValidationCoreService : public ValidationCoreInterfaceService {
  public:
    static const MedicalStaffValidationCoreService& instance();

    PassResult _validate_from_ods_to_dw(Session& db_session, const ChainProgressDTO& chain_progress,
                                        const std::string& org_id) const override;

    // What the rules read besides the row itself.
    struct PassState;

  protected:
    std::string _get_alias_error_field_in_raw_validation(const TableRow& raw_row,
                                                         const std::string& field) const override;
    const TableInfo& _raw_table_info() const override;

  private:
    void apply_rules(const OdsMedicalStaffDO& raw, MedicalStaffDTO& record, const std::string& excel_filename,
                     std::int64_t excel_row, PassState& state) const;
};

}  // namespace qelvora
