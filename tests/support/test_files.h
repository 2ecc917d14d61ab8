#pragma once
// Files and text pages for tests of any layer: a whole file's bytes, a row
// of a text page, and a fresh directory to run in.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A whole file's bytes (empty when it cannot be read), and the text of one
// row (1-based) of a 4000-byte text page.
std::vector<uint8_t> read_bytes(const std::string& path);
std::string page_row(const std::vector<uint8_t>& page, int row);

// A fresh empty directory to run in; removed (with its contents) when the
// guard goes, and the previous working directory restored.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace testing_support
