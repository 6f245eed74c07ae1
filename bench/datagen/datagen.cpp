#include "bench/datagen/datagen.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "importer/upload_contract.hpp"
#include "io/record_list_writer.hpp"
#include "store/diagnostic_record_fields.hpp"
#include "util/digest.hpp"

namespace qelvora::datagen {
namespace {

using Rng = std::mt19937_64;

constexpr const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                     "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                     "郑", "梁", "谢", "宋", "唐", "韩", "冯", "邓"};
constexpr const char* kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                  "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                  "刚", "桂", "英", "华", "玉", "兰", "文", "辉", "建", "国",
                                  "志", "红", "海", "鹏", "宇", "晨", "欣", "怡", "浩", "然"};
constexpr const char* kCities[] = {"江宁", "临川", "青石", "云岭", "白沙", "东湖", "西山", "南浦"};

int uniform(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
template <class T>
const T& pick(Rng& rng, const std::vector<T>& items) {
    return items[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(items.size()) - 1))];
}

std::string person_name(Rng& rng) {
    std::string name = kSurnames[uniform(rng, 0, std::size(kSurnames) - 1)];
    name += kGiven[uniform(rng, 0, std::size(kGiven) - 1)];
    if (chance(rng, 0.6)) name += kGiven[uniform(rng, 0, std::size(kGiven) - 1)];
    return name;
}

// Front-page exports usually carry date-times as text; the import stores them as they are.
CellValue as_text(const DateTime& t) { return t.display(); }

DateTime add_minutes(const DateTime& t, std::int64_t minutes) {
    return DateTime{t.tp + std::chrono::minutes(minutes)};
}

std::string decode_if_encoded(const std::string& stored) {
    if (stored.empty()) return stored;
    const auto decoded = base64_decode(stored);
    return decoded ? *decoded : stored;
}

std::vector<CodeName> read_code_names(SQLite::Database& db, const std::string& sql, bool encoded) {
    std::vector<CodeName> out;
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
        std::string code = q.getColumn(0).getString();
        out.push_back({encoded ? decode_if_encoded(code) : code, q.getColumn(1).getString()});
    }
    return out;
}

// The department whose name matches the major best: equal, then containing the major's name
// without its last character (心血管内科 → 心血管内), else none.
std::string department_for(const std::string& major_name, const std::vector<CodeName>& departments) {
    for (const auto& d : departments)
        if (d.name == major_name || d.name == major_name + "专业") return d.code;
    const std::string stem = major_name.size() > 3 ? major_name.substr(0, major_name.size() - 3) : major_name;
    for (const auto& d : departments)
        if (d.name.find(stem) != std::string::npos) return d.code;
    return departments.empty() ? std::string("03") : departments.front().code;
}

}  // namespace

Dictionaries load_dictionaries(const std::filesystem::path& database) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    Dictionaries d;
    d.departments = read_code_names(db, "SELECT code, value FROM dim_department ORDER BY id", false);
    // Front pages hold discharge departments of at most the width of B16C.
    const auto width = static_cast<std::size_t>(diagnostic_record_fields[diag_field("B16C")].max_length);
    std::erase_if(d.departments, [&](const CodeName& dep) { return dep.code.size() > width; });
    d.diseases = read_code_names(db, "SELECT combined_code, name FROM dim_2_0_disease ORDER BY id", false);
    d.operations = read_code_names(db, "SELECT combined_code, name FROM dim_3_0_surgery ORDER BY id", false);
    d.complications =
        read_code_names(db, "SELECT combined_code, name FROM dim_complication ORDER BY id", false);
    {
        SQLite::Statement q(db, "SELECT key FROM dim_education ORDER BY id");
        while (q.executeStep()) d.education_keys.push_back(q.getColumn(0).getString());
    }
    SQLite::Statement majors(db, "SELECT code, value, staff_type_flag FROM dim_declare_major ORDER BY id");
    while (majors.executeStep()) {
        Major m;
        m.code = majors.getColumn(0).getString();
        m.name = majors.getColumn(1).getString();
        m.staff_type = majors.getColumn(2).getString() == "2" ? 2 : 1;
        m.department = department_for(m.name, d.departments);
        d.majors.push_back(std::move(m));
    }
    for (Major& m : d.majors) {
        for (const char* table : {"dim_professional_disease", "dim_full_disease"}) {
            SQLite::Statement q(
                db,
                fmt::format("SELECT combined_code, name FROM {} WHERE declare_major = ? ORDER BY id", table));
            q.bind(1, m.code);
            while (q.executeStep())
                m.diseases.push_back(
                    {decode_if_encoded(q.getColumn(0).getString()), q.getColumn(1).getString()});
        }
        SQLite::Statement q(
            db,
            "SELECT combined_code, name FROM dim_professional_surgery WHERE declare_major = ? ORDER BY id");
        q.bind(1, m.code);
        while (q.executeStep())
            m.operations.push_back(
                {decode_if_encoded(q.getColumn(0).getString()), q.getColumn(1).getString()});
    }
    if (d.majors.empty() || d.departments.empty() || d.diseases.empty())
        throw std::runtime_error("the database holds no dictionaries to draw from: " + database.string());
    // Nurses work in the departments of the doctors' majors.
    std::vector<std::string> doctor_departments;
    for (const Major& m : d.majors)
        if (m.staff_type == 1) doctor_departments.push_back(m.department);
    std::size_t k = 0;
    for (Major& m : d.majors)
        if (m.staff_type == 2 && !doctor_departments.empty())
            m.department = doctor_departments[k++ % doctor_departments.size()];
    return d;
}

