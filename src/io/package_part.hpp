#pragma once
// Part names of an Open Packaging (xlsx) package, shared by the reader and the workbook editor.
#include <string>
#include <string_view>

namespace qelvora {

// Folder of a part ("xl/worksheets/sheet1.xml" → "xl/worksheets/"); the package root is "".
std::string part_folder(std::string_view part);

// The relationships part of a part ("xl/workbook.xml" → "xl/_rels/workbook.xml.rels"); "" stands for the
// package itself ("_rels/.rels").
std::string rels_of(std::string_view part);

// A relationship target resolved against its source part's folder, as a package part name: a leading "/"
// starts at the root, "." and ".." segments are applied (".." never climbs above the root).
std::string resolve_target(std::string_view source_part, std::string_view target);

}  // namespace qelvora
