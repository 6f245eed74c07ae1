#pragma once
// Shared pieces of the output tests: staff records, a filled workbook, settings for one test, and the
// independent peers (openpyxl, 7-Zip) with passwords derived here from the settings' salts and year.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../io/writer_test_support.hpp"
#include "calc/calculation_types.hpp"
#include "core/settings.hpp"
#include "io/record_list_writer.hpp"
#include "io/xlsx_book.hpp"
#include "store/medical_staff_dto.hpp"

namespace qelvora::test {

inline MedicalStaffDTO staff(const std::string& org_id, const std::string& name, const std::string& dep = "心内科",
                             bool merged = false) {
    MedicalStaffDTO s;
    s.org_id = org_id;
    s.org_name = "市一医院";
    s.name = name;
    s.type = 1;
    s.sex = 2;
    s.birthday = DateTime::from_parts(1980, 5, 6, 7, 8, 9);
    s.education = 3;
    s.senior_exam_score = "85";
    s.dep = dep;
    s.license = "L-" + name;
    s.declare_major = "101";
    s.title_level = 1;
    s.order_time = DateTime::from_parts(2019, 6, 1);
    s.deadline = DateTime::from_parts(2022, 3, 31);
    s.create_by = "importer";
    s.multi_org_dep_flag = merged;
    return s;
}

inline HospitalStaffDict staff_dict(const std::vector<MedicalStaffDTO>& list) {
    HospitalStaffDict dict;
    for (const auto& s : list) dict.emplace(s.fuzzy_identity_key(), s);
    return dict;
}

// The sheets of a filled result workbook, plus an explanation sheet that no result keeps; each sheet's A1
// holds its name.
inline XlsxBook filled_workbook() {
    RecordListWorkbook book(false);
    for (const std::string name : {"说明", "表1", "表2", "表3", "表4", "表5", "表6", "表7", "表8", "表A", "表B", "表C"}) {
        // A1 holds the name as the column title, A2 a row below it.
        const RecordList rows = RecordList::from_rows({{"title", name}}, {{std::string("row of ") + name}});
        append_records_to_worksheet(book.add_worksheet(name), rows, 0, 1);
    }
    return XlsxBook::open(generate_workbook_stream(book));
}

// Installs a changed copy of the settings for the life of the object.
class ScopedSettings {
  public:
    explicit ScopedSettings(const std::function<void(Settings&)>& change) : saved_(settings()) {
        Settings changed = saved_;
        change(changed);
        install_settings(changed);
    }
    ~ScopedSettings() { install_settings(saved_); }

  private:
    Settings saved_;
};

inline std::string py_literal(const std::string& text) {
    std::string out = "'";
    for (const char ch : text) {
        if (ch == '\\' || ch == '\'') out += '\\';
        out += ch;
    }
    return out + "'";
}

// Python that derives the zip passwords as the README states: a and d are the first 10 hexadecimal digits
// of MD5(salt + year), b is used as it stands.
inline std::string python_passwords() {
    const Settings& s = settings();
    return "import hashlib\n"
           "YEAR = " + py_literal(s.backend_years_flag) + "\n"
           "def derived(salt):\n"
           "    return hashlib.md5((salt + YEAR).encode()).hexdigest()[:10]\n"
           "PASSWORD_A = derived(" + py_literal(s.zip_password_salt_version_a) + ")\n"
           "PASSWORD_B = " + py_literal(s.zip_password_version_b) + "\n"
           "PASSWORD_D = derived(" + py_literal(s.zip_password_salt_version_d) + ")\n"
           "import subprocess\n"
           "def seven_zip(*args):\n"
           "    return subprocess.run(['7z', *args], stdin=subprocess.DEVNULL, capture_output=True)\n";
}

}  // namespace qelvora::test