std::vector<Hospital> make_hospitals(const Options& options) {
    std::vector<Hospital> out;
    for (int h = 0; h < options.hospitals; ++h)
        out.push_back({fmt::format("4401{:06d}", 100001 + h),
                       fmt::format("{}市第{}人民医院",
                                   kCities[static_cast<std::size_t>(h) % std::size(kCities)], h + 1)});
    return out;
}

std::vector<StaffMember> make_staff(const Dictionaries& dictionaries, const Options& options) {
    Rng rng(options.seed);
    const auto hospitals = make_hospitals(options);
    // Applicants for senior titles are graduates: doctorate, master's or bachelor's degree where listed.
    std::vector<int> graduate_keys;
    for (const auto& key : dictionaries.education_keys)
        if (key == "11" || key == "14" || key == "21") graduate_keys.push_back(std::stoi(key));
    if (graduate_keys.empty()) graduate_keys.push_back(21);
    std::vector<StaffMember> staff;
    for (int i = 0; i < options.staff; ++i) {
        const Hospital& h = hospitals[static_cast<std::size_t>(i) % hospitals.size()];
        const Major& major =
            dictionaries.majors[static_cast<std::size_t>(i / static_cast<int>(hospitals.size())) %
                                dictionaries.majors.size()];
        StaffMember s;
        s.org_id = h.org_id;
        s.org_name = h.org_name;
        s.name = person_name(rng);
        s.license = fmt::format("{}{:011d}", major.staff_type == 1 ? "1" : "2", 44010000000 + i * 7919);
        s.dep = major.department;
        s.declare_major = major.code;
        s.type = major.staff_type;
        s.sex = uniform(rng, 1, 2);
        s.title_level = i % 3 == 0 ? 1 : 2;
        s.education = pick(rng, graduate_keys);
        s.senior_exam_score = std::to_string(uniform(rng, 60, 95));
        s.birthday =
            DateTime::from_parts(uniform(rng, 1965, 1985), static_cast<unsigned>(uniform(rng, 1, 12)),
                                 static_cast<unsigned>(uniform(rng, 1, 28)));
        s.order_time =
            DateTime::from_parts(uniform(rng, 2015, 2020), static_cast<unsigned>(uniform(rng, 1, 12)), 1);
        s.deadline = DateTime::from_parts(2025, 6, 30, 23, 59, 59);
        staff.push_back(s);
    }
    // One person declared under one licence in a second hospital.
    if (hospitals.size() > 1 && !staff.empty()) {
        StaffMember twin = staff.front();
        const Hospital& other = hospitals[1];
        twin.org_id = other.org_id;
        twin.org_name = other.org_name;
        twin.deadline = DateTime::from_parts(2025, 3, 31, 23, 59, 59);
        staff.push_back(twin);
    }
    return staff;
}

