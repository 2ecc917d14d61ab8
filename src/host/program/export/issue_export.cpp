#include "host/program/export/issue_export.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "host/base/files/input_file.h"
#include "host/base/files/output_dir.h"
#include "host/base/formats/ansi_art.h"
#include "host/base/formats/bdf_font.h"
#include "host/base/formats/html_edition.h"
#include "host/base/formats/png_writer.h"
#include "host/base/formats/psf2_font.h"
#include "host/base/formats/sauce.h"
#include "host/base/formats/zip_archive.h"
#include "host/base/picture/row_picture.h"
#include "host/pc/process/exit_status.h"
#include "host/pc/process/signals.h"
#include "host/pc/sound/audio_output.h"
#include "host/program/export/issue_capture.h"
#include "host/program/export/scribble_woff2.h"
#include "host/program/runner.h"
#include "host/program/tune/play_tune.h"
#include "host/program/tune/sound_tags.h"
#include "music/adlibrad_data.h"

namespace host {

namespace {

namespace fs = std::filesystem;
using Result = OutputDir::Result;

constexpr const char* kIssueTitle = "VELMaR 'ZiNE, August 96, Vol 1";
constexpr const char* kMagazine = "VELMaR 'ZiNE";  // the SAUCE group, and the tune's author
constexpr const char* kIssueDate = "19960801";
constexpr const char* kTuneFiles = "tune/adlibrad";
constexpr const char* kFontFiles = "font/scribble";
constexpr double kLongestRound = 600;  // seconds of tune kept when it never goes round
constexpr size_t kLargestWebFile = 64u << 20;
constexpr int kPageRows = 25;
constexpr int kThumbShrink = 4;  // a thumbnail: the first page at a quarter, 180 x 100
constexpr const char* kDownload = "velmar-aug96.zip";
constexpr const char* kDownloadFolder = "velmar-aug96";  // what the zip unpacks into

// --- one converter per format, each file checked ------------------------------

bool write_png_file(OutputDir& out, const std::string& relative, const RgbaImage& image,
                    Result& r) {
  const std::string path = out.path_for(relative, r);
  if (path.empty()) return false;
  std::string error;
  if (write_png(path, image, error)) return true;
  // The writer's message names the file already, or gives the reason alone.
  if (error.find(escaped(path)) == std::string::npos) {
    error = "cannot write '" + escaped(path) + "': " + error;
  }
  r = {OutputDir::Failure::kFailed, out.relabel(error)};
  return false;
}

Sauce sauce_for(const std::string& title, const std::string& author, size_t lines) {
  Sauce s;
  s.title = title;
  s.author = author;
  s.group = kMagazine;
  s.date = kIssueDate;
  s.lines = uint16_t(std::min<size_t>(lines, 0xFFFF));
  return s;
}

RgbaImage thumbnail(const TextRows& rows, const TextFrame& look) {
  const TextRows first(rows.begin(),
                       rows.begin() + std::min<ptrdiff_t>(kPageRows, ptrdiff_t(rows.size())));
  return shrunk(render_rows(first, look), kThumbShrink);
}

bool write_item(OutputDir& out, const IssueItem& item, const TextFrame& look, Result& r) {
  const std::string stem = "items/" + item.name;
  return out.write(stem + ".txt", utf8_text(item.rows), r) &&
         out.write(
             stem + ".ans",
             with_sauce(ansi_art(item.rows), sauce_for(item.title, item.author, item.rows.size())),
             r) &&
         write_png_file(out, stem + ".png", render_rows(item.rows, look), r) &&
         write_png_file(out, stem + "-thumb.png", thumbnail(item.rows, look), r);
}

bool write_page(OutputDir& out, const std::string& name, const std::string& title,
                const TextFrame& page, Result& r) {
  const TextRows rows = page_rows(page.cells, kPageRows);
  return write_png_file(out, "pages/" + name + ".png", render_frame(page), r) &&
         out.write("pages/" + name + ".ans",
                   with_sauce(ansi_art(rows), sauce_for(title, kMagazine, rows.size())), r);
}

bool write_font(OutputDir& out, const std::vector<uint8_t>& font, Result& r) {
  const std::string stem = kFontFiles;
  return write_png_file(out, stem + ".png", render_frame(font_sheet(font)), r) &&
         out.write(stem + ".psf", psf2_font(font, 16), r) &&
         out.write(stem + ".bdf", bdf_font(font, 16, {"VELMaR", "Scribble"}), r) &&
         out.write(stem + ".woff2", std::span(kScribbleWoff2, kScribbleWoff2Size), r);
}

// The stored module, and one round of it through the magazine's player
// into the WAV and VGM writers. A stop while it plays (Ctrl+C, SIGTERM,
// SIGHUP) leaves its status in `stopped`.
bool write_tune(OutputDir& out, Result& r, int& stopped) {
  const std::string stem = kTuneFiles;
  std::vector<uint8_t> module(music::ADLIBRAD.begin(), music::ADLIBRAD.end());
  if (!out.write(stem + ".rad", module, r)) return false;
  AudioOptions sinks;
  sinks.device = AudioOptions::Device::kNone;
  sinks.wav_path = out.path_for(stem + ".wav", r);
  sinks.vgm_path = out.path_for(stem + ".vgm", r);
  const std::string name(music::kStoredTuneName);
  tag_sound_files(sinks, name, kMagazine);
  if (sinks.wav_path.empty() || sinks.vgm_path.empty()) return false;
  AudioOutput audio;
  std::string error = audio.open(sinks);
  if (error.empty()) {
    Options round;
    round.seconds = kLongestRound;
    round.one_loop = true;
    pc::Machine m;
    const int status =
        play_tune(m, module, name, round, {&audio, audio.wants_sound(), &audio}, nullptr);
    if (status > exit_status::stopped_by(0)) {
      stopped = status;
    } else if (status != 0) {
      error = "the magazine's player refused the stored tune";
    }
    audio.set_end_position(m.opl2.sample_pos());
  }
  error += audio.close();
  if (stopped != 0) return false;
  if (error.empty()) return true;
  while (!error.empty() && error.back() == '\n') error.pop_back();
  r = {OutputDir::Failure::kFailed, out.relabel(error)};
  return false;
}

// --- the web edition, when there is one to put beside the HTML edition -------

bool is_web_edition(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "index.html", ec) &&
         fs::is_regular_file(dir / "velmar.wasm", ec);
}

// Installed beside velmar1 (PREFIX/share/velmar1/web for PREFIX/bin/velmar1),
// else the build's own, else none.
fs::path find_web_edition() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = self.parent_path().parent_path() / "share" / "velmar1" / "web";
    if (is_web_edition(installed)) return installed;
  }
