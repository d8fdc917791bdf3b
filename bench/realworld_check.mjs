// Runs pare on copies of real style sheets and scripts and checks each result
// with parsers: does it still parse, and does it mean what the input meant?
// Where not, it names the first construct in the input that pare's textual
// rules change (found by tokenising the input), so a reader sees which rule
// bit. Called by bench/realworld.sh:
//
//   node realworld_check.mjs PARE PARE_CHECK SCRATCH FILE...
//
// FILE is a path below SCRATCH/node_modules, where the checkers are installed.
// PARE_CHECK is run on each copy first: its verdict (exit 1, changes; 0,
// keeps) is held to the parsers'.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [pare, pareCheck, scratch, ...files] = process.argv.slice(2);
const require = createRequire(path.join(scratch, "package.json"));
const esbuild = require("esbuild");
const lightningcss = require("lightningcss");
const acorn = require("acorn");

const work = path.join(scratch, "work");
fs.mkdirSync(work, { recursive: true });

// What each cause is called in the table and the summary.
const causes = {
  slashes: "// inside a string, regex, template or url() cut the line",
  "comment-slashes": "// inside a block comment cut its closing */",
  opener: "/* inside a string or regex opened a comment",
  "line-break": "a line break inside a template literal or string became a space",
  spaces: "spaces inside a string, template or regex compacted",
  asi: "a line break that ended a statement became a space",
  glue: "a line comment took its line break, joining two words",
  "selector-space": "the space before a pseudo-class in a selector went",
  unclassified: "not classified",
};

// Whether pare keeps the "//" at src[i]: it follows "http:" or "https:" (in
// scripts also "sapp:"+"s", "?tg:"+"ms", "iber:"+"fo") with five bytes of its
// line before it.
function protectedSlashes(src, i, js) {
  const lineStart = src.lastIndexOf("\n", i - 1) + 1;
  if (i - lineStart < 5 || src[i - 1] !== ":") return false;
  const b = src.slice(i - 5, i - 1);
  if (b === "http" || b === "ttps") return true;
  if (!js) return false;
  const after = src.slice(i + 2, i + 4);
  if (b === "sapp") return after.startsWith("s");
  if (b[2] === "t" && b[3] === "g") return after === "ms";
  if (b === "iber") return after === "fo";
  return false;
}

function firstUnprotectedSlashes(src, start, end, js) {
  for (let i = src.indexOf("//", start); i >= 0 && i + 1 < end; i = src.indexOf("//", i + 1)) {
    if (!protectedSlashes(src, i, js)) return i;
  }
  return -1;
}

// The first place in the literal src[start, end) (a string, template part or
// regex) that pare's rules change, with its cause, or null. The bytes just
// outside it take part: a template part may follow a "}".
function literalHazard(src, start, end, js) {
  const slashes = firstUnprotectedSlashes(src, start, end, js);
  if (slashes >= 0) return { at: slashes, cause: "slashes" };
  const text = src.slice(start, end);
  let k = text.indexOf("/*");
  if (k >= 0) return { at: start + k, cause: "opener" };
  k = text.search(/\r?\n/);
  if (k >= 0) return { at: start + k, to: Math.min(end, start + k + 80), cause: "line-break" };
  const folded = (src[start - 1] ?? "") + text.replace(/\t/g, " ") + (src[end] ?? "");
  const around = js ? /  |[ ][{}:;=<>)]|[{}:;=<>()][ ]/ : /  |[ ][{}:;=<>)]|[{}:;=<>(,][ ]/;
  k = folded.search(around);
  if (k >= 0) return { at: start + Math.max(k - 1, 0), cause: "spaces" };
  return null;
}

// A "//" in a block comment is cut with the rest of its line; if the comment
// ends on that line, its "*/" goes too and the comment runs on.
function commentHazard(src, start, end, js) {
  for (let i = src.indexOf("//", start); i >= 0 && i < end; i = src.indexOf("//", i + 1)) {
    if (protectedSlashes(src, i, js)) continue;
    const eol = src.indexOf("\n", i);
    if (eol < 0 || eol >= end) return { at: i, cause: "comment-slashes" };
  }
  return null;
}

const isWordByte = (c) => c !== undefined && /[A-Za-z0-9_$]/.test(c);