std::string staff_workbook(const std::vector<StaffMember>& staff) {
    std::vector<RecordField> fields;
    for (const auto& f : UploadExcelMedicalStaffDTO::contract().fields())
        fields.push_back({f.code, f.description});
    const RecordList list = RecordList::of(fields, staff, [](const StaffMember& s, RecordRow& v) {
        // Dates as date cells, the deadline with its time as text.
        v = {s.org_id,
             s.org_name,
             s.name,
             std::int64_t{s.type},
             std::int64_t{s.sex},
             s.birthday.date(),
             std::int64_t{s.education},
             s.senior_exam_score,
             s.dep,
             s.license,
             s.declare_major,
             std::int64_t{s.title_level},
             s.order_time.date(),
             s.deadline.display(),
             std::string("示范数据")};
    });
    return generate_excel_stream_of_record_list(list, RecordListOptions{}, 500000);
}

namespace {

// The written columns and where each code sits in a row.
struct FrontPageLayout {
    std::vector<RecordField> fields;
    std::unordered_map<std::string, std::size_t> index;

    explicit FrontPageLayout(const Options& options) {
        std::unordered_map<std::string, int> slot_limit;  // slot code → allowed
        for (const RepeatedGroup& g : diagnostic_record_repeated_groups) {
            const std::string stem(g.stem);
            const bool diagnosis = stem == "C06x" || stem == "C07x" || stem == "C08x";
            const bool small = g.slot_count == 5;
            const int limit = small       ? 2
                              : diagnosis ? options.other_diagnosis_slots
                                          : options.other_operation_slots;
            for (int n = 1; n <= g.slot_count; ++n) slot_limit[slot_key(g, n)] = n <= limit ? 1 : 0;
        }
        for (const auto& f : UploadExcelDiagnosticRecordsDTO::contract().fields()) {
            if (const auto it = slot_limit.find(f.code); it != slot_limit.end() && !it->second) continue;
            if (f.code == "create_by") continue;
            index[f.code] = fields.size();
            fields.push_back({f.code, f.description});
        }
    }
    std::size_t at(const std::string& code) const { return index.at(code); }
    bool has(const std::string& code) const { return index.count(code) > 0; }
};

struct StaffIndex {
    // (org, dep) → doctors / nurses declared there
    std::unordered_map<std::string, std::vector<const StaffMember*>> doctors, nurses;
    std::vector<std::pair<std::string, std::string>> places;  // (org, dep) with declared staff
    static std::string key(const std::string& org, const std::string& dep) { return org + "|" + dep; }
};

}  // namespace

