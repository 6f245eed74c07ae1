// bench_xlsx_generate OUT.xlsx [ROWS [COLUMNS]]: writes the front-page-like benchmark workbook
// (default 100,000 rows x 105 columns).
#include <cstdio>
#include <cstdlib>

#include "front_page_workbook.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx [ROWS [COLUMNS]]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int columns = argc > 3 ? std::atoi(argv[3]) : 105;
    qelvora::bench::write_front_page_workbook(argv[1], rows, columns);
    return 0;
}
