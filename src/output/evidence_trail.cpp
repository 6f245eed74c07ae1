/*
 * Collects the front-page records behind each row of the result sheets and writes them out as an
 * evidence workbook. add_sheet_result picks the map type for a sheet; the add overloads walk that
 * map and make one group per leaf, holding record ids and code indexes. Persons and codes are
 * stored once and referred to by index. Once the sheets are added, record_ids() tells
 * read_evidence_records what to load, finish() sorts everything and fills in the codes of 表2 from
 * what 表7 noted, and generate_evidence_workbook joins groups and records into rows.
 */
#include "output/evidence_trail.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/timing.hpp"
#include "output/calculation_package_service.hpp"
#include "util/strict_datetime.hpp"

namespace qelvora {
namespace {

// A key that sorts as the sheet orders its rows: texts by code point (each ended by a NUL, so a
// prefix sorts first), numbers and enumeration ordinals at a fixed width.
struct SortKey {
    std::string s;
    SortKey& text(std::string_view t) {
        s.append(t);
        s.push_back('\0');
        return *this;
    }
    template <class T>
    SortKey& number(T n) {
        // Zero padding makes text order equal number order: 9 becomes 0000000009 and sorts before
        // 0000000010. This holds for values that are not negative and have at most ten digits.
        s += fmt::format("{:010d}", static_cast<long long>(n));
        return *this;
    }
};

// Any value other than Base gets the second text, here and in the surgery overload, so a new
// enumeration member would need its own case.
std::string_view type_text(DiseaseTypeEnum t) { return t == DiseaseTypeEnum::Base ? "基本疾病" : "疑难疾病"; }
std::string_view type_text(SurgeryTypeEnum t) { return t == SurgeryTypeEnum::Base ? "基本手术" : "疑难手术"; }

// Keeps a missing text apart from an empty one: the first gives std::monostate, the second a text
// cell.
CellValue text_or_absent(const std::optional<std::string>& text) {
    return text ? CellValue(*text) : CellValue(std::monostate{});
}
CellValue enum_cell(auto value) { return CellValue(std::string(value_text(value))); }
CellValue year_cell(int year) { return CellValue(static_cast<std::int64_t>(year)); }

// Gives every record of the group the same code index. Callers pass 0 where the group has no
// single code of its own (表1, 表2 and 表C).
void add_records(EvidenceGroup& group, const RecordSet& records, std::uint32_t code) {
    group.entries.reserve(records.size());
    for (const CalcRecord* record : records) group.entries.push_back({record->id, code});
}
// The counterpart of add_records for accumulators that keep record ids instead of record pointers.
void add_ids(EvidenceGroup& group, const PatienceKeySet& ids, std::uint32_t code) {
    group.entries.reserve(ids.size());
    for (const std::int64_t id : ids) group.entries.push_back({id, code});
}

}  // namespace

// Looks the sheet up by name first, so adding a second result for the same sheet extends its
// groups; the key fields and code source of the first call stay in force.
EvidenceSheet& EvidenceTrail::sheet(std::string name, std::vector<RecordField> key_fields,
                                    EvidenceCodeSource source) {
    for (auto& s : sheets_) {
        if (s.name == name) return s;
    }
    return sheets_.emplace_back(EvidenceSheet{std::move(name), std::move(key_fields), source, {}});
}

// A code's index is its position in codes_, so both containers must grow together. With three
// codes stored, a new one gets index 3, and asking for it again returns 3 without adding anything.
std::uint32_t EvidenceTrail::intern_code(const std::string& code) {
    const auto [it, added] = code_index_.try_emplace(code, static_cast<std::uint32_t>(codes_.size()));
    if (added) codes_.push_back(code);
    return it->second;
}

template <class Acc>
EvidenceGroup* EvidenceTrail::group(EvidenceSheet& sheet, TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity,
                                    const Acc& accumulator, std::string sort_key, std::vector<CellValue> key_cells) {
    // With a license filter set, other persons' leaves produce neither a person nor a group.
    // Callers have to check for null before they fill the group.
    if (license_ && accumulator.license() != *license_) return nullptr;
    // Each identity has one slot per title level, ~0u meaning not yet used. Someone who appears
    // under both levels therefore becomes two persons, each with its own groups.
    auto& slots = person_index_.try_emplace(identity, std::array<std::uint32_t, 2>{~0u, ~0u}).first->second;
    std::uint32_t& person = slots[level == TitleLevelEnum::Archiater ? 0 : 1];
    if (person == ~0u) {
        person = static_cast<std::uint32_t>(persons_.size());
        // Name, license and declared level come from the accumulator met first for this identity
        // and level; later ones don't change them.
        persons_.push_back({identity, level, accumulator.name(), accumulator.license(), accumulator.declare_level()});
    }
    // Callers fill the group through the returned pointer before the next leaf appends another
    // one, since growth of the container may move its elements. A group whose accumulator holds no
    // records stays without entries and yields no rows.
    EvidenceGroup& g = sheet.groups.emplace_back();
    g.person = person;
    g.sort_key = std::move(sort_key);
    g.key_cells = std::move(key_cells);
    return &g;
}

namespace {
// Calls visit(level, identity, key…, accumulator) for every leaf of a result map, in the map's order.
template <class Map, class Visit, class... Keys>
void for_each_leaf(const Map& map, Visit& visit, const Keys&... keys) {
    using Value = typename Map::mapped_type;
    for (const auto& entry : map) {
        // The mapped type decides at compile time whether to call visit or go one level deeper, so
        // maps of different depth share this walk. Keys are passed from the outermost inwards, and
        // the visitor's parameters have to follow the map's nesting.
        if constexpr (std::is_base_of_v<CalculationCoreSheetInterfaceService, Value>) {
            visit(keys..., entry.first, entry.second);
        } else {
            for_each_leaf(entry.second, visit, keys..., entry.first);
        }
    }
}
}  // namespace

void EvidenceTrail::add(const Sheet1ResultMap& result) {
    auto& s = sheet("表1", {{"disease_type", "疾病类型"}, {"year", "年度"}, {"role", "担任角色"}},
                    EvidenceCodeSource::MainDiagnosis);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, DiseaseTypeEnum type, int year,
                     DoctorTypeEnum role, const CalculationCoreSheet1Service& acc) {
        // The key cells must come in the order of the sheet's key_fields, because the workbook
        // writes them straight under those columns; the sort key is separate and may be ordered
        // differently.
        auto* g = group(s, level, identity, acc, SortKey().number(type).number(year).number(role).s,
                        {std::string(type_text(type)), year_cell(year), enum_cell(role)});
        // No code is stored here: for MainDiagnosis the workbook takes the matched code from the
        // record's own C03C.
        if (g) add_records(*g, acc.age_all_set, 0);
    };
    for_each_leaf(result, visit);
}

