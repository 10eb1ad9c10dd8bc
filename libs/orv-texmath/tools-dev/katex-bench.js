#!/usr/bin/env node
// The second peer's speed on the same formulas (its HTML and MathML output, display style).
// Usage: katex-bench.js FORMULAS.txt  prints "formulas per second: X", after 3 s of warm-up
'use strict';
const fs = require('fs');
const katex = require('katex');

const render = (tex) => katex.renderToString(tex, { displayMode: true, throwOnError: false, strict: 'ignore' });
const formulas = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.trim());
// Three seconds of warm-up first, so that the engine runs at its full speed when timed, as it
// does in a long-lived page; one pass leaves much of it unoptimised.
const warm = process.hrtime.bigint();
while (process.hrtime.bigint() - warm < 3000000000n) for (const f of formulas) render(f);
const start = process.hrtime.bigint();
let n = 0;
while (process.hrtime.bigint() - start < 1500000000n) {
  for (const f of formulas) { render(f); n++; }
}
const secs = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`formulas per second: ${(n / secs).toFixed(1)}`);
