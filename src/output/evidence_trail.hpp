#pragma once
// The evidence trail of one hospital's calculation: for every declared person, every key of a sheet's
// rows (code and name, order type, year, role) and every record that the accumulator under that key
// counted. It is read from the calculators' result maps, so it can never disagree with the sheets: the
// distinct records of a person's key are the patients the sheet shows for it.
//
// Only record ids and the keys are held while the sheets run; the columns shown for a record (A48, A49
// and B12 are not loaded by the calculation) are read once afterwards, by id (read_evidence_records).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "calc/calculation_core_sheet_1_and_2.hpp"
#include "calc/calculation_core_sheet_3_and_4.hpp"
#include "calc/calculation_core_sheet_5_and_6.hpp"
#include "calc/calculation_core_sheet_7_and_8.hpp"
#include "calc/calculation_core_sheet_a.hpp"
#include "calc/calculation_core_sheet_b.hpp"
#include "calc/calculation_core_sheet_c.hpp"
#include "calc/calculation_export_core_pair.hpp"
#include "io/cell_value.hpp"
#include "io/record_list_writer.hpp"
#include "store/session.hpp"

namespace qelvora {

// A declared person as the trail names them: the real identity at one title level.
struct EvidencePerson {
    FuzzyIdentityKeyDTO identity;
    TitleLevelEnum level;
    std::string name;
    std::string license;
    std::string declare_level;
};

// One record under a key, with the code that made it count there (an index into the trail's codes;
// 0 when the sheet has none or it is read with the record).
struct EvidenceEntry {
    std::int64_t record_id;
    std::uint32_t code;
};

// One key of a person on a sheet: the cells the trail shows for it and the records counted under it.
struct EvidenceGroup {
    std::uint32_t person;
    std::string sort_key;  // orders a person's keys as the sheet orders its rows
    std::vector<CellValue> key_cells;
    std::vector<EvidenceEntry> entries;
    int year = 0;                         // the key's year, 0 on the sheets without years
    std::uint8_t role = 0;                // the key's role, as its enumeration's ordinal
    std::vector<std::uint32_t> code_set;  // 表2: the accumulator's codes, to tell which of a record's matched
};

// How the matched code of a sheet's entries is found.
enum class EvidenceCodeSource : std::uint8_t {
    None,           // 表C: no code decides
    Key,            // the code of the key
    MainDiagnosis,  // 表1: the record's C03C
    Operations,     // 表2: the record's operations of the person's role that are on the list (from 表7)
};

struct EvidenceSheet {
    std::string name;
    std::vector<RecordField> key_fields;
    EvidenceCodeSource code_source = EvidenceCodeSource::Key;
    std::vector<EvidenceGroup> groups;
};

// The columns shown for a record of the trail.
struct EvidenceRecord {
    std::int64_t id = 0;
    std::optional<std::string> a48;           // 病案号
    std::optional<std::int64_t> a49;          // 住院次数
    std::optional<DateTime> b12;              // 入院时间
    std::optional<DateTime> b15;              // 出院时间
    std::optional<std::string> b16c;          // 出院科别
    std::optional<std::string> c03c;          // 出院主要诊断编码
};

class EvidenceTrail {
public:
    // With a licence, only that person's keys are kept.
    explicit EvidenceTrail(std::optional<std::string> license = std::nullopt) : license_(std::move(license)) {}

    // Adds the keys and records of one calculator's result map; the sheet is named by its calculator.
    void add_sheet_result(std::string_view sheet_name, const SheetCalculationResult& result);

    void add(const Sheet1ResultMap& result);
    void add(const Sheet2ResultMap& result);
    void add(const Sheet3ResultMap& result);
    void add(const Sheet4ResultMap& result);
    void add(const Sheet5ResultMap& result);
    void add(const Sheet6ResultMap& result);
    void add(const Sheet7ResultMap& result);
    void add(const Sheet8ResultMap& result);
    void add(const SheetAResultMap& result);
    void add(const SheetBResultMap& result);
    void add(const SheetCResultMap& result);