void EvidenceTrail::add(const Sheet2ResultMap& result) {
    auto& s = sheet("表2", {{"surgery_type", "手术类型"}, {"year", "年度"}, {"role", "担任角色"}},
                    EvidenceCodeSource::Operations);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, SurgeryTypeEnum type, int year,
                     SurgeryDoctorTypeEnum role, const CalculationCoreSheet2Service& acc) {
        auto* g = group(s, level, identity, acc, SortKey().number(type).number(year).number(role).s,
                        {std::string(type_text(type)), year_cell(year), enum_cell(role)});
        if (!g) return;
        // Year and role are kept as plain values, besides the cells, because finish() needs them
        // to build the OperationKey for each entry.
        g->year = year;
        g->role = static_cast<std::uint8_t>(role);
        // The accumulator holds its codes and its records as separate sets, without saying which
        // code belongs to which record. The codes are stored on the group, and the entries keep
        // code 0 until finish() pairs them.
        for (const auto& code : acc.code_set) g->code_set.push_back(intern_code(code));
        add_records(*g, acc.age_all_set, 0);
    };
    for_each_leaf(result, visit);
}

template <class Map>
void EvidenceTrail::add_sheet_3_or_4(std::string name, const Map& result) {
    // These two sheets order by role before year, in both the columns and the sort key, unlike 表5,
    // 表6 and 表8, where the year comes first.
    auto& s = sheet(std::move(name),
                    {{"disease_code", "疾病编码"}, {"disease_name", "疾病名称"}, {"role", "担任角色"}, {"year", "年度"}},
                    EvidenceCodeSource::Key);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, const std::string& code,
                     DoctorTypeEnum role, int year, const auto& acc) {
        auto* g = group(s, level, identity, acc, SortKey().text(code).number(role).number(year).s,
                        {code, text_or_absent(acc.disease_name), enum_cell(role), year_cell(year)});
        // The code is the group's key, so it is interned once and shared by all its entries.
        if (g) add_records(*g, acc.patience_set, intern_code(code));
    };
    for_each_leaf(result, visit);
}
void EvidenceTrail::add(const Sheet3ResultMap& result) { add_sheet_3_or_4("表3", result); }
void EvidenceTrail::add(const Sheet4ResultMap& result) { add_sheet_3_or_4("表4", result); }

