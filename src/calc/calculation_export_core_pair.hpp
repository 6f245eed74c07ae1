#pragma once
// A sheet's calculator and its exporter, as the driver runs them one pair after another. The exporters
// live in the output layer; the driver only knows this interface.
#include <vector>

#include "calc/calculation_core_sheet_interface_service.hpp"
#include "io/xlsx_book.hpp"

namespace qelvora {

// Writes a calculator's result map into the hospital's copy of the result template.
class ExportCoreSheetInterfaceService {
public:
    virtual ~ExportCoreSheetInterfaceService() = default;
    // The result is the one its paired calculator returned; another sheet's result is a logic error.
    virtual void export_excel_sheet(XlsxBook& workbook, const SheetCalculationResult& result) const = 0;
};

struct CalculationExportCorePairDTO {
    const CalculationCoreSheetCalculator* calculation_core_sheet_interface_service;
    const ExportCoreSheetInterfaceService* export_core_sheet_interface_service;
};
using CalculationExportCorePairList = std::vector<CalculationExportCorePairDTO>;

// The result map of the sheet class, from a result its calculator returned.
template <class Map>
const Map& sheet_result_map(const SheetCalculationResult& result) {
    const auto* typed = dynamic_cast<const TypedSheetCalculationResult<Map>*>(&result);
    if (!typed) throw std::logic_error("an exporter was given the result of another sheet");
    return typed->map;
}

}  // namespace qelvora