std::string front_page_workbook(const Dictionaries& d, const std::vector<StaffMember>& staff,
                                const Options& options) {
    const FrontPageLayout layout(options);
    const auto hospitals = make_hospitals(options);
    StaffIndex places;
    for (const StaffMember& s : staff) {
        const auto key = StaffIndex::key(s.org_id, s.dep);
        if (!places.doctors.count(key) && !places.nurses.count(key))
            places.places.emplace_back(s.org_id, s.dep);
        (s.type == 1 ? places.doctors[key] : places.nurses[key]).push_back(&s);
    }
    std::unordered_map<std::string, const Major*> major_of_department;
    for (const Major& m : d.majors)
        if (m.staff_type == 1 && !major_of_department.count(m.department))
            major_of_department[m.department] = &m;
    std::unordered_map<std::string, std::string> org_names;
    for (const Hospital& h : hospitals) org_names[h.org_id] = h.org_name;

    const DateTime first_day = DateTime::from_parts(2020, 1, 1, 8);
    const int span_days = 5 * 365;
    const std::size_t columns = layout.fields.size();

    RecordList list;
    list.fields = layout.fields;
    list.size = static_cast<std::size_t>(options.records);
    list.read_row = [&](std::size_t i, RecordRow& row) {
        Rng rng(options.seed * 1000003 +
                i);  // each record on its own stream: the same whatever is read first
        row.assign(columns, CellValue{});
        const auto set = [&](const std::string& code, CellValue value) {
            if (const auto it = layout.index.find(code); it != layout.index.end())
                row[it->second] = std::move(value);
        };
        std::string org, dep;
        if (!places.places.empty() && chance(rng, 0.8)) {
            std::tie(org, dep) = pick(rng, places.places);
        } else {
            org = hospitals[static_cast<std::size_t>(i) % hospitals.size()].org_id;
            dep = pick(rng, d.departments).code;
        }
        const auto key = StaffIndex::key(org, dep);
        const auto doctors_it = places.doctors.find(key);
        const auto nurses_it = places.nurses.find(key);
        const auto doctor = [&](double p) {
            if (doctors_it != places.doctors.end() && chance(rng, p))
                return pick(rng, doctors_it->second)->name;
            return person_name(rng);
        };
        const auto nurse = [&](double p) {
            if (nurses_it != places.nurses.end() && chance(rng, p)) return pick(rng, nurses_it->second)->name;
            return person_name(rng);
        };
        const Major* major = major_of_department.count(dep) ? major_of_department[dep] : nullptr;

        const DateTime admitted =
            add_minutes(first_day, std::int64_t{uniform(rng, 0, span_days)} * 1440 + uniform(rng, 0, 600));
        const int stay = uniform(rng, 1, 25);
        const DateTime discharged = add_minutes(admitted, std::int64_t{stay} * 1440 + uniform(rng, 0, 300));
        const int age = uniform(rng, 0, 95);

        set("A01", org);
        set("A02", org_names[org]);
        set("A48", fmt::format("BA{:08d}", 10000000 + i));
        set("A49", std::int64_t{uniform(rng, 1, 3)});
        set("B12", as_text(admitted));
        set("B15", as_text(discharged));
        set("A11", person_name(rng));
        set("A12C", std::int64_t{uniform(rng, 1, 2)});
        set("A14", std::int64_t{age});
        if (age == 0) set("A16", std::int64_t{uniform(rng, 1, 300)});
        set("A20N", std::string("1"));
        set("A20",
            fmt::format("4401{:02d}{:04d}{:02d}{:02d}{:04d}", uniform(rng, 1, 99), discharged.year() - age,
                        uniform(rng, 1, 12), uniform(rng, 1, 28), uniform(rng, 0, 9999)));
        set("B20", std::int64_t{stay});

        const CodeName main_diagnosis = major && !major->diseases.empty() && chance(rng, 0.8)
                                            ? pick(rng, major->diseases)
                                            : pick(rng, d.diseases);
        // Now and then a main diagnosis outside the national list: a yellow finding.
        set("C03C", i % 1499 == 7 ? std::string("R69.X99") : main_diagnosis.code);
        set("C04N", main_diagnosis.name);
        set("C05C", std::to_string(uniform(rng, 1, 3)));
        const int others = std::min(uniform(rng, 0, 6), options.other_diagnosis_slots);
        for (int n = 1; n <= others; ++n) {
            const CodeName& dx = chance(rng, 0.1) && !d.complications.empty() ? pick(rng, d.complications)
                                                                              : pick(rng, d.diseases);
            set(fmt::format("C06x{:02d}C", n), dx.code);
            set(fmt::format("C07x{:02d}N", n), dx.name);
            set(fmt::format("C08x{:02d}C", n), std::to_string(uniform(rng, 1, 4)));
        }
        set("B22C", fmt::format("D{:04d}", uniform(rng, 1, 200)));
        set("B22", person_name(rng));
        set("B23C", fmt::format("D{:04d}", uniform(rng, 1, 999)));
        set("B23", doctor(0.6));
        set("B24C", fmt::format("D{:04d}", uniform(rng, 1, 999)));
        set("B24", doctor(0.4));
        set("B25C", fmt::format("D{:04d}", uniform(rng, 1, 999)));
        if (i % 997 != 13) set("B25", doctor(0.3));  // now and then no resident: a yellow finding
        set("B26C", fmt::format("N{:04d}", uniform(rng, 1, 999)));
        set("B26", nurse(0.6));
        if (chance(rng, 0.2)) set("B27", person_name(rng));
        if (chance(rng, 0.3)) set("B28", person_name(rng));
        set("B32", nurse(0.5));
        set("B33", as_text(add_minutes(discharged, uniform(rng, 60, 4000))));

        const bool surgical = major && !major->operations.empty() ? chance(rng, 0.7) : chance(rng, 0.15);
        double surgery_fee = 0;
        if (surgical) {
            const CodeName op = major && !major->operations.empty() && chance(rng, 0.85)
                                    ? pick(rng, major->operations)
                                    : pick(rng, d.operations);
            const DateTime op_day = add_minutes(admitted, uniform(rng, 60, stay * 1440));
            set("C14x01C", op.code);
            set("C15x01N", op.name);
            set("C16x01", as_text(op_day));
            set("C17x01", std::to_string(uniform(rng, 1, 4)));
            set("C18x01", doctor(0.7));
            set("C19x01", doctor(0.5));
            set("C20x01", person_name(rng));
            set("C21x01C", std::to_string(uniform(rng, 1, 3)));
            set("C22x01C", chance(rng, 0.8) ? std::string("1") : std::string("2"));
            set("C23x01", person_name(rng));
            const int more = std::min(uniform(rng, 0, 3), options.other_operation_slots);
            for (int n = 1; n <= more; ++n) {
                const CodeName& extra =
                    pick(rng, major && !major->operations.empty() ? major->operations : d.operations);
                set(fmt::format("C35x{:02d}C", n), extra.code);
                set(fmt::format("C36x{:02d}N", n), extra.name);
                set(fmt::format("C37x{:02d}", n), as_text(op_day));
                set(fmt::format("C38x{:02d}", n), std::to_string(uniform(rng, 1, 4)));
                set(fmt::format("C39x{:02d}", n), doctor(0.5));
                set(fmt::format("C40x{:02d}", n), doctor(0.4));
                set(fmt::format("C41x{:02d}", n), person_name(rng));
                set(fmt::format("C42x{:02d}C", n), std::to_string(uniform(rng, 1, 3)));
                set(fmt::format("C43x{:02d}C", n), std::string("1"));
                set(fmt::format("C44x{:02d}", n), person_name(rng));
            }
            surgery_fee = uniform(rng, 800, 30000) + uniform(rng, 0, 99) / 100.0;
        }
        if (age == 0 && chance(rng, 0.5)) {
            set("A17", std::int64_t{uniform(rng, 2000, 4200)});
            set("A18x01", std::int64_t{uniform(rng, 2000, 4200)});
            if (chance(rng, 0.1)) set("A18x02", std::int64_t{uniform(rng, 2000, 4200)});
        }
        const double total = surgery_fee + uniform(rng, 2000, 60000) + uniform(rng, 0, 99) / 100.0;
        if (i % 1201 != 5) set("D01", total);  // now and then a missing total cost: a yellow finding
        set("B38", chance(rng, 0.05) ? std::string("1") : std::string("2"));
        set("B11C", std::to_string(pick(rng, std::vector<int>{1, 2, 2, 2, 3, 9})));
        set("B16C", dep);
        set("C01C", main_diagnosis.code);
        set("C02N", main_diagnosis.name);
        if (chance(rng, 0.08)) {
            set("C09C", std::string("M80000/0"));
            set("C10N", std::string("良性肿瘤"));
        }
        if (chance(rng, 0.04)) {
            set("C12C", std::string("W19.X00"));
            set("C13N", std::string("跌倒"));
        }
        set("B30C", std::to_string(pick(rng, std::vector<int>{1, 1, 1, 1, 2, 3})));
        if (chance(rng, 0.05)) set("C47", std::int64_t{uniform(rng, 1, 240)});
        if (chance(rng, 0.06)) {
            const DateTime in = add_minutes(admitted, uniform(rng, 0, 1440));
            set("C48x01C", std::to_string(uniform(rng, 1, 9)));
            set("C49x01", as_text(in));
            set("C50x01", as_text(add_minutes(in, uniform(rng, 600, 7200))));
        }
        set("B34C", std::to_string(pick(rng, std::vector<int>{1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 9})));
        if (surgical) {
            set("D20", surgery_fee);
            set("D20x01", std::round(surgery_fee * 20) / 100.0);
            set("D20x02", std::round(surgery_fee * 60) / 100.0);
            set("D33", static_cast<double>(uniform(rng, 100, 8000)));
        }
        if (chance(rng, 0.03)) set("D26", static_cast<double>(uniform(rng, 200, 3000)));
    };
    return generate_excel_stream_of_record_list(list, RecordListOptions{}, 500000);
}

void write_workbooks(const std::filesystem::path& database, const Options& options,
                     const std::filesystem::path& records_out, const std::filesystem::path& staff_out) {
    const Dictionaries dictionaries = load_dictionaries(database);
    const auto staff = make_staff(dictionaries, options);
    const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + path.string());
    };
    if (!staff_out.empty()) write(staff_out, staff_workbook(staff));
    if (!records_out.empty()) write(records_out, front_page_workbook(dictionaries, staff, options));
}

}  // namespace qelvora::datagen
