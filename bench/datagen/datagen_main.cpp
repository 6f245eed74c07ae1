// qelvora-datagen: writes a front-page workbook and a staff workbook drawn from a built database.
#include <CLI/CLI.hpp>

#include <iostream>

#include "bench/datagen/datagen.hpp"

int main(int argc, char** argv) {
    using namespace qelvora::datagen;
    CLI::App app{"Synthetic front-page and staff workbooks for demos and benchmarks"};
    std::string database, records_out, staff_out;
    Options options;
    app.add_option("--db", database, "Database built by qelvora-cli build-db")->required();
    app.add_option("--records-out", records_out, "Front-page workbook to write");
    app.add_option("--staff-out", staff_out, "Staff workbook to write");
    app.add_option("--records", options.records, "Front pages");
    app.add_option("--hospitals", options.hospitals, "Hospitals");
    app.add_option("--staff", options.staff, "Declared staff");
    app.add_option("--seed", options.seed, "Random seed");
    app.add_option("--diagnosis-slots", options.other_diagnosis_slots, "Other-diagnosis columns (1-40)");
    app.add_option("--operation-slots", options.other_operation_slots, "Other-operation columns (1-40)");
    CLI11_PARSE(app, argc, argv);
    try {
        write_workbooks(database, options, records_out, staff_out);
    } catch (const std::exception& e) {
        std::cerr << "qelvora-datagen: " << e.what() << std::endl;
        return 2;
    }
    return 0;
}
