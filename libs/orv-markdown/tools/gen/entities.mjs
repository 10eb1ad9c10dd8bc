// Writes the HTML named character reference table as sorted C++ arrays, from the pinned npm data.
// Usage: node entities.mjs <data/node_modules> <out.inc>
import { writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [modules, out] = process.argv.slice(2);
const load = (name) => import(pathToFileURL(path.join(modules, name, 'index.js')).href);
const { characterEntities } = await load('character-entities');
const { characterEntitiesLegacy } = await load('character-entities-legacy');

const cxx = (s) => {
  let r = '';
  for (const b of Buffer.from(s, 'utf8')) r += '\\x' + b.toString(16).padStart(2, '0');
  return '"' + r + '"';
};
const bytewise = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b));
const names = Object.keys(characterEntities).sort(bytewise);
const legacy = [...characterEntitiesLegacy].sort(bytewise);
let text = '// Generated from the npm packages character-entities and character-entities-legacy.\n';
text += 'static constexpr NamedReference kNamedReferences[] = {\n';
for (const n of names) text += `  {"${n}", ${cxx(characterEntities[n])}},\n`;
text += '};\nstatic constexpr std::string_view kLegacyNames[] = {\n';
for (const n of legacy) text += `  "${n}",\n`;
text += '};\n';
writeFileSync(out, text);
