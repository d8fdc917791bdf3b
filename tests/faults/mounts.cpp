/*
 * Builds real file systems for tests to run on and takes them down again. A mount function runs
 * its steps in order and stops at the first that fails; `mounted` becomes true only when all went
 * through. Steps that take hold of something note it in MountParts: a mount point, a loop device,
 * the server's pid, the directory WHERE.parts. release() works from these notes alone, so it can
 * also clear up after a mount that got only halfway.
 */
#include "faults/mounts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/loop.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/process.h"

namespace {

// The tools live in sbin, which a test runner's PATH may lack.
constexpr char kPath[] = "PATH=\"$PATH:/usr/sbin:/sbin\"; export PATH; exec 2>&1; ";

// `text` on one line, its lines joined by "; ".
std::string one_line(const std::string& text) {
  // Empty lines are dropped and the end gets no separator: "a\n\nb\n" gives "a; b".
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) line += (line.empty() ? "" : "; ") + text.substr(start, end - start);
    start = end + 1;
  }
  return line;
}

// Runs a shell command with its output and errors in `out`; true when it
// exits with 0. Otherwise `why` is the command's first word and what it
// said.
bool run(const std::string& command, std::string& out, std::string& why) {
  out.clear();
  FILE* pipe = popen((kPath + command).c_str(), "r");
  if (pipe == nullptr) {
    why = "popen: " + std::string(std::strerror(errno));
    return false;
  }
  // Read to the end before pclose, which waits for the shell. The end comes only when each holder
  // of the writing side has closed it, so a server going to the background must let go of its
  // output.
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    out.append(buf, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  const std::string program = command.substr(0, command.find(' '));
  const std::string said = one_line(out);
  // A tool that names itself keeps its message as it is: "losetup: x" is not turned into "losetup:
  // losetup: x". A silent one is reported by its exit status.
  if (said.empty())
    why = program + ": exit status " + std::to_string(WEXITSTATUS(status));
  else
    why = said.compare(0, program.size() + 1, program + ":") == 0 ? said : program + ": " + said;
  return false;
}

bool run(const std::string& command, std::string& why) {
  std::string out;
  return run(command, out, why);
}

// Runs a FUSE server that mounts on `where` and puts itself in the
// background. Some exit with 0 when the mount failed: only a new file
// system on `where` counts.
bool run_fuse(const std::string& command, const std::string& where, MountParts& parts,
              std::string& why) {
  std::string out;
  if (!run(command, out, why)) return false;
  // A mounted file system has a device number of its own, so the same number on `where` and on its
  // parent means nothing was mounted.
  struct stat inside {};
  struct stat outside {};
  if (stat(where.c_str(), &inside) != 0 || stat((where + "/..").c_str(), &outside) != 0 ||
      inside.st_dev == outside.st_dev) {
    why = command.substr(0, command.find(' ')) + " mounted nothing: " + one_line(out);
    return false;
  }
  parts.mount_points.push_back(where);
  return true;
}

bool have(const std::string& program, std::string& why) {
  if (run("command -v " + program, why)) return true;
  why = program + " is not installed";
  return false;
}

bool make_dir(const std::string& dir, std::string& why) {
  if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return true;
  why = "mkdir " + dir + ": " + std::strerror(errno);
  return false;
}

// WHERE and WHERE.parts.
bool make_dirs(const std::string& where, MountParts& parts, std::string& why) {
  // Beside `where`, not in it, as the mount would cover it. Set before either directory is made,
  // so that release() knows the name even if the second mkdir fails.
  parts.dir = where + ".parts";
  return make_dir(where, why) && make_dir(parts.dir, why);
}

bool sys_mount(const std::string& source, const std::string& target, const std::string& type,
               const std::string& options, MountParts& parts, std::string& why) {
  if (mount(source.c_str(), target.c_str(), type.c_str(), 0, options.c_str()) != 0) {
    why = "mount " + type + " on " + target + ": " + std::strerror(errno);
    return false;
  }
  parts.mount_points.push_back(target);
  return true;
}

// A sparse image of `size` in WHERE.parts with a file system made by
// `mkfs` (which is given the image's name last).
bool make_image(const std::string& mkfs, const std::string& size, MountParts& parts,
                std::string& image, std::string& why) {
  image = parts.dir + "/image";
  // truncate gives the file its length without writing blocks, so a large size costs little disk
  // until used. The name is fixed: one image for each MountParts.
  return run("truncate -s " + size + " " + image + " && " + mkfs + " " + image, why);
}

bool attach_loop(const std::string& image, MountParts& parts, std::string& device,
                 std::string& why) {
  // losetup picks a free device, attaches the image and prints the device's name, with a newline
  // that must go before it can serve as a path.
  if (!run("losetup -f --show " + image, device, why)) return false;
  while (!device.empty() && device.back() == '\n')
    device.pop_back();
  // Noted before anything is mounted from it, so it is detached even if the mount fails.
  parts.loop_devices.push_back(device);
  return true;
}

// An ext4 image made with `mkfs_options`, mounted on `where` through a loop
// device.
bool mount_ext4(const std::string& where, const std::string& size, const std::string& mkfs_options,
                MountParts& parts, std::string& why) {
  std::string image, device;
  return make_dirs(where, parts, why) && have("mkfs.ext4", why) &&
         make_image("mkfs.ext4 -q -F " + mkfs_options, size, parts, image, why) &&
         attach_loop(image, parts, device, why) && sys_mount(device, where, "ext4", "", parts, why);
}

// A loopback port nobody listens on just now. Another test may take it
// before sshd binds it; the caller tries again then.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = -1;
  // The port was left at 0, so the kernel chooses a free one and getsockname tells which. Closing
  // the socket gives it up again.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string last_line_of(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    fclose(f);
  }
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  // With no newline left rfind gives npos, and npos + 1 is 0, so a single line or an empty text is
  // returned whole. "a\nb\n" is trimmed to "a\nb" and gives "b".
  return text.substr(text.rfind('\n') + 1);
}

