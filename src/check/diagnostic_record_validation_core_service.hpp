#pragma once
// The front-page pass: ods_diagnostic_record → DiagnosticRecordDTO → rules → dw_diagnostic_record.
// Its only red findings are failed conversions; repeats of (A48, B12, A01, C03C) are not transferred.
#include "check/diagnostic_record_dto.hpp"
#include "check/validation_core_interface_service.hpp"
#include "store/preload_service.hpp"

namespace qelvora {

class DiagnosticRecordValidationCoreService : public ValidationCoreInterfaceService {
  public:
    static const DiagnosticRecordValidationCoreService& instance();

    PassResult _validate_from_ods_to_dw(Session& db_session, const ChainProgressDTO& chain_progress,
                                        const std::string& org_id) const override;

    // The rules on one converted record, in their fixed order; returns whether the record is kept
    // (false for a repeat). seen holds the (A48, B12, A01, C03C) groups of the pass so far.
    struct PassState;
    bool apply_rules(const DiagnosticRecordDTO& record, const std::string& excel_filename,
                     std::int64_t excel_row, PassState& state) const;

    // Reports the empty values of the fields flagged not_none_flag, in field order.
    static void _add_not_none_of_check(const DiagnosticRecordDTO& typed_record,
                                       const std::string& excel_filename, std::int64_t excel_row,
                                       std::vector<SingleValidationDTO>& validation_dto_list,
                                       ErrorCounterDTO& error_counter);

  protected:
    bool _is_add_error_in_raw_validation(const TableRow& raw_row, const std::string& field) const override;
    std::optional<std::string> _get_excel_value_in_raw_validation(const TableRow& raw_row,
                                                                  const std::string& field) const override;
    std::string _get_alias_error_field_in_raw_validation(const TableRow& raw_row,
                                                         const std::string& field) const override;
    const TableInfo& _raw_table_info() const override;
};

}  // namespace qelvora
