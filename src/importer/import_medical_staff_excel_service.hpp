#pragma once
#include "importer/import_excel_interface_service.hpp"

namespace qelvora {

// The staff workbook into ods_medical_staff; every cell is stored as trimmed text.
class ImportMedicalStaffExcelService final : public ImportExcelInterfaceService {
  public:
    static const ImportMedicalStaffExcelService& instance();

    ProcessedSheet process_excel_data(SheetTable table, const std::string& filename,
                                      const std::vector<std::string>& skip_org_id_tuple) const override;
    void insert_into_db(const ProcessedSheet& sheet, Session& db_session) const override;
};

}  // namespace qelvora
