#!/usr/bin/env node
// The peer's SVG of TeX formulas, for side-by-side comparison and timing.
// Usage: mathjax-svg.js FORMULAS.txt OUTDIR   writes OUTDIR/peer-N.svg per line (display style)
//        mathjax-svg.js --bench FORMULAS.txt  prints "formulas per second: X", after 3 s of warm-up
'use strict';
const fs = require('fs');
const path = require('path');
const { mathjax } = require('mathjax-full/js/mathjax.js');
const { TeX } = require('mathjax-full/js/input/tex.js');
const { SVG } = require('mathjax-full/js/output/svg.js');
const { liteAdaptor } = require('mathjax-full/js/adaptors/liteAdaptor.js');
const { RegisterHTMLHandler } = require('mathjax-full/js/handlers/html.js');
const { AllPackages } = require('mathjax-full/js/input/tex/AllPackages.js');

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const doc = mathjax.document('', {
  InputJax: new TeX({ packages: AllPackages.filter((p) => p !== 'bussproofs') }),
  OutputJax: new SVG({ fontCache: 'none' }),
});
const render = (tex) => adaptor.innerHTML(doc.convert(tex, { display: true }));

const args = process.argv.slice(2);
if (args[0] === '--bench') {
  const formulas = fs.readFileSync(args[1], 'utf8').split('\n').filter((l) => l.trim());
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
} else {
  const formulas = fs.readFileSync(args[0], 'utf8').split('\n').filter((l) => l.trim());
  fs.mkdirSync(args[1], { recursive: true });
  formulas.forEach((f, i) => fs.writeFileSync(path.join(args[1], `peer-${i}.svg`), render(f)));
}
