#include "test_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace testing_support {

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::string page_row(const std::vector<uint8_t>& page, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(char(page[size_t((row - 1) * 160 + c * 2)]));
  return s;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/velmar-test-XXXXXX";
  path_ = mkdtemp(tmpl);
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
