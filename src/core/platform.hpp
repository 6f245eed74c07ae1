#pragma once
// Calls that differ between the operating systems, so that the rest of the code uses the standard library
// and these alone. Each has a POSIX and a Windows body in platform.cpp.
#include <string>
#include <utility>
#include <vector>

namespace qelvora {

// The id of this process, for names of temporary files that another process may also make.
long current_process_id();

// Sets (replacing) one variable of the process environment.
void set_environment_variable(const std::string& name, const std::string& value);

// Every NAME=VALUE of the process environment, in its order; entries without '=' are left out.
std::vector<std::pair<std::string, std::string>> environment_variables();

}  // namespace qelvora
