#pragma once
// The preview pages of the main window: raw rows as text with their column titles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/preload_service.hpp"
#include "store/session.hpp"

namespace qelvora {

struct PreviewField {
    std::string_view name;
    std::string_view title;  // column title of the preview
};

// One previewed raw front-page row; values in the order of fields().
struct ReadableDiagnosticRecordsVO {
    std::vector<std::optional<std::string>> values;
    static const std::vector<PreviewField>& fields();
};

// One previewed raw staff row, codes replaced by their dictionary names (absent when unknown).
struct ReadableMedicalStaffVO {
    std::vector<std::optional<std::string>> values;
    static const std::vector<PreviewField>& fields();
};

std::vector<ReadableDiagnosticRecordsVO> query_readable_diagnostic_record_vo_list(Session& session,
                                                                                   std::int64_t page = 1,
                                                                                   std::int64_t page_size = 100);
// Uses the given dictionaries; the overload without them uses the one PreloadService instance.
std::vector<ReadableMedicalStaffVO> query_readable_medical_staff_vo_list(Session& session,
                                                                         const PreloadService& dictionaries,
                                                                         std::int64_t page = 1,
                                                                         std::int64_t page_size = 100);
std::vector<ReadableMedicalStaffVO> query_readable_medical_staff_vo_list(Session& session, std::int64_t page = 1,
                                                                         std::int64_t page_size = 100);

}  // namespace qelvora