#ifdef VELMAR_WEB_BUILD_DIR
  if (is_web_edition(VELMAR_WEB_BUILD_DIR)) return VELMAR_WEB_BUILD_DIR;
#endif
  return {};
}

// Its regular files, folder by folder; links and anything else are left out.
bool copy_web_edition(OutputDir& out, const fs::path& from, Result& r) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::vector<uint8_t> bytes;
    const std::string why = read_input_file(it->path().string(), kLargestWebFile, bytes);
    if (!why.empty()) {
      r = {OutputDir::Failure::kFailed,
           "cannot copy the web edition's '" + escaped(it->path().string()) + "': " + why};
      return false;
    }
    if (!out.write("web/" + fs::relative(it->path(), from).string(), bytes, r)) return false;
  }
  if (!ec) return true;
  r = {OutputDir::Failure::kFailed,
       "cannot read the web edition in '" + escaped(from.string()) + "': " + ec.message()};
  return false;
}

// --- the HTML edition ------------------------------------------------------------

// The size of a file already written; 0 when it cannot be read.
uint64_t written_size(OutputDir& out, const std::string& relative) {
  Result ignored;
  std::error_code ec;
  const uintmax_t size = fs::file_size(out.path_for(relative, ignored), ec);
  return ec ? 0 : uint64_t(size);
}

bool write_html(OutputDir& out, const CapturedIssue& issue, bool web_edition, Result& r) {
  HtmlEdition e;
  e.title = kIssueTitle;
  e.colours = issue.title_page.colours;
  e.web_edition = web_edition;
  e.group = kMagazine;
  e.date = kIssueDate;
  e.sauce_font = Sauce{}.font;
  e.web_font = std::string(kFontFiles) + ".woff2";
  e.download = {kDownload, std::string("download: ") + kDownload};
  e.title_picture = {"pages/title.png",
                     "The title page: VELMaR in large green block letters over a framed "
                     "\"= ZiNE =\", and \"August 96, Vol 1\" at the bottom"};
  e.picture_width = picture_width(issue.title_page);
  e.picture_height = picture_height(issue.title_page);
  const int cell = cell_height(issue.title_page);
  for (const IssueItem& item : issue.items) {
    HtmlItem h{item.name, item.title, item.author, item.section, &item.rows};
    const std::string stem = "items/" + item.name;
    h.txt_bytes = written_size(out, stem + ".txt");
    h.ans_bytes = written_size(out, stem + ".ans");
    h.png_bytes = written_size(out, stem + ".png");
    h.picture_width = TextRow::kColumns * kCellWidth;
    h.picture_height = int(item.rows.size()) * cell;
    h.thumb_width = h.picture_width / kThumbShrink;
    h.thumb_height = int(std::min<size_t>(kPageRows, item.rows.size())) * cell / kThumbShrink;
    e.items.push_back(h);
  }
  auto sized = [&out](const std::string& href, const std::string& text) {
    return HtmlLink{href, text, written_size(out, href)};
  };
  e.more = {sized("pages/title.png", "The title page"),
            sized("pages/title.ans", "The title page as ANSI art"),
            sized("pages/end.png", "The end page"),
            sized("pages/end.ans", "The end page as ANSI art")};
  const std::string tune = kTuneFiles, font = kFontFiles;
  e.tune_title = std::string(music::kStoredTuneName);
  e.tune_files = {sized(tune + ".wav", "One round of the tune as a WAV file"),
                  sized(tune + ".rad", "The tune as a RAD module, as the magazine stores it"),
                  sized(tune + ".vgm", "One round as a VGM log of the FM chip, with its loop")};
  e.font_files = {sized(font + ".png", "The font as a sheet of its 256 characters"),
                  sized(font + ".psf", "For the Linux console (PSF2, for setfont)"),
                  sized(font + ".bdf", "For X and terminal emulators (BDF)"),
                  sized(font + ".woff2", "For web pages (WOFF2)")};
  for (const HtmlFile& file : html_edition(e)) {
    if (!out.write(file.path, file.text, r)) return false;
  }
  return true;
}

