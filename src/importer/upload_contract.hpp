#pragma once
// The header contract of a workbook kind: the allowed columns, each with its field code (the raw
// table's column) and its Chinese title. Titles map to codes; codes stand for themselves.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qelvora {

struct UploadField {
    std::string code;
    std::string description;
};

class UploadContract {
  public:
    // Codes and titles must be distinct and no title may equal a code (checked; throws logic_error).
    explicit UploadContract(std::vector<UploadField> fields);

    const std::vector<UploadField>& fields() const { return fields_; }
    bool is_code(std::string_view code) const;
    // The code a title stands for: the code of the field so described, else the title itself when it
    // is a code, else nothing.
    std::optional<std::string> code_for_title(std::string_view title) const;
    // The title of a code (the code itself when the contract lacks it).
    std::string description_of(std::string_view code) const;

  private:
    std::vector<UploadField> fields_;
    std::unordered_map<std::string, std::size_t> by_code_;
    std::unordered_map<std::string, std::size_t> by_description_;
};

// The 600 columns of the front-page workbook, derived from the front-page field table: own columns
// in declaration order, each repeated group expanded in place into its slots.
struct UploadExcelDiagnosticRecordsDTO {
    static const UploadContract& contract();
    // Other spellings of cost titles, replaced before the mapping: (spelling, title).
    static const std::vector<std::pair<std::string, std::string>>& cost_title_aliases();
};

// The 15 columns of the staff workbook, derived from the staff record's field table.
struct UploadExcelMedicalStaffDTO {
    static const UploadContract& contract();
    // Titles accepted and dropped without a message.
    static const std::vector<std::string>& discarded_titles();
};

}  // namespace qelvora
