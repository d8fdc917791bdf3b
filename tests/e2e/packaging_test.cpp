// How users get and learn pare: the manual page renders cleanly, carries the
// version in its title line, and its example is what pare really does;
// `make install` and `make uninstall` put in place and take away exactly the
// tool (stripped), its page and its bash completion; the Debian package holds
// them with its licence and changelog, names the libraries linked into a
// static pare in Built-Using, lintian finds nothing wrong with it, and the
// packaged pare works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using Files = std::set<std::string>;

// The page as installed: the build puts the version in it.
const std::string kManPage = PARE_BUILD_DIR "/man/pare.1";

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Output {
  int status = -1;
  std::string text;  // stdout and stderr together
};

// Runs a shell command with its output captured in `log`.
Output capture(const std::string& command, const std::string& log) {
  Output out;
  out.status = shell("(" + command + ") >" + quote(log) + " 2>&1");
  out.text = read_file(log);
  return out;
}

// Everything but directories below `root`, as paths relative to it.
void collect_files(const std::string& root, const std::string& sub, Files& files) {
  for (const std::string& name : list_dir(root + "/" + sub)) {
    const std::string rel = sub.empty() ? name : sub + "/" + name;
    struct stat st {};
    if (lstat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      collect_files(root, rel, files);
    } else {
      files.insert(rel);
    }
  }
}

Files files_below(const std::string& root) {
  Files files;
  collect_files(root, "", files);
  return files;
}

bool is_file(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lines of the man page between `.\" example NAME begins` and `ends`,
// with the few roff escapes the example uses turned back into plain text.
std::vector<std::string> man_example(const std::string& page, const std::string& name) {
  std::vector<std::string> lines;
  const std::string begin = ".\\\" example " + name + " begins";
  const std::string end = ".\\\" example " + name + " ends";
  bool inside = false;
  size_t pos = 0;
  while (pos < page.size()) {
    size_t eol = page.find('\n', pos);
    if (eol == std::string::npos) eol = page.size();
    const std::string line = page.substr(pos, eol - pos);
    pos = eol + 1;
    if (line == begin) {
      inside = true;
    } else if (line == end) {
      return lines;
    } else if (inside) {
      std::string plain;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
          plain += line[i];
        } else if (line.compare(i, 2, "\\&") == 0) {
          i += 1;
        } else if (line.compare(i, 2, "\\-") == 0 || line.compare(i, 2, "\\e") == 0) {
          plain += line[i + 1] == '-' ? '-' : '\\';
          i += 1;
        } else if (line.compare(i, 4, "\\(aq") == 0) {
          plain += '\'';
          i += 3;
        } else {
          ADD_FAILURE() << "escape this test does not know, in: " << line;
          return {};
        }
      }
      lines.push_back(plain);
    }
  }
  ADD_FAILURE() << "no example " << name << " in the man page";
  return {};
}

// The text of a DEP-5 field's continuation lines: the leading space dropped,
// and a line holding only "." standing for an empty line.
std::string dep5_field_text(const std::string& file, const std::string& first_line) {
  size_t pos = file.find("\n" + first_line + "\n");
  if (pos == std::string::npos) return "";
  pos += first_line.size() + 2;
  std::string text;
  while (pos < file.size() && file[pos] == ' ') {
    size_t eol = file.find('\n', pos);
    if (eol == std::string::npos) eol = file.size();
    const std::string line = file.substr(pos + 1, eol - pos - 1);
    text += (line == "." ? "" : line) + "\n";
    pos = eol + 1;
  }
  return text;
}

std::string join(const std::vector<std::string>& lines, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    out += (i ? separator : "") + lines[i];
  return out;
}

