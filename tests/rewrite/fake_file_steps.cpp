// The scripted body of io/file_steps.h (see fake_file_steps.h). One
// directory, one user, no links followed; times are the memory files' own.
#include "rewrite/fake_file_steps.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_steps.h"

namespace {

// Each step works on this disk and dereferences it unchecked, so use_fake_disk must come before
// the first step.
FakeDisk* disk = nullptr;
// Shared by all disks and never reset, so two files never get the same number, which also serves
// as inode number.
int next_file = 1;
// Only open_input_file looks at the directory it is given: with kCurrentDir it finds nothing. The
// other steps ignore it.
constexpr DirRef kNameDir = 1000;
constexpr DirRef kCurrentDir = 1001;

// Every descriptor handed out, to the file number it reads.
std::map<int, int> open_files;

// Records the step; runs the interference due before it; returns the error
// it is to fail with, 0 where it is to go ahead.
int step(const char* name) {
  // Calls are numbered from 1 per name, so the second remove_name is "remove_name#2". Testing for
  // the '#' keeps a name that merely begins with this one from being counted.
  int count = 1;
  for (const std::string& seen : disk->steps) {
    if (seen.compare(0, std::strlen(name), name) == 0 && seen[std::strlen(name)] == '#') ++count;
  }
  const std::string id = std::string(name) + "#" + std::to_string(count);
  disk->steps.push_back(id);
  if (id == disk->before && disk->act) {
    // Taken off the disk before it runs, so it runs once, even if it calls steps itself. The
    // failure is decided afterwards, so one step can have both interference and an error.
    auto act = std::move(disk->act);
    disk->act = nullptr;
    act(*disk);
  }
  return id == disk->fail ? disk->fail_with : 0;
}

int new_file(const std::string& content) {
  const int number = next_file++;
  const int fd = ::memfd_create("fake", MFD_CLOEXEC);
  if (!content.empty() && ::write(fd, content.data(), content.size()) < 0) return -1;
  ::lseek(fd, 0, SEEK_SET);
  disk->content_fd[number] = fd;
  return number;
}

// The duplicate shares its file offset with content_fd and with every other descriptor of the same
// file, so reading or seeking through one moves them all. The caller owns the duplicate;
// content_fd stays with the disk.
int open_file(int number) {
  const int fd = ::dup(disk->content_fd.at(number));
  open_files[fd] = number;
  return fd;
}

// Zero for a file that has no name, such as a transient one not yet kept.
int links_of(int number) {
  int links = 0;
  for (const auto& [name, file] : disk->names)
    links += file == number;
  return links;
}

// Size, mode and times come from the memory file. Device, inode and link count are replaced, so
// that same_file compares file numbers and the count follows the names on the fake disk.
FileId id_of(int number) {
  FileId id{};
  ::fstat(disk->content_fd.at(number), &id);
  id.st_dev = 7;
  id.st_ino = static_cast<ino_t>(number);
  id.st_nlink = static_cast<nlink_t>(links_of(number));
  return id;
}

// Overwrites the six characters before the suffix in place, so name must hold at least suffix_len
// + 6. With "outXXXXXX.js" and suffix_len 3 the offset is 12 - 3 - 6 = 3, and the first call gives
// "outF00001.js".
void fill_suffix(char* name, int suffix_len) {
  static int made = 0;
  const size_t len = std::strlen(name);
  char digits[8];
  std::snprintf(digits, sizeof digits, "F%05d", ++made % 100000);
  std::memcpy(name + len - static_cast<size_t>(suffix_len) - 6, digits, 6);
}

}  // namespace

// Keeps the pointer, so the disk must outlive the steps run on it.
void use_fake_disk(FakeDisk* d) {
  disk = d;
}

// new_file writes to the current disk, hence the switch to d and back. No step is recorded, so it
// can set up a disk or act as interference without shifting the step numbers. An existing name
// gets a new file number, as if replaced by another file.
void put_file(FakeDisk& d, const std::string& name, const std::string& content) {
  FakeDisk* const was = disk;
  disk = &d;
  d.names[name] = new_file(content);
  disk = was;
}