// 表5, 表6 and 表8: code → year → role → accumulator of record ids.
template <class Map>
void EvidenceTrail::add_code_year_role(std::string name, const Map& result) {
    auto& s = sheet(std::move(name),
                    {{"disease_code", "疾病编码"}, {"disease_name", "疾病名称"}, {"year", "年度"}, {"role", "担任角色"}},
                    EvidenceCodeSource::Key);
    // The role parameter is generic, so the visitor takes whichever role enumeration the given map
    // uses.
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, const std::string& code, int year,
                     auto role, const auto& acc) {
        auto* g = group(s, level, identity, acc, SortKey().text(code).number(year).number(role).s,
                        {code, text_or_absent(acc.disease_name), year_cell(year), enum_cell(role)});
        if (g) add_ids(*g, acc.patience_key_set, intern_code(code));
    };
    for_each_leaf(result, visit);
}
void EvidenceTrail::add(const Sheet5ResultMap& result) { add_code_year_role("表5", result); }
void EvidenceTrail::add(const Sheet6ResultMap& result) { add_code_year_role("表6", result); }
void EvidenceTrail::add(const Sheet8ResultMap& result) { add_code_year_role("表8", result); }

void EvidenceTrail::add(const Sheet7ResultMap& result) {
    auto& s = sheet("表7", {{"surgery_code", "手术/操作编码"}, {"surgery_name", "手术/操作名称"},
                            {"surgery_order_type", "主次要手术"}, {"year", "年度"}, {"role", "担任角色"}},
                    EvidenceCodeSource::Key);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, const std::string& code,
                     SurgeryOrderTypeEnum order, int year, SurgeryDoctorTypeEnum role,
                     const CalculationCoreSheet7Service& acc) {
        // The surgery name appears as a cell but not in the sort key; rows are ordered by code,
        // order type, year and role.
        auto* g = group(s, level, identity, acc, SortKey().text(code).number(order).number(year).number(role).s,
                        {code, text_or_absent(acc.surgery_name), enum_cell(order), year_cell(year), enum_cell(role)});
        if (!g) return;
        const std::uint32_t c = intern_code(code);
        add_ids(*g, acc.patience_key_set, c);
        for (const std::int64_t id : acc.patience_key_set) {
            // Notes which codes this person has on this record in this year and role, for finish()
            // to use on 表2. The order type isn't part of the key, so the same code can arrive from
            // both a main and a secondary group; the search keeps it once.
            auto& list = operations_[OperationKey{g->person, year, role, id}];
            if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
        }
    };
    for_each_leaf(result, visit);
}

