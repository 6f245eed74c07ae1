#include "calc/calculation_types.hpp"