// Starts `sshd -D -e -f config` with its messages in `log`, dying with this
// process, and waits until it accepts connections on `port`.
bool start_sshd(const std::string& sshd, const std::string& config, const std::string& log,
                int port, MountParts& parts, std::string& why) {
  SpawnOptions options;
  options.stderr_to = ErrorsTo::file;
  options.stderr_file = log;
  options.null_stdio = true;
  options.dies_with_parent = true;
  Child server;
  if (!spawn({sshd, "-D", "-e", "-f", config}, options, server)) {
    why = "fork: " + std::string(std::strerror(errno));
    return false;
  }
  const pid_t pid = server.pid;
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    int status = 0;
    // Asked before the port is tried: if another process holds the port, sshd exits, and a
    // connection to that process must not pass for sshd. waitpid has then reaped the child, and
    // `parts.server` stays unset.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      why = "sshd: " + last_line_of(log);
      return false;
    }
    if (accepts(port)) {
      parts.server = pid;
      return true;
    }
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // The pid was never noted in `parts`, so the child has to be ended and reaped here.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  why = "sshd did not listen on port " + std::to_string(port) + " within 10 s";
  return false;
}

bool write_text(const std::string& path, const std::string& text, std::string& why) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A local sshd for `parts.dir` with keys of its own; returns its port.
bool serve_ssh(MountParts& parts, int& port, std::string& why) {
  std::string sshd;
  // The full path is needed: sshd refuses to start without an absolute one, and spawn() is not
  // given the PATH with sbin that run() sets.
  if (!have("ssh-keygen", why) || !have("sshd", why) || !run("command -v sshd", sshd, why))
    return false;
  while (!sshd.empty() && sshd.back() == '\n')
    sshd.pop_back();
  const std::string& d = parts.dir;
  if (!run("ssh-keygen -q -t ed25519 -N '' -f " + d +
               "/host_key && ssh-keygen -q -t ed25519 -N '' "
               "-f " +
               d + "/client_key && cp " + d + "/client_key.pub " + d + "/authorized_keys",
           why))
    return false;
  // sshd insists on its privilege separation directory, which its service
  // would have made at boot.
  if (!make_dir("/run/sshd", why)) return false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port = free_port();
    const std::string config = d + "/sshd_config";
    if (!write_text(config,
                    "ListenAddress 127.0.0.1:" + std::to_string(port) + "\nHostKey " + d +
                        "/host_key\nAuthorizedKeysFile " + d +
                        "/authorized_keys\nPermitRootLogin yes\nPasswordAuthentication no\n"
                        "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nUseDNS no\n"
                        "PidFile none\nLogLevel ERROR\nSubsystem sftp internal-sftp\n",
                    why))
      return false;
    if (start_sshd(sshd, config, d + "/sshd.log", port, parts, why)) return true;
    // Only a port taken in the meantime is worth another try.
    if (why.find("bind") == std::string::npos) return false;
  }
  return false;
}

}  // namespace