void EvidenceTrail::add(const SheetAResultMap& result) {
    auto& s = sheet("表A", {{"surgery_code", "手术/操作编码"}, {"surgery_name", "手术/操作名称"}, {"role", "担任角色"}},
                    EvidenceCodeSource::Key);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, const std::string& code,
                     SurgeryDoctorTypeEnum role, const CalculationCoreSheetAService& acc) {
        // This map has no year level, so one group covers the person's records of all years for a
        // code and role.
        auto* g = group(s, level, identity, acc, SortKey().text(code).number(role).s,
                        {code, text_or_absent(acc.surgery_name), enum_cell(role)});
        if (g) add_records(*g, acc.patience_set, intern_code(code));
    };
    for_each_leaf(result, visit);
}

void EvidenceTrail::add(const SheetBResultMap& result) {
    auto& s = sheet("表B", {{"extra_diagnostic_type", "附加诊断类型"}, {"disease_code", "疾病编码"},
                            {"disease_name", "疾病名称"}, {"role", "担任角色"}},
                    EvidenceCodeSource::Key);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, ExtraDiagnosticTypeEnum kind,
                     const std::string& code, DoctorTypeEnum role, const CalculationCoreSheetBService& acc) {
        // The diagnosis kind leads the sort key, so a person's rows are grouped by kind first and
        // by code within it.
        auto* g = group(s, level, identity, acc, SortKey().number(kind).text(code).number(role).s,
                        {enum_cell(kind), code, text_or_absent(acc.disease_name), enum_cell(role)});
        if (g) add_ids(*g, acc.patience_key_set, intern_code(code));
    };
    for_each_leaf(result, visit);
}

void EvidenceTrail::add(const SheetCResultMap& result) {
    // With a source of None the workbook leaves out the matched-code column, so the 0 stored in
    // the entries is not shown.
    auto& s = sheet("表C", {{"role", "担任角色"}}, EvidenceCodeSource::None);
    auto visit = [&](TitleLevelEnum level, const FuzzyIdentityKeyDTO& identity, DoctorTypeEnum role,
                     const CalculationCoreSheetCService& acc) {
        auto* g = group(s, level, identity, acc, SortKey().number(role).s, {enum_cell(role)});
        if (g) add_records(*g, acc.patience_set, 0);
    };
    for_each_leaf(result, visit);
}

void EvidenceTrail::add_sheet_result(std::string_view sheet_name, const SheetCalculationResult& result) {
    // The tag object carries only a type, so no result map has to be constructed to choose one;
    // Map then selects the matching add overload.
    const auto timed = [&](auto map_tag) {
        using Map = typename decltype(map_tag)::type;
        timer("evidence - " + std::string(sheet_name), [&] { add(sheet_result_map<Map>(result)); });
    };
    const auto is = [&](std::string_view name) { return sheet_name == name; };
    // The name alone decides which map type the result is read as, so it has to belong to that
    // result. An unlisted name is std::logic_error.
    if (is("表1")) return timed(std::type_identity<Sheet1ResultMap>{});
    if (is("表2")) return timed(std::type_identity<Sheet2ResultMap>{});
    if (is("表3")) return timed(std::type_identity<Sheet3ResultMap>{});
    if (is("表4")) return timed(std::type_identity<Sheet4ResultMap>{});
    if (is("表5")) return timed(std::type_identity<Sheet5ResultMap>{});
    if (is("表6")) return timed(std::type_identity<Sheet6ResultMap>{});
    if (is("表7")) return timed(std::type_identity<Sheet7ResultMap>{});
    if (is("表8")) return timed(std::type_identity<Sheet8ResultMap>{});
    if (is("表A")) return timed(std::type_identity<SheetAResultMap>{});
    if (is("表B")) return timed(std::type_identity<SheetBResultMap>{});
    if (is("表C")) return timed(std::type_identity<SheetCResultMap>{});
    throw std::logic_error("no evidence for sheet " + std::string(sheet_name));
}

