#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/bios_data.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace pc {

namespace {

constexpr uint16_t kFileNotFound = 2, kPathNotFound = 3, kTooManyFiles = 4, kAccessDenied = 5,
                   kInvalidHandle = 6, kNoMoreFiles = 0x12;
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                  kAttrDirectory = 0x10, kAttrArchive = 0x20;
constexpr uint16_t kFirstFileHandle = 5, kMaxHandles = 20;

uint16_t dos_error(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    default:
      return kAccessDenied;
  }
}

// Plain names only: DOS programs address their own directory here.
bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

uint8_t attributes_of(int dir, const std::string& name, const struct stat& st) {
  uint8_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (faccessat(dir, name.c_str(), W_OK, 0) != 0) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  return a;
}

// DOS packs a time as hhhhhmmmmmmsssss (seconds / 2) and a date as
// yyyyyyymmmmddddd (years since 1980).
void dos_stamp(time_t t, uint16_t& time_word, uint16_t& date_word) {
  struct tm tm {};
  localtime_r(&t, &tm);
  time_word = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date_word = uint16_t(std::max(0, tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

}  // namespace

Dos::Dos() : dir_(AT_FDCWD) {}

Dos::~Dos() {
  for (auto& [handle, file] : files_) ::close(file.fd);
}

void Dos::install(Machine& m) {
  m_ = &m;
  m.memory.write16(kPsp.linear(), 0x20CD);  // INT 20h at PSP:0000, as DOS puts it
  m.cpu.set_vector(0x21,
                   m.cpu.register_handler("dos int 21h", [this](Registers& r) { service(r); }));
  m.cpu.set_vector(0x23,
                   m.cpu.register_handler("dos int 23h", [this](Registers&) { terminate(255); }));
}

void Dos::service(Registers& r) {
  m_->cpu.sti();  // DOS runs its services with interrupts enabled
  r.set_carry(false);
  switch (r.ah()) {
    case 0x1A:
      dta_ = {r.dx, r.ds};
      break;
    case 0x2F:
      r.es = dta_.seg, r.bx = dta_.off;
      break;
    case 0x25:
      m_->cpu.set_vector(r.al(), FarPtr{r.dx, r.ds});
      break;
    case 0x35: {
      const FarPtr v = m_->cpu.vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      break;
    }
    case 0x2C:
      get_time(r);
      break;
    case 0x30:
      r.ax = 0x0005;
      break;
    case 0x3C:
      create(r);
      break;
    case 0x3D:
      open(r);
      break;
    case 0x3E:
      close(r);
      break;
    case 0x3F:
      read(r);
      break;
    case 0x40:
      write(r);
      break;
    case 0x41:
      remove(r);
      break;
    case 0x42:
      seek(r);
      break;
    case 0x4C:
      terminate(r.al());
      break;
    case 0x4E:
      find_first(r);
      break;
    case 0x4F:
      find_next(r);
      break;
    default:
      fail(r, 1);
      break;  // invalid function
  }
}

void Dos::fail(Registers& r, uint16_t code) {
  r.ax = code;
  r.set_carry(true);
}

void Dos::note_failure(FileFailure::Step step, const std::string& name, std::string cause) {
  if (!failure_) failure_ = FileFailure{step, name, std::move(cause)};
}

void Dos::note_failure(FileFailure::Step step, const std::string& name, int err) {
  note_failure(step, name, std::strerror(err));
}

std::string Dos::read_name(FarPtr at) const {
  std::string name;
  for (uint16_t i = 0; i < 128; ++i) {
    const char c = char(m_->memory.read8(at.plus(i)));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

uint16_t Dos::add_handle(int fd, const std::string& name) {
  for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (!files_.count(h)) {
      files_[h] = OpenFile{fd, name};
      return h;
    }
  }
  ::close(fd);
  return 0;
}

// A new file is made with O_EXCL and reported to the drive's owner. An
// existing one is truncated only when it is a regular file with no other
// link to it, so a link planted under the name cannot aim the write at
// another file.
void Dos::create(Registers& r) {
  using Step = FileFailure::Step;
  failure_.reset();
  const std::string name = read_name({r.dx, r.ds});
  if (!plain_name(name)) {
    note_failure(Step::kCreate, name, "the name has a directory part");
    return fail(r, kPathNotFound);
  }
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(dir_, name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    if (on_create_ && !on_create_(name)) {
      ::close(fd);
      ::unlinkat(dir_, name.c_str(), 0);
      note_failure(Step::kCreate, name, "the run has too many files on the drive");
      return fail(r, kTooManyFiles);
    }
  } else if (errno == EEXIST) {
    struct stat st {};
    if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      note_failure(Step::kCreate, name, errno);
      return fail(r, dos_error(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
      note_failure(Step::kCreate, name,
                   S_ISDIR(st.st_mode)   ? "a directory has that name"
                   : S_ISLNK(st.st_mode) ? "a symbolic link has that name"
                   : S_ISREG(st.st_mode) ? "the file there has other links"
                                         : "a special file has that name");
      return fail(r, kAccessDenied);
    }
    fd = ::openat(dir_, name.c_str(), kFlags | O_TRUNC);
    if (fd < 0) {
      note_failure(Step::kCreate, name, errno);
      return fail(r, dos_error(errno));
    }
  } else {
    note_failure(Step::kCreate, name, errno);
    return fail(r, dos_error(errno));
  }
  const uint16_t h = add_handle(fd, name);
  if (h == 0) {
    note_failure(Step::kCreate, name, "too many files are open");
    return fail(r, kTooManyFiles);
  }
  r.ax = h;
}

// Only regular files open; O_NONBLOCK so a FIFO under the name cannot
// block the open.
void Dos::open(Registers& r) {
  using Step = FileFailure::Step;
  const std::string name = read_name({r.dx, r.ds});
  if (!plain_name(name)) {
    note_failure(Step::kOpen, name, "the name has a directory part");
    return fail(r, kPathNotFound);
  }
  static constexpr int kModes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const int mode = kModes[std::min(r.al() & 3, 2)];
  const int fd = ::openat(dir_, name.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    note_failure(Step::kOpen, name,
                 errno == ELOOP ? "a symbolic link has that name" : std::strerror(errno));
    return fail(r, dos_error(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    note_failure(Step::kOpen, name, "it is not a regular file");
    return fail(r, kAccessDenied);
  }
  const uint16_t h = add_handle(fd, name);
  if (h == 0) {
    note_failure(Step::kOpen, name, "too many files are open");
    return fail(r, kTooManyFiles);
  }
  r.ax = h;
}

void Dos::close(Registers& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return fail(r, kInvalidHandle);
  const int result = ::close(it->second.fd);
  const int err = errno;
  const std::string name = std::move(it->second.name);
  files_.erase(it);
  if (result != 0 && err != EINTR) {
    note_failure(FileFailure::Step::kClose, name, err);
    return fail(r, kAccessDenied);
  }
}

void Dos::read(Registers& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return fail(r, kInvalidHandle);
  std::vector<uint8_t> buf(r.cx);
  ssize_t n;
  do {
    n = ::read(it->second.fd, buf.data(), buf.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    note_failure(FileFailure::Step::kRead, it->second.name, errno);
    return fail(r, kAccessDenied);
  }
  m_->memory.copy_in(FarPtr{r.dx, r.ds}.linear(), std::span(buf.data(), size_t(n)));
  r.ax = uint16_t(n);
}

void Dos::write(Registers& r) {
  std::vector<uint8_t> buf(r.cx);
  m_->memory.copy_out(FarPtr{r.dx, r.ds}.linear(), buf);
  if (r.bx == 1 || r.bx == 2) {
    console_write(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
    r.ax = r.cx;
    return;
  }
  auto it = files_.find(r.bx);
  if (it == files_.end()) return fail(r, kInvalidHandle);
  const OpenFile& file = it->second;
  if (r.cx == 0) {  // a write of no bytes truncates the file at the position
    const off_t pos = lseek(file.fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(file.fd, pos) != 0) {
      note_failure(FileFailure::Step::kWrite, file.name, errno);
      return fail(r, kAccessDenied);
    }
    r.ax = 0;
    return;
  }
  // A short write is carried on until the host says why it stops.
  size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = ::write(file.fd, buf.data() + done, buf.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      const int err = n < 0 ? errno : ENOSPC;
      note_failure(FileFailure::Step::kWrite, file.name, err);
      if (err == ENOSPC || err == EFBIG || err == EDQUOT) break;  // a full disk, as DOS tells it
      return fail(r, kAccessDenied);
    }
  }
  r.ax = uint16_t(done);  // fewer bytes than asked: the disk is full
}

void Dos::remove(Registers& r) {
  const std::string name = read_name({r.dx, r.ds});
  if (!plain_name(name)) return fail(r, kPathNotFound);
  struct stat st {};
  if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(r, dos_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(r, kAccessDenied);
  if (unlinkat(dir_, name.c_str(), 0) != 0) return fail(r, dos_error(errno));
  if (on_remove_) on_remove_(name);
}

void Dos::seek(Registers& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return fail(r, kInvalidHandle);
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const int32_t offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
  const off_t pos = lseek(it->second.fd, offset, kWhence[std::min(r.al() & 3, 2)]);
  if (pos < 0) return fail(r, 0x19);  // seek error
  r.dx = uint16_t(pos >> 16);
  r.ax = uint16_t(pos);
}

void Dos::find_first(Registers& r) {
  using Step = FileFailure::Step;
  const std::string spec = read_name({r.dx, r.ds});
  found_ = Found{{}, 0, uint8_t(r.cx)};
  if (!plain_name(spec)) {
    note_failure(Step::kFind, spec, "the name has a directory part");
    return fail(r, kPathNotFound);
  }
  const int listing = dir_ == AT_FDCWD ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                       : ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string unlisted;  // why the directory could not be read
  if (DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr) {
    while (dirent* e = readdir(dir)) {
      if (fnmatch(spec.c_str(), e->d_name, FNM_CASEFOLD) == 0) found_.names.push_back(e->d_name);
    }
    closedir(dir);
  } else {
    unlisted = std::strerror(errno);
    if (listing >= 0) ::close(listing);
  }
  find_next(r);
  if (r.carry() && r.ax == kNoMoreFiles) {
    r.ax = kFileNotFound;
    note_failure(Step::kFind, spec, unlisted);
  }
}

void Dos::find_next(Registers& r) {
  while (found_.next < found_.names.size()) {
    if (fill_dta(found_.names[found_.next++])) return;
  }
  fail(r, kNoMoreFiles);
}

// A match fills the DTA: attribute at 15h, time 16h, date 18h, size 1Ah,
// name 1Eh. Hidden, system and directory entries need their bit in the
// search attribute.
bool Dos::fill_dta(const std::string& name) {
  struct stat st {};
  if (name == "." || name == ".." || fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  const uint8_t attr = attributes_of(dir_, name, st);
  const uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  if ((special & ~found_.attributes) != 0) return false;
  const uint32_t dta = dta_.linear();
  uint16_t t, d;
  dos_stamp(st.st_mtime, t, d);
  m_->memory.write8(dta + 0x15, attr);
  m_->memory.write16(dta + 0x16, t);
  m_->memory.write16(dta + 0x18, d);
  m_->memory.write32(dta + 0x1A, uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF)));
  m_->memory.fill(dta + 0x1E, 13, 0);
  for (size_t i = 0; i < name.size() && i < 12; ++i)
    m_->memory.write8(dta + 0x1E + uint32_t(i), uint8_t(name[i]));
  return true;
}

void Dos::get_time(Registers& r) {
  const uint32_t cs = m_->time_of_day_centiseconds();
  r.set_ch(uint8_t(cs / 360000));
  r.set_cl(uint8_t(cs / 6000 % 60));
  r.set_dh(uint8_t(cs / 100 % 60));
  r.set_dl(uint8_t(cs % 100));
}

void Dos::terminate(int code) {
  for (auto& [handle, file] : files_) ::close(file.fd);
  files_.clear();
  throw ProgramEnded{code & 0xFF};
}

// Handles 1 and 2 are the console: characters go to the screen as the BIOS
// teletype writes them (at the cursor, keeping each cell's attribute, CR,
// LF with scrolling, BS), and to the host's echo.
void Dos::console_write(std::string_view text) {
  if (echo_) echo_(text);
  Memory& mem = m_->memory;
  const uint32_t base = m_->vga.text_base() + mem.read16(bda::kPageOffset);
  const uint8_t page = mem.read8(bda::kActivePage);
  const uint32_t pos = bda::kCursorPos + page * 2u;
  int col = mem.read8(pos), row = mem.read8(pos + 1);
  for (char c : text) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      ++row;
    } else if (c == '\b') {
      col = col > 0 ? col - 1 : 0;
    } else if (c != '\a') {
      mem.write8(base + uint32_t(row * 80 + col) * 2, uint8_t(c));
      if (++col == 80) col = 0, ++row;
    }
    if (row == 25) {
      mem.move(base, base + 160, 24 * 160);
      for (uint32_t i = 0; i < 80; ++i) mem.write16(base + 24 * 160 + i * 2, 0x0720);
      row = 24;
    }
  }
  Registers r;
  r.ax = 0x0200;
  r.bx = uint16_t(page << 8);
  r.dx = uint16_t(row << 8 | col);
  m_->cpu.interrupt(0x10, r);
}

}  // namespace pc