// Each list is emptied and the pid and directory reset, so a second call finds nothing to do.
void release(MountParts& parts) {
  // Last mounted goes first: the overlay lies on top of the two file systems it was built from.
  // MNT_DETACH takes a mount out of the tree even while it is in use.
  for (auto it = parts.mount_points.rbegin(); it != parts.mount_points.rend(); ++it)
    umount2(it->c_str(), MNT_DETACH);
  parts.mount_points.clear();
  // A device still open (a lazily unmounted file system still in use, a
  // FUSE server yet to exit) is detached when its last user lets go.
  for (const std::string& device : parts.loop_devices) {
    const int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ioctl(fd, LOOP_CLR_FD, 0);
      close(fd);
    }
  }
  parts.loop_devices.clear();
  // The test matters: kill() with -1 would signal every process it may reach.
  if (parts.server > 0) {
    kill(parts.server, SIGTERM);
    waitpid(parts.server, nullptr, 0);
    parts.server = -1;
  }
  // FTW_MOUNT: nothing of a mount that could not be detached is removed.
  if (!parts.dir.empty()) {
    nftw(
        parts.dir.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
          // 0 in either case, because any other value would end the walk and leave the rest in
          // place. FTW_DEPTH brings a directory's contents before the directory itself, which is
          // therefore empty when its turn comes.
          return ::remove(p) == 0 ? 0 : 0;
        },
        16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  }
  parts.dir.clear();
}

void mount_exfat(TestMount& m, const std::string& size) {
  const std::string& where = m.path;
  std::string image, device;
  m.mounted = make_dirs(where, m.parts, m.why_not) && have("mkfs.exfat", m.why_not) &&
              have("mount.exfat-fuse", m.why_not) &&
              make_image("mkfs.exfat", size, m.parts, image, m.why_not) &&
              attach_loop(image, m.parts, device, m.why_not) &&
              run_fuse("mount.exfat-fuse " + device + " " + where, where, m.parts, m.why_not);
}

// fuse2fs opens the image file itself, so no loop device is attached.
void mount_fuse2fs(TestMount& m, const std::string& size) {
  const std::string& where = m.path;
  std::string image;
  m.mounted = make_dirs(where, m.parts, m.why_not) && have("mkfs.ext4", m.why_not) &&
              have("fuse2fs", m.why_not) &&
              make_image("mkfs.ext4 -q -F", size, m.parts, image, m.why_not) &&
              run_fuse("fuse2fs -o fakeroot " + image + " " + where, where, m.parts, m.why_not);
}