    const std::vector<EvidenceSheet>& sheets() const { return sheets_; }
    const std::vector<EvidencePerson>& persons() const { return persons_; }
    const std::string& code(std::uint32_t index) const { return codes_[index]; }
    // Every record id of the trail, ascending, each once.
    std::vector<std::int64_t> record_ids() const;
    std::size_t entry_count() const;

    // Orders the sheets' keys by person (hospital code, then name), then as the sheet orders its rows, and
    // each key's records by discharge time (then id), and resolves 表2's matched codes from 表7. records
    // holds every record of the trail, sorted by id.
    void finish(const std::vector<EvidenceRecord>& records);

private:
    template <class Acc>
    EvidenceGroup* group(EvidenceSheet& sheet, TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity,
                         const Acc& accumulator, std::string sort_key, std::vector<CellValue> key_cells);
    EvidenceSheet& sheet(std::string name, std::vector<RecordField> key_fields, EvidenceCodeSource source);
    template <class Map>
    void add_sheet_3_or_4(std::string name, const Map& result);
    template <class Map>
    void add_code_year_role(std::string name, const Map& result);
    std::uint32_t intern_code(const std::string& code);

    std::optional<std::string> license_;
    std::vector<EvidenceSheet> sheets_;
    std::vector<EvidencePerson> persons_;
    std::unordered_map<FuzzyIdentityKeyDTO, std::array<std::uint32_t, 2>> person_index_;  // by level; ~0 none
    std::vector<std::string> codes_{std::string()};
    std::unordered_map<std::string, std::uint32_t> code_index_;

    // 表7's codes of a record by person, year and operation role: which operations of a 表2 record the
    // person did in that role.
    struct OperationKey {
        std::uint32_t person;
        int year;
        SurgeryDoctorTypeEnum role;
        std::int64_t record_id;
        bool operator==(const OperationKey&) const = default;
    };
    struct OperationKeyHash {
        std::size_t operator()(const OperationKey& k) const noexcept {
            std::uint64_t h = static_cast<std::uint64_t>(k.record_id);
            h = h * 0x9E3779B97F4A7C15ull ^ k.person;
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(k.year * 4 + static_cast<int>(k.role));
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<OperationKey, std::vector<std::uint32_t>, OperationKeyHash> operations_;
};

// Reads the shown columns of the checked records with the given ids (ascending) in one pass through
// them, a few hundred ids a query; the result is sorted by id and holds only those records.
std::vector<EvidenceRecord> read_evidence_records(Session& session, const std::vector<std::int64_t>& ids);

// The evidence workbook: one worksheet per sheet with rows (a sheet longer than rows_per_sheet goes on
// in "表1-2", …), one row per person, key and record. No column names the patient. A trail without
// rows gives the record-list writer's empty workbook.
std::string generate_evidence_workbook(const EvidenceTrail& trail, const std::vector<EvidenceRecord>& records,
                                       long long rows_per_sheet);

// "{org_id}_{org_name}_依据明细.xlsx", both parts made safe as in the result zips' names.
std::string evidence_workbook_file_name(const std::string& org_id, const std::string& org_name);

// The exporters that hand each calculator's result to the trail instead of writing a workbook; pairs
// them with the calculators of pairs. The trail must outlive the returned list.
class EvidenceExportPairs {
public:
    EvidenceExportPairs(EvidenceTrail& trail, const CalculationExportCorePairList& pairs);
    const CalculationExportCorePairList& pairs() const { return pairs_; }

private:
    class Collector final : public ExportCoreSheetInterfaceService {
    public:
        Collector(EvidenceTrail& trail, std::string sheet) : trail_(&trail), sheet_(std::move(sheet)) {}
        void export_excel_sheet(XlsxBook&, const SheetCalculationResult& result) const override {
            trail_->add_sheet_result(sheet_, result);
        }

    private:
        EvidenceTrail* trail_;
        std::string sheet_;
    };
    std::vector<std::unique_ptr<Collector>> collectors_;
    CalculationExportCorePairList pairs_;
};

}  // namespace qelvora
