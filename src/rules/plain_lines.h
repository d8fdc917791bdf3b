#pragma once

#include <cstddef>

#include "rules/file_kind.h"
#include "rules/scan_path.h"

// Pass one's fast path over text that no pass-one rule but folding changes:
// text without "//" (but for "http://" and "https://", whose "//" the
// line-comment rule keeps in both kinds), "/*!", Ctrl-Z or a CR that is not
// followed by a LF. It holds no line comment and opens no preserved comment,
// so outside such a comment pass one only turns each tab, LF and CR LF pair
// into one space, however the reader would have cut the text into chunks.
// A "*/" in it changes nothing there either, but as the first marker of its
// chunk it keeps a later "/*!" of the same chunk from counting: the run
// reports the last one, for the caller to carry to the chunk rules.
// A "//" that is a comment whatever surrounds it is taken too: the rest of
// its line goes, line feed included, and the next line starts afresh.
struct PlainRun {
  size_t taken = 0;        // bytes of the source done
  size_t written = 0;      // bytes written for them
  bool has_lf = false;     // a line ended within them
  size_t line_len = 0;     // bytes the reader would deliver after the last LF
                           // (after the start when has_lf is false)
  bool has_close = false;  // a "*/" is within those line_len bytes
  size_t close_pos = 0;    // where the last such "*" is among them
  bool cut_open = false;   // a comment takes all to the end of the source and
                           // the rest of its line
};

// Folds the longest prefix of src[0, n) made of whole vectors of plain text
// (looking two bytes further, for a LF after a CR or a "!" after a "/*") and
// of lines cut by such a comment into dst, which needs room for n + 64
// bytes. The scalar path takes nothing: it leaves every byte to the chunk
// rules, which give the same result.
PlainRun fold_plain_run(ScanPath path, const unsigned char* src, size_t n, unsigned char* dst,
                        FileKind kind);

PlainRun fold_plain_run_sse2(const unsigned char* src, size_t n, unsigned char* dst, bool js);
PlainRun fold_plain_run_avx2(const unsigned char* src, size_t n, unsigned char* dst, bool js);
PlainRun fold_plain_run_avx512(const unsigned char* src, size_t n, unsigned char* dst, bool js);