TEST(ManPage, RendersWithoutWarnings) {
  if (!program_exists("groff")) GTEST_SKIP() << "groff not installed (Debian: groff-base)";
  ScratchDir dir;
  for (const std::string& page : {kManPage, std::string(PARE_BUILD_DIR "/man/pare-check.1")}) {
    for (const char* macros : {"-man", "-mandoc"}) {
      for (const char* device : {"-Tutf8", "-Tascii"}) {
        SCOPED_TRACE(page + " " + macros + " " + device);
        const Output out = capture(
            std::string("groff ") + macros + " " + device + " -ww -z " + quote(page), dir / "log");
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.text, "");
      }
    }
  }
}

TEST(ManPage, ExampleIsWhatPareDoes) {
  const std::string page = read_file(kManPage);
  const std::vector<std::string> input = man_example(page, "site.css input");
  const std::vector<std::string> output = man_example(page, "site.css output");
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(output.empty());

  // Written with LF line ends, as the page allows; line feeds come out as
  // CR LF and there is none after the last line.
  const std::string before = join(input, "\n") + "\n";
  ScratchDir dir;
  write_file(dir / "site.css", before);
  const RunResult r = run_pare_in(dir.path, {"site.css"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "site.css"), join(output, "\r\n"));
  EXPECT_EQ(read_file(dir / "site.css.old"), before);
}

TEST(ManPage, TitleLineCarriesTheVersion) {
  const std::string page = read_file(kManPage);
  const size_t th = page.find("\n.TH ");
  ASSERT_NE(th, std::string::npos);
  const std::string title = page.substr(th + 1, page.find('\n', th + 1) - th - 1);
  EXPECT_NE(title.find(" \"pare " PARE_VERSION "\" "), std::string::npos) << title;
}

// Whether `file` finds no symbol table in the binary at `path`; true where
// `file` is not installed.
bool stripped(const std::string& path, const std::string& log) {
  if (!program_exists("file")) return true;
  const std::string type = capture("file -b " + quote(path), log).text;
  EXPECT_NE(type.find("ELF"), std::string::npos) << type;
  return type.find("not stripped") == std::string::npos;
}

