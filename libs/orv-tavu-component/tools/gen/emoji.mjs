// Builds the emoji shortcode table from the pinned gemoji package:
//   node emoji.mjs <node_modules> <out.cpp>
// The package file is checked against its digest; the table is sorted by name (byte order) so that
// the library looks names up by binary search.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, out] = process.argv.slice(2);
if (!modules || !out) {
  console.error('usage: node emoji.mjs <node_modules> <out.cpp>');
  process.exit(2);
}
const file = join(modules, 'gemoji', 'index.js');
if (!existsSync(file)) {
  console.error(`emoji: ${file} is missing; run npm ci in the library's data folder`);
  process.exit(1);
}
const DIGEST = 'fe665c440d263c1e496dc998ccbedc1a269ebed0368f827f503bb393d8d96837';
const digest = createHash('sha256').update(readFileSync(file)).digest('hex');
if (digest !== DIGEST) {
  console.error(`emoji: ${file} has digest ${digest}, expected ${DIGEST}`);
  process.exit(1);
}
const { gemoji } = await import(pathToFileURL(file).href);

const pairs = new Map();
for (const g of gemoji) for (const name of g.names) if (!pairs.has(name)) pairs.set(name, g.emoji);
const names = [...pairs.keys()].sort((a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b))));
const quote = (s) => '"' + [...Buffer.from(s)].map((b) => (b >= 0x20 && b < 0x7f && b !== 0x22 && b !== 0x5c && b !== 0x3f
  ? String.fromCharCode(b) : '\\' + b.toString(8).padStart(3, '0'))).join('') + '"';
let body = '// Generated from the gemoji package by tools/gen/emoji.mjs; do not edit.\n';
body += '#include <orv_tavu_component/documents/tree/emoji.hpp>\n\n';
body += '#include <orv/packed_strings.hpp>\n\n';
body += 'namespace orv_tavu_component::documents::tree {\n';
body += 'namespace {\n\n';
body += '// Read at compile time only: the program holds the packed form below.\n';
body += 'constexpr EmojiEntry kEmojiRows[] = {\n';
for (const n of names) body += `    {${quote(n)}, ${quote(pairs.get(n))}},\n`;
body += '};\n';
body += 'constexpr auto kEmojiTexts = [](const EmojiEntry& e) { return std::array{e.name, e.emoji}; };\n';
body += 'constexpr auto kEmojiTable = orv::pack_strings<orv::packed_bytes(kEmojiRows, kEmojiTexts)>(kEmojiRows, kEmojiTexts);\n\n';
body += '}  // namespace\n\n';
body += 'std::size_t emoji_table_size() { return kEmojiTable.size(); }\n';
body += 'EmojiEntry emoji_entry(std::size_t i) { return {kEmojiTable.at(i, 0), kEmojiTable.at(i, 1)}; }\n\n';
body += '}  // namespace orv_tavu_component::documents::tree\n';
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, body);