std::vector<std::int64_t> EvidenceTrail::record_ids() const {
    std::vector<std::int64_t> ids;
    for (const auto& s : sheets_)
        for (const auto& g : s.groups)
            for (const auto& e : g.entries) ids.push_back(e.record_id);
    // A record usually backs rows on several sheets. Sorting first is required because std::unique
    // drops only neighbouring repeats: 7, 3, 7 becomes 3, 7. The ascending order also matters to
    // read_evidence_records.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Counts a record once for each group it appears in, so this can be larger than the number of ids
// from record_ids().
std::size_t EvidenceTrail::entry_count() const {
    std::size_t n = 0;
    for (const auto& s : sheets_)
        for (const auto& g : s.groups) n += g.entries.size();
    return n;
}

namespace {
// Binary search, so the records must be in ascending id order. An id without a record gives null,
// which callers have to handle.
const EvidenceRecord* find_record(const std::vector<EvidenceRecord>& records, std::int64_t id) {
    const auto it = std::lower_bound(records.begin(), records.end(), id,
                                     [](const EvidenceRecord& r, std::int64_t v) { return r.id < v; });
    return it != records.end() && it->id == id ? &*it : nullptr;
}
}  // namespace

void EvidenceTrail::finish(const std::vector<EvidenceRecord>& records) {
    TimerContext timed("evidence - finish");
    // Persons by hospital code and name; those equal in both keep the order they were first met in.
    std::vector<std::uint32_t> order(persons_.size());
    // Sorts indexes rather than persons_ itself, because groups and operation keys refer to
    // persons by position.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return persons_[a].identity < persons_[b].identity; });
    // Inverts the order so that comparing two groups takes two lookups: an order of 2, 0, 1 gives
    // person 2 rank 0, person 0 rank 1 and person 1 rank 2.
    std::vector<std::uint32_t> rank(persons_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;

    for (auto& s : sheets_) {
        // Groups with the same person and sort key keep the order in which they were added.
        std::stable_sort(s.groups.begin(), s.groups.end(), [&](const EvidenceGroup& a, const EvidenceGroup& b) {
            if (a.person != b.person) return rank[a.person] < rank[b.person];
            return a.sort_key < b.sort_key;
        });
        for (auto& g : s.groups) {
            if (s.code_source == EvidenceCodeSource::Operations) {
                for (auto& e : g.entries) {
                    // The lookup needs the operations that 表7 recorded, so both sheets have to be
                    // added before finish(). An entry without a match keeps code 0.
                    const auto it = operations_.find(
                        OperationKey{g.person, g.year, static_cast<SurgeryDoctorTypeEnum>(g.role), e.record_id});
                    if (it == operations_.end()) continue;
                    std::string joined;
                    // Walking the group's codes, not the record's, keeps out operations the group
                    // didn't count and fixes the order of the joined text. A group with a and b
                    // and a record with a and c gives just a; a record with both gives a、b.
                    for (const std::uint32_t c : g.code_set) {
                        if (std::find(it->second.begin(), it->second.end(), c) == it->second.end()) continue;
                        joined += (joined.empty() ? "" : "、") + codes_[c];
                    }
                    // The joined text is interned as a code of its own, so an entry still needs
                    // just one index however many operations matched.
                    e.code = joined.empty() ? 0 : intern_code(joined);
                }
            }
            std::vector<std::pair<std::int64_t, EvidenceEntry>> keyed;
            keyed.reserve(g.entries.size());
            for (const auto& e : g.entries) {
                const EvidenceRecord* r = find_record(records, e.record_id);
                // A record that is absent or has no discharge time gets the largest value and so
                // sorts after the dated ones. Computing the time once per entry also spares a
                // search in every comparison.
                const std::int64_t t =
                    r && r->b15 ? r->b15->tp.time_since_epoch().count() : std::numeric_limits<std::int64_t>::max();
                keyed.push_back({t, e});
            }
            // Equal times fall back to the record id, so the row order is the same on every run.
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second.record_id < b.second.record_id;
            });
            for (std::size_t i = 0; i < keyed.size(); ++i) g.entries[i] = keyed[i].second;
        }
    }
}