function scriptHazards(src) {
  const tokens = [];
  const hazards = [];
  const semicolons = [];
  const options = {
    ecmaVersion: "latest",
    allowHashBang: true,
    allowReturnOutsideFunction: true,
    onToken: tokens,
    onInsertedSemicolon: (at) => semicolons.push(at),
    onComment: (block, text, start, end) => {
      if (block) {
        const h = commentHazard(src, start, end, true);
        if (h) hazards.push(h);
      } else {
        const next = src[end] === "\r" ? end + 2 : end + 1;
        if (isWordByte(src[start - 1]) && isWordByte(src[next])) {
          hazards.push({ at: start, cause: "glue" });
        }
      }
    },
  };
  try {
    acorn.parse(src, { ...options, sourceType: "script" });
  } catch {
    tokens.length = hazards.length = semicolons.length = 0;
    acorn.parse(src, { ...options, sourceType: "module" });
  }
  for (const t of tokens) {
    const label = t.type.label;
    if (label === "string" || label === "template" || label === "regexp") {
      const h = literalHazard(src, t.start, t.end, true);
      if (h) hazards.push(h);
    }
  }
  // A semicolon inserted at a line break, not before "}" or the end.
  for (const at of semicolons) {
    let lo = 0;
    let hi = tokens.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (tokens[mid].start < at) lo = mid + 1;
      else hi = mid;
    }
    const next = tokens[lo];
    if (!next || next.type.label === "}" || next.type.label === "eof") continue;
    if (/\n/.test(src.slice(at, next.start))) hazards.push({ at, to: next.start, cause: "asi" });
  }
  return hazards;
}