TEST(ManPage, QuotesTheUsageLine) {
  ScratchDir dir;
  const RunResult r = run_pare_in(dir.path, {});
  ASSERT_EQ(r.exit_code, 1);
  ASSERT_FALSE(r.err.empty());
  const size_t at = r.err.find("usage: ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string usage = r.err.substr(at, r.err.find('\n', at) - at);
  EXPECT_NE(read_file(kManPage).find(".B \"" + usage + "\""), std::string::npos)
      << "the man page should quote: " << usage;
}

// Installs the pare component, as `make install` does, then removes what the
// manifest lists, as `make uninstall` does: a file that was there before stays.
TEST(Install, UninstallRemovesExactlyWhatWasInstalled) {
  ScratchDir dir;
  const std::string prefix = dir / "prefix";
  ASSERT_EQ(mkdir(prefix.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((prefix + "/bin").c_str(), 0755), 0);
  write_file(prefix + "/bin/other", "not ours", 0755);

  // Without DESTDIR, whatever the caller's environment says; stripped, as
  // `make install` does.
  const Output install =
      capture(std::string("env -u DESTDIR ") + PARE_CMAKE + " --install " + quote(PARE_BUILD_DIR) +
                  " --component pare --strip --prefix " + quote(prefix),
              dir / "log");
  ASSERT_EQ(install.status, 0) << install.text;
  EXPECT_EQ(files_below(prefix),
            (Files{"bin/other", "bin/pare", "bin/pare-check", "share/man/man1/pare.1",
                   "share/man/man1/pare-check.1", "share/bash-completion/completions/pare"}));
  EXPECT_EQ(file_mode(prefix + "/bin/pare") & 0111, 0111u);
  EXPECT_TRUE(stripped(prefix + "/bin/pare", dir / "log"));
  EXPECT_TRUE(stripped(prefix + "/bin/pare-check", dir / "log"));
  EXPECT_EQ(read_file(prefix + "/share/bash-completion/completions/pare"),
            read_file(PARE_SOURCE_DIR "/packaging/completion/pare.bash"));
  if (is_file(prefix + "/share/man/man1/pare.1")) {
    EXPECT_EQ(read_file(prefix + "/share/man/man1/pare.1"), read_file(kManPage));
  }

  const Output uninstall = capture(std::string("env -u DESTDIR ") + PARE_CMAKE + " -DMANIFEST=" +
                                       quote(PARE_BUILD_DIR "/install_manifest_pare.txt") + " -P " +
                                       quote(PARE_SOURCE_DIR "/cmake/uninstall.cmake"),
                                   dir / "log");
  ASSERT_EQ(uninstall.status, 0) << uninstall.text;
  EXPECT_EQ(files_below(prefix), Files{"bin/other"});
}

// Builds the package as `make package` does, into `out`; sets `deb` to its
// path.
void build_package(const ScratchDir& dir, const std::string& out, std::string& deb) {
  const Output cpack = capture(std::string(PARE_CPACK) + " -G DEB --config " +
                                   quote(PARE_BUILD_DIR "/CPackConfig.cmake") + " -B " + quote(out),
                               dir / "log");
  ASSERT_EQ(cpack.status, 0) << cpack.text;
  for (const std::string& name : list_dir(out)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) {
      ASSERT_TRUE(deb.empty()) << "more than one package: " << deb << ", " << name;
      deb = out + "/" + name;
    }
  }
  ASSERT_FALSE(deb.empty()) << cpack.text;
}

TEST(DebianPackage, HoldsToolAndManualAndThePackagedToolWorks) {
  if (!program_exists("dpkg-deb")) GTEST_SKIP() << "dpkg-deb not installed: not a Debian system";
  ScratchDir dir;
  std::string deb;
  ASSERT_NO_FATAL_FAILURE(build_package(dir, dir / "out", deb));

  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"Package", "pare\n"}, {"Section", "utils\n"}, {"Priority", "optional\n"}}) {
    EXPECT_EQ(capture("dpkg-deb -f " + quote(deb) + " " + field, dir / "log").text, value);
  }
  EXPECT_NE(capture("dpkg-deb -f " + quote(deb) + " Maintainer", dir / "log").text, "\n");
  EXPECT_NE(capture("dpkg-deb -f " + quote(deb) + " Description", dir / "log").text, "\n");

  const std::string root = dir / "root";
  const Output extract = capture("dpkg-deb -x " + quote(deb) + " " + quote(root), dir / "log");
  ASSERT_EQ(extract.status, 0) << extract.text;
  EXPECT_EQ(
      files_below(root),
      (Files{"usr/bin/pare", "usr/bin/pare-check", "usr/share/bash-completion/completions/pare",
             "usr/share/doc/pare/changelog.gz", "usr/share/doc/pare/copyright",
             "usr/share/lintian/overrides/pare", "usr/share/man/man1/pare.1.gz",
             "usr/share/man/man1/pare-check.1.gz", "usr/share/zsh/vendor-completions/_pare"}));
  const std::string pare = root + "/usr/bin/pare";
  ASSERT_TRUE(is_file(pare));
  EXPECT_EQ(file_mode(pare), 0755u);
  if (is_file(root + "/usr/share/man/man1/pare.1.gz")) {
    EXPECT_EQ(
        capture("gzip -dc " + quote(root + "/usr/share/man/man1/pare.1.gz"), dir / "log").text,
        read_file(kManPage));
  }

  // The copyright file grants what LICENSE grants, word for word; the
  // changelog's latest entry is this version.
  const std::string license = read_file(PARE_SOURCE_DIR "/LICENSE");
  const size_t grant = license.find("Permission is hereby granted");
  ASSERT_NE(grant, std::string::npos);
  const std::string copyright = read_file(root + "/usr/share/doc/pare/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n",
                            0),
            0u);
  EXPECT_NE(copyright.find("\nCopyright: 2026 the pare developers\n"), std::string::npos);
  EXPECT_EQ(dep5_field_text(copyright, "License: Expat"), license.substr(grant));
  const std::string version = capture("dpkg-deb -f " + quote(deb) + " Version", dir / "log").text;
  const std::string changelog =
      capture("gzip -dc " + quote(root + "/usr/share/doc/pare/changelog.gz"), dir / "log").text;
  EXPECT_EQ(changelog.substr(0, changelog.find(')') + 1),
            "pare (" + version.substr(0, version.size() - 1) + ")");

  // The dependencies are computed: a dynamically linked pare needs the C
  // library, a static one needs nothing, and names the sources of the C
  // library and the C++ runtime it holds, at the versions dpkg has.
  const bool dynamic = capture("ldd " + quote(pare), dir / "log").status == 0;
  const std::string built_using =
      capture("dpkg-deb -f " + quote(deb) + " Built-Using", dir / "log").text;
  if (dynamic) {
    EXPECT_EQ(built_using, "\n");
  } else if (!*emulator_command()) {
    const std::string glibc =
        capture("dpkg-query -W -f='${source:Version}' libc6-dev", dir / "log").text;
    EXPECT_NE(built_using.find("glibc (= " + glibc + ")"), std::string::npos) << built_using;
    EXPECT_NE(built_using.find("gcc-"), std::string::npos) << built_using;
  } else {
    EXPECT_NE(built_using.find(" (= "), std::string::npos) << built_using;
  }
  EXPECT_TRUE(stripped(pare, dir / "log"));
  if (PARE_PACKAGE_SHLIBDEPS) {
    const std::string depends = capture("dpkg-deb -f " + quote(deb) + " Depends", dir / "log").text;
    if (dynamic) {
      EXPECT_EQ(depends.rfind("libc6", 0), 0u) << depends;
    } else {
      EXPECT_EQ(depends, "\n");
    }
  }

  const std::string work = dir / "work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  const std::string input = "a {\r\n\tcolor: red; /* x */\r\n}\r\n/*! keep\n*/\r\n";
  write_file(work + "/site.css", input);
  const Output run = capture(
      "cd " + quote(work) + " && " + emulator_command() + quote(pare) + " site.css", dir / "log");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text, "");
  EXPECT_EQ(read_file(work + "/site.css"), "a{color:red;}/*! keep\r\n*/ ");
  EXPECT_EQ(read_file(work + "/site.css.old"), input);
  EXPECT_EQ(list_dir(work), (Files{"site.css", "site.css.old"}));

  const Output usage =
      capture("cd " + quote(work) + " && " + emulator_command() + quote(pare), dir / "log");
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.text.rfind("pare " PARE_VERSION ": ", 0), 0u) << usage.text;
  EXPECT_NE(usage.text.find("\nusage: pare FILE.css|FILE.js\n"), std::string::npos) << usage.text;
}

// No error, no warning and no pedantic remark; packaging/lintian-overrides
// says why each tag it silences is the project's choice.
TEST(DebianPackage, LintianFindsNoErrorOrWarning) {
  if (!program_exists("dpkg-deb")) GTEST_SKIP() << "dpkg-deb not installed: not a Debian system";
  if (!program_exists("lintian")) GTEST_SKIP() << "lintian not installed";
  ScratchDir dir;
  std::string deb;
  ASSERT_NO_FATAL_FAILURE(build_package(dir, dir / "out", deb));
  const Output lint =
      capture("lintian --pedantic --fail-on error,warning,pedantic " + quote(deb), dir / "lint");
  EXPECT_EQ(lint.status, 0) << lint.text;
  for (const char* level : {"\nE: ", "\nW: ", "\nP: "}) {
    EXPECT_EQ(("\n" + lint.text).find(level), std::string::npos) << lint.text;
  }
}

}  // namespace