void mount_fickle(TestMount& m, const std::string& options) {
#ifdef FICKLE_FS
  m.exported = m.path + ".parts/exported";
  // chmod gives the full 0777, which make_dir's 0755, cut further by the umask, does not.
  // make_dirs must come first, as it creates the parent of `exported`.
  m.mounted = make_dirs(m.path, m.parts, m.why_not) && make_dir(m.exported, m.why_not) &&
              chmod(m.exported.c_str(), 0777) == 0 &&
              run_fuse(std::string(FICKLE_FS) + " " + m.exported + " " + m.path + " " + options,
                       m.path, m.parts, m.why_not);
#else
  (void)options;
  m.why_not = "the fault suite's FUSE file system was not built (libfuse3-dev is not installed)";
#endif
}

// Inodes of 128 bytes have no room for the extra time fields, so timestamps are kept in whole
// seconds.
void mount_coarse_ext4(TestMount& m, const std::string& size) {
  // mkfs.ext4 warns that such inodes end in 2038, on stderr only.
  m.mounted = mount_ext4(m.path, size, "-I 128", m.parts, m.why_not);
}

void mount_small_ext4(TestMount& m, const std::string& size) {
  m.mounted = mount_ext4(m.path, size, "", m.parts, m.why_not);
}

FreeSpace free_space(const std::string& path) {
  FreeSpace space;
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return space;
  // f_bavail leaves out the blocks reserved for root, f_bfree counts them. Widened before the
  // product, which could overflow where these types have 32 bits: 2,000,000 blocks of 4096 bytes
  // are over 8 GB.
  space.available = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  space.free = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
  space.ok = true;
  return space;
}

void mount_overlay(TestMount& m,
                   const std::function<void(const std::string& lower_dir)>& fill_lower) {
  const std::string& where = m.path;
  std::string& lower = m.lower;
  std::string& upper = m.upper;
  if (!make_dirs(where, m.parts, m.why_not)) return;
  lower = m.parts.dir + "/lower";
  const std::string upper_fs = m.parts.dir + "/upper_fs";
  upper = upper_fs + "/upper";
  const std::string work = upper_fs + "/work";
  std::string image, device;
  // `upper` and `work` are made after the tmpfs is mounted, or it would hide them; overlayfs wants
  // both on one file system.
  if (!make_dir(lower, m.why_not) || !make_dir(upper_fs, m.why_not) ||
      !have("mkfs.ext4", m.why_not) ||
      !make_image("mkfs.ext4 -q -F", "16M", m.parts, image, m.why_not) ||
      !attach_loop(image, m.parts, device, m.why_not) ||
      !sys_mount(device, lower, "ext4", "", m.parts, m.why_not) ||
      !sys_mount("tmpfs", upper_fs, "tmpfs", "size=16M,mode=0755", m.parts, m.why_not) ||
      !make_dir(upper, m.why_not) || !make_dir(work, m.why_not))
    return;
  // The lower layer is filled before the overlay exists, as overlayfs does not support changes to
  // it underneath a live mount.
  if (fill_lower) fill_lower(lower);
  m.mounted = sys_mount("overlay", where, "overlay",
                        "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work, m.parts,
                        m.why_not);
}

void mount_sshfs(TestMount& m) {
  const std::string& where = m.path;
  std::string& exported = m.exported;
  int port = -1;
  if (!make_dirs(where, m.parts, m.why_not) || !have("sshfs", m.why_not)) return;
  exported = m.parts.dir + "/exported";
  if (!make_dir(exported, m.why_not) || !serve_ssh(m.parts, port, m.why_not)) return;
  // The host key is new on each mount, so it is neither checked nor remembered. BatchMode makes
  // ssh fail rather than ask for input nobody would type.
  m.mounted = run_fuse("sshfs -p " + std::to_string(port) + " -o IdentityFile=" + m.parts.dir +
                           "/client_key -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                           " -o BatchMode=yes -o LogLevel=ERROR root@127.0.0.1:" +
                           exported + " " + where,
                       where, m.parts, m.why_not);
}
