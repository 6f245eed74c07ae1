// Build step: writes the two sample workbooks into the staged resources folder.
#include <iostream>

#include "app/sample_workbooks.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sample_workbooks FOLDER\n";
        return 2;
    }
    try {
        qelvora::write_sample_workbooks(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "make_sample_workbooks: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
