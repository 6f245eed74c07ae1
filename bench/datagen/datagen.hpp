#pragma once
// Synthetic but consistent input workbooks: declared staff of several hospitals and the front pages that
// name them, drawn from the dictionaries of a built database with a fixed seed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/datetime.hpp"

namespace qelvora::datagen {

struct CodeName {
    std::string code;
    std::string name;
};

struct Major {
    std::string code;
    std::string name;
    int staff_type = 1;                // 1 doctor, 2 nurse
    std::string department;            // discharge department whose patients go with the major
    std::vector<CodeName> diseases;    // professional and full lists
    std::vector<CodeName> operations;  // professional operation list
};

struct Dictionaries {
    std::vector<Major> majors;
    std::vector<CodeName> departments;
    std::vector<CodeName> diseases;    // national disease list
    std::vector<CodeName> operations;  // national operation list
    std::vector<CodeName> complications;
    std::vector<std::string> education_keys;
};

// Reads the dictionary tables of a database made by build-db (encoded codes decoded).
Dictionaries load_dictionaries(const std::filesystem::path& database);

struct Options {
    std::uint64_t seed = 20241;
    int hospitals = 3;
    std::int64_t records = 3000;
    int staff = 40;
    int other_diagnosis_slots = 8;  // columns of other diagnoses written (1..40)
    int other_operation_slots = 4;  // columns of other operations written (1..40)
};

struct StaffMember {
    std::string org_id, org_name, name, license, dep, declare_major;
    int type = 1, sex = 1, title_level = 2, education = 21;
    std::string senior_exam_score;
    DateTime birthday, order_time, deadline;
};

struct Hospital {
    std::string org_id, org_name;
};

std::vector<Hospital> make_hospitals(const Options& options);
// The declared staff; one licence is declared in two hospitals when there are at least two.
std::vector<StaffMember> make_staff(const Dictionaries& dictionaries, const Options& options);

// The staff workbook (the 15 contract titles) as bytes.
std::string staff_workbook(const std::vector<StaffMember>& staff);
// The front-page workbook (Chinese contract titles of every written column) as bytes.
std::string front_page_workbook(const Dictionaries& dictionaries, const std::vector<StaffMember>& staff,
                                const Options& options);

// Writes the workbooks drawn from the database's dictionaries; an empty path writes nothing.
void write_workbooks(const std::filesystem::path& database, const Options& options,
                     const std::filesystem::path& records_out, const std::filesystem::path& staff_out);

}  // namespace qelvora::datagen
