#pragma once
// Maps that keep insertion order: result maps, the hospital map, file maps.
#include <tsl/ordered_map.h>

namespace qelvora {

template <class Key, class Value, class Hash = std::hash<Key>, class KeyEqual = std::equal_to<Key>>
using OrderedMap = tsl::ordered_map<Key, Value, Hash, KeyEqual>;

}  // namespace qelvora
