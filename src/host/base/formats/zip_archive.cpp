#include "host/base/formats/zip_archive.h"

#include <zip.h>

#include <string>

namespace host {

namespace {

std::string archive_error(zip_t* zip) { return zip_strerror(zip); }

// Files that are compressed already (pictures, fonts, the web edition's
// .br and .gz neighbours) are stored as they are: deflate would gain
// nothing on them and cost the export's time. So is the tune's WAV: deflate
// takes a fifth off it but a third of the export's time.
bool compressed_already(const std::string& name) {
  for (const char* ext : {".png", ".woff2", ".br", ".gz", ".zip", ".wav"}) {
    const size_t n = std::char_traits<char>::length(ext);
    if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0) return true;
  }
  return false;
}

}  // namespace

std::string write_zip(const std::string& zip_path, const std::vector<ZipSource>& files,
                      std::time_t date) {
  int code = 0;
  zip_t* zip = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = "cannot make '" + zip_path + "': " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
  }
  for (const ZipSource& file : files) {
    zip_source_t* source = zip_source_file(zip, file.path.c_str(), 0, -1);
    if (!source) {
      const std::string message = "cannot read '" + file.path + "': " + archive_error(zip);
      zip_discard(zip);
      return message;
    }
    const zip_int64_t index = zip_file_add(zip, file.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      const std::string message = "cannot add '" + file.name + "': " + archive_error(zip);
      zip_discard(zip);
      return message;
    }
    if (zip_file_set_mtime(zip, zip_uint64_t(index), date, 0) != 0 ||
        zip_set_file_compression(zip, zip_uint64_t(index),
                                 compressed_already(file.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0) != 0) {
      const std::string message = "cannot add '" + file.name + "': " + archive_error(zip);
      zip_discard(zip);
      return message;
    }
  }
  // The files are read and compressed here.
  if (zip_close(zip) != 0) {
    const std::string message = "cannot write '" + zip_path + "': " + archive_error(zip);
    zip_discard(zip);
    return message;
  }
  return {};
}

}  // namespace host
