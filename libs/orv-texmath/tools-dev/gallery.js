#!/usr/bin/env node
// Gallery pages: each formula of tests/data/gallery.txt as drawn by orv-tex-render (left) and by
// the peer (right), composed into SVG pages and turned into PNG with rsvg-convert.
// Usage: gallery.js RENDER_TOOL OUTDIR
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const [tool, outdir] = process.argv.slice(2);
if (!tool || !outdir) { console.error('usage: gallery.js RENDER_TOOL OUTDIR'); process.exit(2); }
const list = path.join(__dirname, '..', 'tests', 'data', 'gallery.txt');
const formulas = fs.readFileSync(list, 'utf8').split('\n').filter((l) => l.trim());
fs.mkdirSync(outdir, { recursive: true });
execFileSync('node', [path.join(__dirname, 'mathjax-svg.js'), list, outdir]);

const px = 24;
const sized = (svg) => {
  const m = svg.match(/<svg[^>]*>/)[0];
  const w = parseFloat(m.match(/width="([\d.]+)/)[1]);
  const h = parseFloat(m.match(/height="([\d.]+)/)[1]);
  return { svg, w, h };
};
// The peer sizes in ex; its view box is in thousandths of an em.
const peerSized = (svg) => {
  const vb = svg.match(/viewBox="([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)"/);
  const w = (parseFloat(vb[3]) / 1000) * px, h = (parseFloat(vb[4]) / 1000) * px;
  svg = svg.replace(/<svg([^>]*?) width="[^"]*"/, `<svg$1 width="${w}"`)
           .replace(/<svg([^>]*?) height="[^"]*"/, `<svg$1 height="${h}"`)
           .replace(/style="[^"]*"/, '').replace(/currentColor/g, 'black');
  return { svg, w, h };
};
const at = (s, x, y) => s.svg.replace('<svg', `<svg x="${x}" y="${y}"`);

const perPage = 9;
for (let p = 0; p * perPage < formulas.length; p++) {
  let y = 10, body = '';
  for (let i = p * perPage; i < Math.min(formulas.length, (p + 1) * perPage); i++) {
    const ours = path.join(outdir, `ours-${i}.svg`);
    let mine;
    try {
      execFileSync(tool, [formulas[i], ours, '--size', String(px)], { stdio: 'pipe' });
      mine = sized(fs.readFileSync(ours, 'utf8'));
    } catch (e) {
      mine = { svg: `<svg width="300" height="20"><text y="15" fill="red" font-size="12">${String(e.stderr).replace(/[<&]/g, '')}</text></svg>`, w: 300, h: 20 };
    }
    const peer = peerSized(fs.readFileSync(path.join(outdir, `peer-${i}.svg`), 'utf8'));
    const rowH = Math.max(mine.h, peer.h) + 24;
    body += `<text x="10" y="${y + 11}" font-family="monospace" font-size="10" fill="#666">${i}: ${formulas[i].replace(/&/g, '&amp;').replace(/</g, '&lt;')}</text>`;
    body += at(mine, 10, y + 16) + at(peer, 620, y + 16);
    y += rowH + 6;
  }
  const page = `<svg xmlns="http://www.w3.org/2000/svg" width="1240" height="${y}"><rect width="100%" height="100%" fill="white"/><line x1="610" y1="0" x2="610" y2="${y}" stroke="#ccc"/>${body}</svg>`;
  const file = path.join(outdir, `gallery-${p}.svg`);
  fs.writeFileSync(file, page);
  execFileSync('rsvg-convert', [file, '-o', file.replace(/\.svg$/, '.png')]);
  console.log(file.replace(/\.svg$/, '.png'));
}
