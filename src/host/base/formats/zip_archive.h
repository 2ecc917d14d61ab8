#pragma once
// A folder's files as one zip archive (libzip), for the export's download
// of the whole issue: every file under one folder name, compressed
// (deflate), each stored with the same date, so the archive is the same
// from one export to the next.

#include <ctime>
#include <string>
#include <vector>

namespace host {

struct ZipSource {
  std::string path;  // the file to read
  std::string name;  // its name in the archive: "velmar-aug96/items/acidic.txt"
};

// Writes `zip_path` from `files`, each dated `date` (local time, as zip
// stores it). An error message naming the file, or empty.
std::string write_zip(const std::string& zip_path, const std::vector<ZipSource>& files,
                      std::time_t date);

}  // namespace host