std::vector<EvidenceRecord> read_evidence_records(Session& session, const std::vector<std::int64_t>& ids) {
    TimerContext timed("read_evidence_records");
    // SQLite limits the number of bound parameters in a statement, so the ids go in batches: 1200
    // ids take three queries of 500, 500 and 200.
    constexpr std::size_t kIdsPerQuery = 500;
    std::vector<EvidenceRecord> out;
    out.reserve(ids.size());
    const auto text = [](sqlite3_stmt* st, int column) -> std::optional<std::string> {
        // The type is checked before the text is fetched, which keeps NULL apart from an empty
        // text. The bytes are copied at once because SQLite's pointer is valid only until the next
        // step or reset.
        if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
    };
    const auto datetime = [&](sqlite3_stmt* st, int column) -> std::optional<DateTime> {
        const auto t = text(st, column);
        return t ? parse_db_datetime(*t) : std::nullopt;
    };
    for (std::size_t begin = 0; begin < ids.size(); begin += kIdsPerQuery) {
        const std::size_t end = std::min(ids.size(), begin + kIdsPerQuery);
        std::string sql =
            "SELECT \"id\", \"A48\", \"A49\", \"B12\", \"B15\", \"B16C\", \"C03C\" FROM dw_diagnostic_record "
            "WHERE \"id\" IN (";
        for (std::size_t i = begin; i < end; ++i) sql += i == begin ? "?" : ", ?";
        // Orders the rows within one batch only. The whole result is ascending, as find_record
        // requires, when the ids passed in are ascending, as record_ids() returns them.
        sql += ") ORDER BY \"id\"";
        sqlite3_stmt* st = session.prepare_raw(sql);
        // SQLite numbers its parameters from 1, hence the + 1.
        for (std::size_t i = begin; i < end; ++i) sqlite3_bind_int64(st, static_cast<int>(i - begin + 1), ids[i]);
        try {
            // Ids without a row in the table are simply not returned, so the result may be shorter
            // than ids.
            while (Session::step(st)) {
                EvidenceRecord r;
                r.id = sqlite3_column_int64(st, 0);
                r.a48 = text(st, 1);
                if (sqlite3_column_type(st, 2) != SQLITE_NULL) r.a49 = sqlite3_column_int64(st, 2);
                r.b12 = datetime(st, 3);
                r.b15 = datetime(st, 4);
                r.b16c = text(st, 5);
                r.c03c = text(st, 6);
                out.push_back(std::move(r));
            }
        } catch (...) {
            // Resetting before rethrowing ends the running query, so a failed step doesn't leave
            // the statement active on the session.
            sqlite3_reset(st);
            throw;
        }
        // A reset keeps the old bindings, but each round binds every placeholder again before
        // stepping.
        sqlite3_reset(st);
    }
    return out;
}

