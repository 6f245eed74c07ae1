// qelvora: the desktop program of the hospital statistics office.
#include "desktop/desktop_startup.hpp"

int main(int argc, char** argv) { return qelvora::desktop::run_desktop_application(argc, argv); }
