#pragma once
// Writing generated data as C++ array definitions.

#include <cstdint>
#include <string>
#include <vector>

namespace mkscreens {

struct ArrayDef {
  std::string name;     // qualified-less name, defined inside `ns`
  std::string comment;  // one line saying what it is
  std::vector<uint8_t> bytes;
};

// A complete source file: a banner, `#include "<header>"`, then each array
// as `const std::array<uint8_t, N> name = {...};` inside namespace `ns`.
std::string cpp_source(const std::string& header, const std::string& ns,
                       const std::vector<ArrayDef>& arrays, const std::string& from);

// Writes `text` to `path` only when it differs, so an unchanged asset does
// not rebuild its users. False when the file cannot be written.
bool write_if_changed(const std::string& path, const std::string& text);

}  // namespace mkscreens