std::string generate_evidence_workbook(const EvidenceTrail& trail, const std::vector<EvidenceRecord>& records,
                                       long long rows_per_sheet) {
    TimerContext timed("generate_evidence_workbook");
    // Zero or a negative number becomes 1; the loop below advances by this amount and would never
    // end with 0.
    const std::size_t per_sheet = rows_per_sheet > 0 ? static_cast<std::size_t>(rows_per_sheet) : 1;
    RecordListWorkbook book;
    bool any = false;
    for (const auto& s : trail.sheets()) {
        // Flattens the groups so that a row number leads straight to its entry: groups of two and
        // one entries give (0,0), (0,1), (1,0).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;  // (group, entry)
        for (std::uint32_t g = 0; g < s.groups.size(); ++g)
            for (std::uint32_t e = 0; e < s.groups[g].entries.size(); ++e) rows.push_back({g, e});
        // A sheet without entries gets no worksheet at all, not even a header.
        if (rows.empty()) continue;

        RecordList list;
        list.fields = {{"name", "申报人姓名"}, {"license", "执业证书编码"}, {"declare_level", "申报级别"}};
        list.fields.insert(list.fields.end(), s.key_fields.begin(), s.key_fields.end());
        list.fields.insert(list.fields.end(), {{"A48", "病案号"},
                                               {"A49", "住院次数"},
                                               {"B12", "入院时间"},
                                               {"B15", "出院时间"},
                                               {"B16C", "出院科别"}});
        // The same flag controls the column here and the value in read_row; if they differed, the
        // id would land under the wrong title.
        const bool with_code = s.code_source != EvidenceCodeSource::None;
        if (with_code) list.fields.push_back({"matched_code", "匹配编码"});
        list.fields.push_back({"id", "记录id"});
        list.size = rows.size();
        // Must push one value per field, in the order of list.fields. It captures rows and the
        // sheet by reference, so the list is usable only within this pass of the loop.
        list.read_row = [&](std::size_t i, RecordRow& values) {
            const EvidenceGroup& group = s.groups[rows[i].first];
            const EvidenceEntry& entry = group.entries[rows[i].second];
            const EvidencePerson& person = trail.persons()[group.person];
            // When the record isn't found, the row is still written with person, keys and id, and
            // the record's own columns stay empty.
            const EvidenceRecord* r = find_record(records, entry.record_id);
            // Date-times as text with their time: a disputed record is often one at a period's edge.
            const auto when = [](const std::optional<DateTime>& t) {
                return t ? CellValue(t->display()) : CellValue(std::monostate{});
            };
            values.push_back(person.name);
            values.push_back(person.license);
            values.push_back(person.declare_level);
            values.insert(values.end(), group.key_cells.begin(), group.key_cells.end());
            values.push_back(r ? text_or_absent(r->a48) : CellValue());
            values.push_back(r && r->a49 ? CellValue(*r->a49) : CellValue());
            values.push_back(r ? when(r->b12) : CellValue());
            values.push_back(r ? when(r->b15) : CellValue());
            values.push_back(r ? text_or_absent(r->b16c) : CellValue());
            if (with_code) {
                if (s.code_source == EvidenceCodeSource::MainDiagnosis) {
                    values.push_back(r ? text_or_absent(r->c03c) : CellValue());
                } else {
                    values.push_back(trail.code(entry.code));
                }
            }
            values.push_back(entry.record_id);
        };
        // Splits long sheets: 2500 rows at 1000 per sheet give 表1, 表1-2 and 表1-3 with 1000, 1000
        // and 500 rows. Each part is written from the same list by its row range.
        for (std::size_t begin = 0, part = 1; begin < rows.size(); begin += per_sheet, ++part) {
            const std::string name = part == 1 ? s.name : fmt::format("{}-{}", s.name, part);
            append_records_to_worksheet(book.add_worksheet(name), list, begin, std::min(rows.size(), begin + per_sheet));
        }
        any = true;
    }
    // A workbook needs at least one worksheet, so without any rows the file is made from an empty
    // record list instead.
    if (!any) return generate_excel_stream_of_record_list(RecordList{}, {}, rows_per_sheet);
    return generate_workbook_stream(book);
}

std::string evidence_workbook_file_name(const std::string& org_id, const std::string& org_name) {
    // The code and the name are cleaned separately, before the fixed underscore and ending are
    // added.
    return safe_file_name_component(org_id) + "_" + safe_file_name_component(org_name) + "_依据明细.xlsx";
}

EvidenceExportPairs::EvidenceExportPairs(EvidenceTrail& trail, const CalculationExportCorePairList& pairs) {
    for (const auto& pair : pairs) {
        const auto* calculator = pair.calculation_core_sheet_interface_service;
        // Each calculator gets its own collector, labelled with its sheet name. Holding collectors
        // through pointers keeps their addresses fixed while the list grows; pairs_ stores those
        // addresses, so the pairs may be used only while this object lives.
        collectors_.push_back(std::make_unique<Collector>(trail, calculator->get_sheet_name()));
        pairs_.push_back({calculator, collectors_.back().get()});
    }
}

}  // namespace qelvora