std::map<std::string, std::string> names_and_contents(const FakeDisk& d) {
  std::map<std::string, std::string> out;
  for (const auto& [name, number] : d.names) {
    const int fd = d.content_fd.at(number);
    // Seeking to the end yields the size but moves the shared offset; pread then reads from 0
    // regardless of it.
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) < 0) bytes = "(unreadable)";
    out[name] = bytes;
  }
  return out;
}

// Descriptors handed out by open_file are duplicates and stay open; their holders close them.
void clear_fake_disk(FakeDisk& d) {
  for (const auto& [number, fd] : d.content_fd)
    ::close(fd);
  d.content_fd.clear();
  d.names.clear();
}

ErrorKind error_kind(int err) {
  switch (err) {
    case EEXIST:
      return ErrorKind::exists;
    case ENOENT:
      return ErrorKind::missing;
    case ENOTSUP:
      return ErrorKind::unsupported;
    // EPERM is what link_no_replace returns on a disk without links.
    case EPERM:
    case EMLINK:
      return ErrorKind::link_refused;
    default:
      return ErrorKind::other;
  }
}

int pass_error(int err) {
  return err;
}

void clear_pass_error() {}

int open_dir_of(const char* path, DirHold&, PlaceOpened& opened) {
  opened.base = path;
  return step("open_dir_of");
}

DirRef dir_ref(const DirHold&) {
  return kNameDir;
}

DirRef current_dir() {
  return kCurrentDir;
}

UserId current_user() {
  return 1000;
}

bool is_superuser(UserId) {
  return false;
}

// As in the other steps, the lookup follows step(), so it sees whatever the interference did: a
// name removed just before is reported as ENOENT.
int identify_name(DirRef, const char* name, FileId& id) {
  if (const int err = step("identify_name")) return err;
  const auto it = disk->names.find(name);
  if (it == disk->names.end()) return ENOENT;
  id = id_of(it->second);
  return 0;
}

// Goes by descriptor, so it still identifies a file whose name was removed or moved. The
// descriptor must come from open_file, or at() throws.
int identify_file(int fd, FileId& id) {
  if (const int err = step("identify_file")) return err;
  id = id_of(open_files.at(fd));
  return 0;
}

