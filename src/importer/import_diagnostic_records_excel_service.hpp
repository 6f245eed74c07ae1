#pragma once
#include "importer/import_excel_interface_service.hpp"

namespace qelvora {

// The front-page workbook into ods_diagnostic_record.
class ImportDiagnosticRecordsExcelService final : public ImportExcelInterfaceService {
  public:
    static const ImportDiagnosticRecordsExcelService& instance();

    ProcessedSheet process_excel_data(SheetTable table, const std::string& filename,
                                      const std::vector<std::string>& skip_org_id_tuple) const override;
    void insert_into_db(const ProcessedSheet& sheet, Session& db_session) const override;
};

// Rounds to the nearest whole second; an exact half second goes to the even second.
DateTime round_to_second(const DateTime& value);

}  // namespace qelvora
