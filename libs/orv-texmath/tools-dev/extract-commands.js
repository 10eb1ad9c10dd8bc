#!/usr/bin/env node
// Lists the commands and environments the pinned peer renderer accepts in math mode, each with a
// small formula that uses it, by trying candidate names against the renderer as a black box.
// Writes ../tests/data/peer-commands.tsv (command, formula); run on demand after a version change.
'use strict';
const fs = require('fs');
const path = require('path');
const katex = require('katex');

const bundle = fs.readFileSync(require.resolve('katex/dist/katex.js'), 'utf8');
const literals = new Set();
for (const m of bundle.matchAll(/"((?:\\\\)(?:[a-zA-Z]+|[^a-zA-Z\\"]))"/g)) literals.add(m[1].replace(/\\\\/g, '\\'));
const words = new Set();
for (const m of bundle.matchAll(/"([a-zA-Z]+\*?)"/g)) words.add(m[1]);

const ok = (tex, displayMode = false) => {
  try {
    katex.renderToString(tex, { throwOnError: true, strict: 'ignore', trust: false, displayMode });
    return true;
  } catch (e) {
    return false;
  }
};

// Definitions first, so that a defining command is tried the way it is meant to be used.
const forms = [
  (c) => `${c}\\x{b}\\x`, (c) => `${c}{\\x}{b}\\x`, (c) => `${c}\\x=a\\x`,
  (c) => `${c}`, (c) => `${c}{a}`, (c) => `${c}{a}{b}`, (c) => `${c}{a}{b}{c}`,
  (c) => `a${c}b`, (c) => `a${c}{b}`, (c) => `\\sum${c}_a^b`, (c) => `\\left(a${c}|b\\right)`,
  (c) => `\\left${c}a\\right.`, (c) => `${c}[a]{b}`, (c) => `${c}{1em}`, (c) => `${c}{red}{a}`,
  (c) => `${c}{a}{b}{c}{d}`, (c) => `${c}{a}{b}{c}{d}{e}`,
];
// TeX allows these only in a display; they are recorded in display form, as environments are.
const displayOnly = new Set(['\\tag']);
const rows = [];
for (const c of [...literals].sort()) {
  if (c === '\\begin' || c === '\\end') continue;
  if (displayOnly.has(c)) {
    const f = forms.map((f) => f(c)).find((f) => ok(f, true));
    if (f !== undefined) rows.push([c, `\\displaystyle ${f}`]);
    continue;
  }
  const f = forms.map((f) => f(c)).find(ok);
  if (f !== undefined) rows.push([c, f]);
}
for (const w of [...words].sort()) {
  for (const body of ['a', 'a&b\\\\c&d']) {
    const f = w === 'array' || w === 'darray' || w === 'subarray'
      ? `\\begin{${w}}{cc}${body}\\end{${w}}` : `\\begin{${w}}${body}\\end{${w}}`;
    if (ok(f)) { rows.push([`{${w}}`, f]); break; }
    if (ok(f, true)) { rows.push([`{${w}}`, `\\displaystyle ${f}`]); break; }
    if (w === 'array' && ok(`\\begin{array}{c}a\\end{array}`)) { rows.push(['{array}', '\\begin{array}{c}a\\end{array}']); break; }
  }
}
const out = path.join(__dirname, '..', 'tests', 'data', 'peer-commands.tsv');
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, `# peer ${require('katex/package.json').version}: command<TAB>formula\n` +
  rows.map((r) => r.join('\t')).join('\n') + '\n');
process.stderr.write('');
console.log(`${rows.length} commands and environments written to ${out}`);
