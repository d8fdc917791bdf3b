/* The least an in-place rewrite of one file does, for bench/many.sh to time
 * pare against: floor NAME copies NAME into an unnamed temporary file in the
 * current directory and that into a new file beside NAME (both copies inside
 * the kernel), keeps NAME as NAME.old (a second link) and renames the new
 * file over NAME. Like pare it reads and writes every byte twice and keeps
 * the input, but applies no rules and no text mode. Linked statically, as
 * pare is. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Copies `len` bytes from the start of `in` to the start of `out`. */
static int copy_all(int in, int out, off_t len) {
  off_t from = 0, to = 0;
  while (from < len) {
    const ssize_t n = copy_file_range(in, &from, out, &to, (size_t)(len - from), 0);
    if (n < 0) return -1;
    if (n == 0) break;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: floor NAME\n", stderr);
    return 2;
  }
  const char* name = argv[1];
  char backup[4096], fresh[4096];
  if ((size_t)snprintf(backup, sizeof backup, "%s.old", name) >= sizeof backup ||
      (size_t)snprintf(fresh, sizeof fresh, "%s.floor-new", name) >= sizeof fresh) {
    errno = ENAMETOOLONG;
    perror(name);
    return 1;
  }
  struct stat st;
  const int in = open(name, O_RDONLY | O_CLOEXEC);
  if (in < 0 || fstat(in, &st) != 0) {
    perror(name);
    return 1;
  }
  const int temp = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (temp < 0 || copy_all(in, temp, st.st_size) != 0) {
    perror("temporary file");
    return 1;
  }
  const int out = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0 || copy_all(temp, out, st.st_size) != 0 || close(out) != 0) {
    perror(fresh);
    unlink(fresh);
    return 1;
  }
  if (link(name, backup) != 0) {
    perror(backup);
    unlink(fresh);
    return 1;
  }
  if (rename(fresh, name) != 0) {
    perror(name);
    unlink(fresh);
    return 1;
  }
  return 0;
}
