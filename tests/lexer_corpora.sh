#!/usr/bin/env bash
# Holds pare-check's lexers to public corpora, fetched from npm into a
# scratch directory (never into the source tree):
#   - @rmenke/css-tokenizer-tests: CSS sources with their tokens, from the
#     CSS Syntax Module; the style-sheet lexer's token boundaries must match
#     them (white space and comments are no tokens to it);
#   - test262-parser-tests: every source in pass/ is a valid script or
#     module; pare-check must read each with no "cannot tell" line.
#
#   tests/lexer_corpora.sh [BUILD_DIR]
#
# Needs node and npm, and the network: without them it says why and exits 0.
# Run by hand and by .ci/run; not part of make check.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
dump="$build/tests/dump_tokens"
check="$build/pare-check"
[ -x "$dump" ] && [ -x "$check" ] || { echo "lexer corpora: no $dump or $check: build first" >&2; exit 1; }
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "lexer corpora: skipped: $tool not installed"; exit 0; }
done

scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-corpora.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
corpora=(@rmenke/css-tokenizer-tests@1.4.0 test262-parser-tests@0.0.5)
if ! npm install --prefix "$scratch" --no-audit --no-fund --no-package-lock --ignore-scripts \
     --loglevel=error "${corpora[@]}" >"$scratch/npm.log" 2>&1; then
  echo "lexer corpora: skipped: npm could not fetch ${corpora[*]} (offline?): $(tail -n 1 "$scratch/npm.log")"
  exit 0
fi

status=0
# CSS: each case's tokens as byte ranges, against the lexer's.
node - "$scratch" "$dump" <<'JS' || status=1
const [scratch, dump] = process.argv.slice(2);
const { createRequire } = require("node:module");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { testCorpus } = createRequire(path.join(scratch, "package.json"))("@rmenke/css-tokenizer-tests");
// Cases the lexer is known to read otherwise, and why.
const known = {
  "tests/ident/0007": "a byte beyond ASCII is a name byte to the lexer, whatever its code point",
  "tests/ident/0008": "a byte beyond ASCII is a name byte to the lexer, whatever its code point",
  "tests/ident-like/0002": "an escaped url( is not taken for url(",
  "tests/ident-like/0003": "an escaped url( is not taken for url(",
  "tests/fuzz/b69ece36-057f-4450-9423-a1661787bce6": "the corpus reads a NUL as two tokens",
};
let failed = 0;
let cases = 0;
let excused = 0;
for (const [name, test] of Object.entries(testCorpus)) {
  cases++;
  const bytes = Buffer.from(test.css, "utf8");
  const at = (index) => Buffer.byteLength(test.css.slice(0, index), "utf8");
  const want = test.tokens
    .filter((t) => t.type !== "whitespace-token" && t.type !== "comment")
    .map((t) => `${at(t.startIndex)}+${at(t.endIndex) - at(t.startIndex)}`);
  const file = path.join(scratch, "case.css");
  fs.writeFileSync(file, bytes);
  const starts = [0];
  bytes.forEach((b, i) => { if (b === 10) starts.push(i + 1); });
  const got = execFileSync(dump, [file]).toString().split("\n").filter(Boolean).map((l) => {
    const [line, column, length] = l.split(" ").map(Number);
    return `${starts[line - 1] + column - 1}+${length}`;
  });
  if (got.join(" ") !== want.join(" ")) {
    if (known[name]) {
      excused++;
      console.log(`css ${name}: known to differ: ${known[name]}`);
      continue;
    }
    failed++;
    if (failed <= 10) console.log(`css ${name}: tokens at ${got.join(" ")}, corpus ${want.join(" ")}`);
  }
}
console.log(
  `css-tokenizer-tests: ${cases - failed - excused} of ${cases} cases with the corpus's token ` +
    `boundaries, ${excused} known to differ, ${failed} not`,
);
process.exit(failed > 0 ? 1 : 0);
JS

# Scripts: every pass/ source read with nothing the lexer cannot tell.
mkdir -p "$scratch/pass"
for f in "$scratch"/node_modules/test262-parser-tests/pass/*.js; do
  cp "$f" "$scratch/pass/$(basename "$f")"
done
total=$(ls "$scratch/pass" | wc -l)
unsure=$(cd "$scratch/pass" && find . -name '*.js' -print0 | xargs -0 "$check" 2>&1 | grep -c 'cannot tell' || true)
echo "test262-parser-tests: $total pass/ sources, $unsure lines that cannot tell"
if [ "$unsure" != 0 ]; then
  (cd "$scratch/pass" && find . -name '*.js' -print0 | xargs -0 "$check" 2>&1 | grep 'cannot tell' | head -n 10)
  status=1
fi
exit $status