// --- the whole issue in one file ---------------------------------------------------

// Every file written so far, in one zip beside the index, dated the issue's day.
bool write_download(OutputDir& out, Result& r) {
  const std::string zip_path = out.path_for(kDownload, r);
  if (zip_path.empty()) return false;
  const fs::path root = fs::path(zip_path).parent_path();
  std::vector<ZipSource> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path() == zip_path) continue;
    files.push_back({it->path().string(),
                     std::string(kDownloadFolder) + "/" + fs::relative(it->path(), root).string()});
  }
  if (ec) {
    r = {OutputDir::Failure::kFailed,
         out.relabel("cannot list '" + root.string() + "': " + ec.message())};
    return false;
  }
  std::sort(files.begin(), files.end(),
            [](const ZipSource& a, const ZipSource& b) { return a.name < b.name; });
  std::tm day{};
  day.tm_year = 1996 - 1900;
  day.tm_mon = 7;  // August
  day.tm_mday = 1;
  day.tm_hour = 12;
  day.tm_isdst = -1;
  const std::string error = write_zip(zip_path, files, std::mktime(&day));
  if (error.empty()) return true;
  r = {OutputDir::Failure::kFailed, out.relabel(error)};
  return false;
}

// --- the run ---------------------------------------------------------------------------

// 128 + the signal when the person asked the export to stop, else 0.
int stop_asked() {
  if (const int stop = signals::stop_status()) return stop;
  return signals::take_break() ? exit_status::stopped_by(SIGINT) : 0;
}

int report(const Result& r) {
  std::fprintf(stderr, "velmar1: --export: %s\n", r.message.c_str());
  return r.failure == OutputDir::Failure::kRefused ? exit_status::kUsage
                                                   : exit_status::kOutputFailed;
}

int report_stop(const OutputDir& out, int status) {
  std::fprintf(stderr, "velmar1: --export: stopped; '%s' was not written\n",
               escaped(out.dir()).c_str());
  return status;
}

// Each step in turn; the first that fails, or a stop, ends the export.
int write_everything(OutputDir& out, const CapturedIssue& issue) {
  Result r;
  int stopped = 0;
  const fs::path web = find_web_edition();
  std::vector<std::function<bool()>> steps;
  for (const IssueItem& item : issue.items) {
    steps.emplace_back([&, item = &item] { return write_item(out, *item, issue.title_page, r); });
  }
  steps.emplace_back([&] { return write_page(out, "title", "Title page", issue.title_page, r); });
  steps.emplace_back([&] { return write_page(out, "end", "End page", issue.end_page, r); });
  steps.emplace_back([&] { return write_font(out, issue.font, r); });
  steps.emplace_back([&] { return write_tune(out, r, stopped); });
  if (!web.empty()) steps.emplace_back([&] { return copy_web_edition(out, web, r); });
  steps.emplace_back([&] { return write_html(out, issue, !web.empty(), r); });
  steps.emplace_back([&] { return write_download(out, r); });
  steps.emplace_back([&] { return out.commit(r); });
  for (const auto& step : steps) {
    if (const int asked = stop_asked()) return report_stop(out, asked);
    if (!step()) return stopped != 0 ? report_stop(out, stopped) : report(r);
  }
  return 0;
}

}  // namespace

int export_main(const Options& options) {
  signals::install();
  // A file size limit fails the write (EFBIG), which is reported, instead
  // of ending the process with the folder half written.
  std::signal(SIGXFSZ, SIG_IGN);
  Result r;
  std::unique_ptr<OutputDir> out = OutputDir::open(options.export_dir, options.force, r);
  if (!out) return report(r);
  CapturedIssue issue;
  std::string error;
  int status = capture_issue(issue, error);
  if (status != 0) {
    std::fprintf(stderr, "velmar1: --export: %s; '%s' was not written\n", error.c_str(),
                 escaped(out->dir()).c_str());
  } else {
    status = write_everything(*out, issue);
  }
  out->abandon();  // what is not committed
  for (const std::string& line : out->leftovers()) {
    std::fprintf(stderr, "velmar1: --export: %s\n", line.c_str());
  }
  return status == 0 && !out->leftovers().empty() ? exit_status::kLeftOver : status;
}

}  // namespace host