bool same_file(const FileId& a, const FileId& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_content_times(const FileId& before, const FileId& now) {
  return before.st_size == now.st_size && same_write_time(before, now) &&
         before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
         before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// Leaves the change time out of the comparison, so it also holds when nothing moved at all.
bool only_change_time_moved(const FileId& before, const FileId& now) {
  return before.st_size == now.st_size && same_write_time(before, now);
}

bool is_regular_file(const FileId& id) {
  return S_ISREG(id.st_mode);
}

uint64_t file_size(const FileId& id) {
  return static_cast<uint64_t>(id.st_size);
}

uint64_t link_count(const FileId& id) {
  return static_cast<uint64_t>(id.st_nlink);
}

bool same_write_time(const FileId& a, const FileId& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool changed_recently(const FileId&, bool) {
  return false;
}

int open_input_file(DirRef dir, const char* name, UniqueFd& fd, FileId& file, FileId& named,
                    InputOpened&) {
  if (const int err = step("open_input_file")) return err;
  const auto it = disk->names.find(name);
  if (dir != kNameDir || it == disk->names.end()) return ENOENT;
  fd.reset(open_file(it->second));
  file = named = id_of(it->second);
  return 0;
}

int allow_input_moves(int) {
  return step("allow_input_moves");
}

int open_for_reading(DirRef, const char* name, UniqueFd& fd) {
  if (const int err = step("open_for_reading")) return err;
  const auto it = disk->names.find(name);
  if (it == disk->names.end()) return ENOENT;
  fd.reset(open_file(it->second));
  return 0;
}

// The new file has a number but no entry in names until keep_transient_file adds one.
int create_transient_file(DirRef, const char*, int, bool, int& fd) {
  if (const int err = step("create_transient_file")) return err;
  if (!disk->unnamed) return ENOTSUP;
  fd = open_file(new_file(""));
  return 0;
}

int keep_transient_file(int fd, DirRef, char* name, int suffix_len) {
  if (const int err = step("keep_transient_file")) return err;
  fill_suffix(name, suffix_len);
  disk->names[name] = open_files.at(fd);
  return 0;
}

// A failing step returns before fill_suffix, leaving the caller's name as it was.
int create_unique_file(DirRef, char* name, int suffix_len, int& fd) {
  if (const int err = step("create_unique_file")) return err;
  fill_suffix(name, suffix_len);
  const int number = new_file("");
  disk->names[name] = number;
  fd = open_file(number);
  return 0;
}

int open_second_reader(int fd, UniqueFd& reader) {
  if (const int err = step("open_second_reader")) return err;
  reader.reset(open_file(open_files.at(fd)));
  return 0;
}

// Both names then map to one file number, so same_file holds between them and the link count rises
// by one. Lack of link support is reported ahead of a missing source or a taken target.
int link_no_replace(DirRef, const char* from, const char* to) {
  if (const int err = step("link_no_replace")) return err;
  if (!disk->has_links) return EPERM;
  const auto it = disk->names.find(from);
  if (it == disk->names.end()) return ENOENT;
  if (disk->names.count(to) != 0) return EEXIST;
  disk->names[to] = it->second;
  return 0;
}

int move_no_replace(DirRef, const char* from, const char* to) {
  if (const int err = step("move_no_replace")) return err;
  const auto it = disk->names.find(from);
  if (it == disk->names.end()) return ENOENT;
  if (disk->names.count(to) != 0) return EEXIST;
  // Copied first because erase invalidates the iterator.
  const int number = it->second;
  disk->names.erase(it);
  disk->names[to] = number;
  return 0;
}

int move_to_unique_name(DirRef, const char* from, char* name, int suffix_len) {
  if (const int err = step("move_to_unique_name")) return err;
  const auto it = disk->names.find(from);
  if (it == disk->names.end()) return ENOENT;
  fill_suffix(name, suffix_len);
  const int number = it->second;
  disk->names.erase(it);
  disk->names[name] = number;
  return 0;
}

// Swaps the file numbers behind the names. Both names must exist; otherwise nothing changes.
int exchange_names(DirRef, const char* a, const char* b) {
  if (const int err = step("exchange_names")) return err;
  if (!disk->can_swap) return ENOTSUP;
  const auto ia = disk->names.find(a);
  const auto ib = disk->names.find(b);
  if (ia == disk->names.end() || ib == disk->names.end()) return ENOENT;
  std::swap(ia->second, ib->second);
  return 0;
}

int remove_name(DirRef, const char* name) {
  if (const int err = step("remove_name")) return err;
  return disk->names.erase(name) == 1 ? 0 : ENOENT;
}

// Returns 0 even if the name is gone or belongs to another file, so success does not tell whether
// anything was removed.
int remove_if_same(DirRef, const char* name, const FileId& expected) {
  if (const int err = step("remove_if_same")) return err;
  const auto it = disk->names.find(name);
  if (it != disk->names.end() && same_file(id_of(it->second), expected)) disk->names.erase(it);
  return 0;
}

// The answer is set before the step, so it is filled in even when the step fails; the next two
// functions do the same.
int check_private_file(int, UserId, const FileId&, bool& private_enough) {
  private_enough = true;
  return step("check_private_file");
}

int served_by_another_user(int, const FileId&, UserId, bool& foreign) {
  foreign = false;
  return step("served_by_another_user");
}

int settle_mode(int, FileMode, bool& kept) {
  kept = true;
  return step("settle_mode");
}

int give_access(int, int, const FileId&, AccessOutcome&) {
  return step("give_access");
}

namespace {

void* run_worker(void* self) {
  const WorkerThread& t = *static_cast<WorkerThread*>(self);
  t.run(t.arg);
  return nullptr;
}

}  // namespace

// The new thread reads run and arg through the pointer, so both are set before it starts, and the
// WorkerThread must stay in place until join_worker returns.
bool start_worker(WorkerThread& thread, void (*run)(void*), void* arg) {
  thread.run = run;
  thread.arg = arg;
  return ::pthread_create(&thread.thread, nullptr, run_worker, &thread) == 0;
}

void join_worker(WorkerThread& thread) {
  ::pthread_join(thread.thread, nullptr);
}