function styleHazards(src) {
  const hazards = [];
  let prelude = 0; // where the text before the next "{" starts
  const add = (h) => h && hazards.push(h);
  for (let i = 0; i < src.length; ) {
    const c = src[i];
    if (c === "/" && src[i + 1] === "*") {
      const close = src.indexOf("*/", i + 2);
      const end = close < 0 ? src.length : close + 2;
      add(commentHazard(src, i, end, false));
      i = end;
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < src.length && src[j] !== c && src[j] !== "\n") j += src[j] === "\\" ? 2 : 1;
      add(literalHazard(src, i, j + 1, false));
      i = j + 1;
    } else if (/^url\(\s*[^"'\s)]/i.test(src.slice(i, i + 6))) {
      const j = src.indexOf(")", i);
      const end = j < 0 ? src.length : j + 1;
      add(literalHazard(src, i, end, false));
      i = end;
    } else {
      if (c === "/" && src[i + 1] === "/" && !protectedSlashes(src, i, false)) {
        hazards.push({ at: i, cause: "slashes" });
      } else if (c === "{") {
        const text = src.slice(prelude, i).replace(/\/\*[\s\S]*?\*\//g, (m) => " ".repeat(m.length));
        const k = text.search(/[^\s,>+~(]\s+::?[A-Za-z-]/);
        if (!text.trimStart().startsWith("@") && k >= 0) {
          hazards.push({ at: prelude + k + 1, cause: "selector-space" });
        }
      }
      if (c === "{" || c === "}" || c === ";") prelude = i + 1;
      i += 1;
    }
  }
  return hazards;
}

function normaliseScript(code) {
  return esbuild.transformSync(code, {
    loader: "js",
    minifyWhitespace: true,
    legalComments: "none",
    ignoreAnnotations: true,
    logLevel: "silent",
  }).code;
}

// lightningcss keeps "/*!" comments; they are comments all the same.
function normaliseStyle(code, name, errorRecovery) {
  const r = lightningcss.transform({ filename: name, code: Buffer.from(code), minify: true, errorRecovery });
  return { code: r.code.toString().replace(/\/\*![\s\S]*?\*\//g, ""), warnings: r.warnings.length };
}

// Where in `code` esbuild's first error is, as an offset; its column counts
// UTF-8 bytes of the line.
function errorOffset(code, e) {
  const loc = e.errors?.[0]?.location;
  if (!loc) return undefined;
  let at = 0;
  for (let line = 1; line < loc.line; ++line) at = code.indexOf("\n", at) + 1;
  return at + Buffer.from(loc.lineText, "utf8").subarray(0, loc.column).toString("utf8").length;
}

// The input offset whose prefix pare turns into about `outputOffset` bytes:
// pare streams, so what it makes of a prefix is a prefix of its output.
function inputOffset(before, kind, outputOffset) {
  const name = path.join(work, `prefix.${kind}`);
  let lo = 0;
  let hi = before.length;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    fs.rmSync(`${name}.old`, { force: true });
    fs.writeFileSync(name, before.slice(0, mid), "latin1");
    execFileSync(pare, [path.basename(name)], { cwd: work });
    if (fs.statSync(name).size <= outputOffset) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// Parses and normalises the input and pare's result of one file.
function check(kind, name, before, after) {
  if (kind === "js") {
    let a;
    try {
      a = normaliseScript(before);
    } catch {
      return { skipped: "the input does not parse" };
    }
    try {
      return { parses: true, same: normaliseScript(after) === a };
    } catch (e) {
      return { parses: false, same: false, errorAt: errorOffset(after, e) };
    }
  }
  // Some real style sheets hold old browser hacks a strict parser refuses;
  // for those both sides are read leniently and the result must warn no more.
  let strict = true;
  let a;
  try {
    a = normaliseStyle(before, name, false);
  } catch {
    strict = false;
    a = normaliseStyle(before, name, true);
  }
  try {
    const b = normaliseStyle(after, name, !strict);
    const parses = b.warnings <= a.warnings;
    return { parses, same: parses && b.code === a.code };
  } catch {
    return { parses: false, same: false };
  }
}

// The line around a construct pare changes, for the examples in the summary;
// with the line after (or up to the next token's) where it takes two.
function excerpt(src, h) {
  const lineStart = src.lastIndexOf("\n", h.at - 1) + 1;
  let end = src.indexOf("\n", h.to ?? h.at);
  if (end < 0) end = src.length;
  if (h.cause === "glue") {
    const next = src.indexOf("\n", end + 1);
    end = next < 0 ? src.length : next;
  }
  const from = Math.max(lineStart, h.at - 40);
  return src.slice(from, Math.min(end, Math.max(h.at, h.to ?? 0) + 60)).replace(/\r/g, "");
}

// What pare makes of an excerpt on its own.
function pareExcerpt(text, kind) {
  const name = path.join(work, `excerpt.${kind}`);
  fs.rmSync(name, { force: true });
  fs.rmSync(`${name}.old`, { force: true });
  fs.writeFileSync(name, text + "\n");
  execFileSync(pare, [path.basename(name)], { cwd: work });
  return fs.readFileSync(name, "latin1");
}

const rows = [];
files.forEach((file, index) => {
  const source = path.join(scratch, "node_modules", file);
  const kind = file.endsWith(".css") ? "css" : "js";
  // pare wants a name of at least 6 bytes; a number keeps copies apart.
  const name = `${String(index + 1).padStart(2, "0")}-${path.basename(file)}`;
  const copy = path.join(work, name);
  fs.copyFileSync(source, copy);
  // pare-check exits 1 where it finds a place, 0 where none, 2 when it cannot check.
  let checkCode = 0;
  try {
    execFileSync(pareCheck, [name], { cwd: work, stdio: "ignore" });
  } catch (e) {
    checkCode = e.status;
  }
  execFileSync(pare, [name], { cwd: work });
  // latin1 keeps every byte as it is, in one char each.
  const before = fs.readFileSync(`${copy}.old`, "latin1");
  const after = fs.readFileSync(copy, "latin1");
  const row = { file, kind, size: before.length, saved: before.length - after.length };
  Object.assign(row, check(kind, name, before, after));
  if (!row.skipped) row.checkAgrees = checkCode === (row.same ? 0 : 1);
  if (!row.skipped) {
    const hazards = kind === "js" ? scriptHazards(before) : styleHazards(before);
    hazards.sort((x, y) => x.at - y.at);
    row.hazards = hazards.length;
    // The first construct of each kind, for the summary's examples.
    row.firsts = new Map();
    for (const h of hazards) {
      if (!row.firsts.has(h.cause)) row.firsts.set(h.cause, excerpt(before, h));
    }
    // A file that no longer parses is blamed on the last construct before
    // the error that can do that (compacted spaces and folded line breaks
    // change what a literal holds, never whether the file parses); one that
    // means something else on the first construct pare changes.
    let blamed = hazards[0];
    if (!row.parses && row.errorAt !== undefined) {
      const at = inputOffset(before, kind, row.errorAt);
      const can = hazards.filter((h) => h.at <= at && !["spaces", "line-break"].includes(h.cause));
      blamed = can[can.length - 1] ?? blamed;
    }
    row.cause = row.same ? undefined : (blamed ?? { cause: "unclassified" }).cause;
  }
  rows.push(row);
});

const yesNo = (b) => (b ? "yes" : "no");
const width = Math.max(...rows.map((r) => r.file.length));
console.log(
  `${"file".padEnd(width)}  ${"size".padStart(8)}  ${"saved".padStart(8)}  parses  same  ` +
    "pare-check agrees  first cause (and what else pare changed)",
);
for (const r of rows) {
  const head = `${r.file.padEnd(width)}  ${String(r.size).padStart(8)}  ${String(r.saved).padStart(8)}`;
  if (r.skipped) {
    console.log(`${head}  ${r.skipped}`);
  } else {
    const others = [...r.firsts.keys()].filter((c) => c !== r.cause);
    const cause = r.same ? "" : r.cause + (others.length > 0 ? ` (${others.join(", ")})` : "");
    console.log(
      `${head}  ${yesNo(r.parses).padEnd(6)}  ${yesNo(r.same).padEnd(4)}  ` +
        `${yesNo(r.checkAgrees).padEnd(17)}  ${cause}`,
    );
  }
}

console.log("\nSummary");
for (const [kind, label] of [
  ["js", "scripts"],
  ["css", "style sheets"],
]) {
  const of = rows.filter((r) => r.kind === kind && !r.skipped);
  const same = of.filter((r) => r.same).length;
  const parsesOnly = of.filter((r) => r.parses && !r.same).length;
  const broken = of.filter((r) => !r.parses).length;
  const saved = of.reduce((s, r) => s + r.saved, 0) / of.reduce((s, r) => s + r.size, 0);
  console.log(
    `${label}: ${of.length} files, ${(saved * 100).toFixed(0)}% of the bytes saved; ` +
      `${same} keep their meaning, ${parsesOnly} parse but mean something else, ` +
      `${broken} no longer parse`,
  );
  for (const [label, which] of [
    ["no longer parse", (r) => !r.parses],
    ["parse but mean something else", (r) => r.parses && !r.same],
  ]) {
    const tally = new Map();
    for (const r of of.filter(which)) tally.set(r.cause, (tally.get(r.cause) ?? 0) + 1);
    if (tally.size === 0) continue;
    const list = [...tally].sort((x, y) => y[1] - x[1]).map(([c, n]) => `${n} ${c}`);
    console.log(`  ${label}, first cause: ${list.join(", ")}`);
  }
  const changed = of.filter((r) => !r.same);
  const seen = new Map();
  for (const r of changed) for (const c of r.firsts.keys()) seen.set(c, (seen.get(c) ?? 0) + 1);
  if (changed.length > 0) console.log(`  what pare changed, and in how many of the ${changed.length} files:`);
  for (const [cause, n] of [...seen].sort((x, y) => y[1] - x[1])) {
    const r = changed.find((x) => x.firsts.has(cause));
    const text = r.firsts.get(cause);
    console.log(`  ${String(n).padStart(3)} ${cause}: ${causes[cause]}`);
    console.log(`      e.g. ${r.file}: ${JSON.stringify(text)}`);
    console.log(`      pare: ${JSON.stringify(pareExcerpt(text, kind))}`);
  }
  const unchangedWithHazard = of.filter((r) => r.same && r.hazards > 0).length;
  if (unchangedWithHazard > 0) {
    console.log(`  (${unchangedWithHazard} kept their meaning although the check saw a construct pare changes)`);
  }
}
const judged = rows.filter((r) => !r.skipped);
const agreed = judged.filter((r) => r.checkAgrees).length;
console.log(`pare-check agrees with the parsers on ${agreed} of ${judged.length} files`);
const skipped = rows.filter((r) => r.skipped);
if (skipped.length > 0) console.log(`${skipped.length} files left out: the input does not parse`);
