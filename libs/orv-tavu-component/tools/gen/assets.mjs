// Builds the library's embedded file table from the pinned data packages:
//   node assets.mjs <node_modules> <icon-names.txt> <out-dir>
// Every source file is checked against the digest recorded below before it is used; the country
// map is rewritten from Natural Earth's TopoJSON into GeoJSON with "name" and "iso" properties.
// Writes <out-dir>/embedded_files.cpp (the sorted table, bytes pulled in by the assembler) and
// <out-dir>/countries.geojson.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

const [modules, namesFile, outDir] = process.argv.slice(2);
if (!modules || !namesFile || !outDir) {
  console.error('usage: node assets.mjs <node_modules> <icon-names.txt> <out-dir>');
  process.exit(2);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
function fail(message) {
  console.error(`assets: ${message}`);
  process.exit(1);
}
function read(rel, digest) {
  const path = resolve(modules, rel);
  if (!existsSync(path)) fail(`${path} is missing; run npm ci in the library's data folder`);
  const bytes = readFileSync(path);
  if (digest && sha256(bytes) !== digest) fail(`${rel} has digest ${sha256(bytes)}, expected ${digest}`);
  return { file: path, bytes };
}

// Table path, source file and the digest of its bytes.
const G = '@expo-google-fonts';
const taken = [
  ['fonts/Inter-Italic.ttf', `${G}/inter/400Regular_Italic/Inter_400Regular_Italic.ttf`, 'INTER_ITALIC'],
  ['fonts/Inter-LICENSE.txt', `${G}/inter/LICENSE_FONT`, 'INTER_LICENSE'],
  ['fonts/Inter-Medium.ttf', `${G}/inter/500Medium/Inter_500Medium.ttf`, 'INTER_MEDIUM'],
  ['fonts/Inter-Regular.ttf', `${G}/inter/400Regular/Inter_400Regular.ttf`, 'INTER_REGULAR'],
  ['fonts/Inter-SemiBold.ttf', `${G}/inter/600SemiBold/Inter_600SemiBold.ttf`, 'INTER_SEMIBOLD'],
  ['fonts/JetBrainsMono-LICENSE.txt', `${G}/jetbrains-mono/LICENSE_FONT`, 'MONO_LICENSE'],
  ['fonts/JetBrainsMono-Medium.ttf', `${G}/jetbrains-mono/500Medium/JetBrainsMono_500Medium.ttf`, 'MONO_MEDIUM'],
  ['fonts/JetBrainsMono-Regular.ttf', `${G}/jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf`, 'MONO_REGULAR'],
  ['fonts/ibm-plex-sans/IBMPlexSans-LICENSE.txt', `${G}/ibm-plex-sans/LICENSE_FONT`, 'PLEX_LICENSE'],
  ['fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf', `${G}/ibm-plex-sans/400Regular/IBMPlexSans_400Regular.ttf`, 'PLEX_REGULAR'],
  ['icons/LICENSE', 'lucide-static/LICENSE', 'ICONS_LICENSE'],
];

const digests = {
  INTER_ITALIC: 'c8c09e4bd08de7b901b4561f16ce9bb1ab3ffa420cfaef9f2a40286e14300e75',
  INTER_LICENSE: '5b9321a4298cfeb6b34354164a1c3afc3db114569984c502b9b35d988fd58c57',
  INTER_MEDIUM: 'f1738576525e86db1d5cf63a6c1b56e0a7e2a2898b499ac93db95f2e7a9f9cd5',
  INTER_REGULAR: 'a414b48aa577ef2c62ebb135341ddeef33ee26a4f5dc9f787f93c1aab08ebb50',
  INTER_SEMIBOLD: 'f30e9d2574c3bec5144347ff965f9841c8f06857f0b7383000f8c9489a161841',
  MONO_LICENSE: 'b2fe5e8987594e9ffd1d2ca52a2f5d73eb8335243893c5d6254b5ad69269591d',
  MONO_MEDIUM: '23d57b8a635d023c3717a9c7ac1721199d0f8c6fe4b06d4d5ba3af2170fcbaa2',
  MONO_REGULAR: 'b6b1ff4ddefe36d7f2a6174e1d001cab374e594519ee9049af028d577b64c5f5',
  PLEX_LICENSE: '7e6b2818edbd8f6a01ae80641cc8f16a51080d08fb4e532be3a0b6f74adb07da',
  PLEX_REGULAR: '8685116dfbcfa639621631c4af0ad62e52ddeb9979acbec0007ccef2e4801a27',
  ICONS_LICENSE: 'b495047bd93a9b06913511076f504daba17d5bbeb3e0650f3bb53a4220329c57',
  // Over every icon file in name order, each as its name, a zero byte and its bytes.
  ICONS: 'ad009109130e19d1468b69399d22d57aafd367e45e06ccf34c7dc519a49c431f',
  TOPOLOGY: '2516c915867c7baf18ddec727aec46c315541a07cfb3d79a6559b05d5e94eee8',
  ISO_CODES: '736d7666e943e0bca25c518e3903e2b328ce54b94662553a6472c379dbfb50aa',
};

const entries = [];
for (const [path, rel, key] of taken) entries.push({ path, ...read(rel, digests[key]) });

const names = readFileSync(namesFile, 'utf8').split('\n').filter((n) => n !== '');
if (names.length !== 307) fail(`${namesFile} names ${names.length} icons, not 307`);
const iconHash = createHash('sha256');
for (const name of names) {
  const icon = read(`lucide-static/icons/${name}.svg`);
  iconHash.update(name).update(Buffer.from([0])).update(icon.bytes);
  entries.push({ path: `icons/${name}.svg`, ...icon });
}
const iconDigest = iconHash.digest('hex');
if (iconDigest !== digests.ICONS) fail(`the icon files have digest ${iconDigest}, expected ${digests.ICONS}`);

// Natural Earth's countries (1:110m) as TopoJSON: arcs are delta-encoded in a quantised grid.
const topology = JSON.parse(read('world-atlas/countries-110m.json', digests.TOPOLOGY).bytes.toString('utf8'));
const codes = JSON.parse(read('i18n-iso-countries/codes.json', digests.ISO_CODES).bytes.toString('utf8'));
const alpha2 = new Map(codes.map(([a2, , numeric]) => [numeric, a2]));
const [sx, sy] = topology.transform.scale;
const [tx, ty] = topology.transform.translate;
const arcs = topology.arcs.map((arc) => {
  let x = 0;
  let y = 0;
  return arc.map(([dx, dy]) => {
    x += dx;
    y += dy;
    return [+(x * sx + tx).toFixed(6), +(y * sy + ty).toFixed(6)];
  });
});
const ring = (indices) => {
  const points = [];
  for (const i of indices) {
    const arc = i >= 0 ? arcs[i] : arcs[~i].slice().reverse();
    points.push(...(points.length ? arc.slice(1) : arc));
  }
  return points;
};
const features = topology.objects.countries.geometries.map((g) => {
  const polygons = g.type === 'Polygon' ? [g.arcs] : g.arcs;
  return {
    type: 'Feature',
    properties: { name: g.properties.name, iso: g.id ? (alpha2.get(g.id) ?? '') : '' },
    geometry: { type: 'MultiPolygon', coordinates: polygons.map((p) => p.map(ring)) },
  };
});
mkdirSync(outDir, { recursive: true });
const mapPath = join(resolve(outDir), 'countries.geojson');
const mapBytes = Buffer.from(JSON.stringify({ type: 'FeatureCollection', features }));
writeFileSync(mapPath, mapBytes);
entries.push({ path: 'maps/countries.geojson', file: mapPath, bytes: mapBytes });

// Byte order of the paths, as the lookup's binary search compares them.
entries.sort((a, b) => Buffer.compare(Buffer.from(a.path), Buffer.from(b.path)));
if (entries.length !== 319) fail(`the table holds ${entries.length} files, not 319`);

const table = createHash('sha256');
for (const e of entries) table.update(e.path).update(Buffer.from([0])).update(e.bytes);
const tableDigest = table.digest('hex');

// The bytes join the program through the assembler's .incbin, which is far quicker to build than
// byte arrays in C++ text; the digest in the file makes a changed input a new compile.
const quote = (t) => JSON.stringify(t);
const asm = entries.map(
  (e, i) =>
    `    ".balign 16\\n.local orv_kit_file_${i}\\norv_kit_file_${i}:\\n.incbin \\"${e.file.replace(/\\/g, '\\\\\\\\').replace(/"/g, '\\\\\\"')}\\"\\n"`,
);
// Each file's place is its distance from the first, which the assembler works out: a table of
// addresses would be a relocation per file for the loader at every start.
const offsets = entries.map((e, i) => `    ".long orv_kit_file_${i} - orv_kit_file_0\\n"`);
const rows = entries.map((e) => `    {${quote(e.path)}, ${e.bytes.length}u},`);
const cpp = `// Generated by tools/gen/assets.mjs from the library's data packages; do not edit.
// Table digest ${tableDigest}
#include <orv_tavu_component/embedded_files.hpp>

#include <orv/packed_strings.hpp>

#include <cstdint>

__asm__(
    ".pushsection .rodata.orv_kit_files,\\"a\\"\\n"
${asm.join('\n')}
    ".popsection\\n"
    ".pushsection .rodata.orv_kit_file_offsets,\\"a\\"\\n"
    ".balign 4\\n.local orv_kit_file_offsets\\norv_kit_file_offsets:\\n"
${offsets.join('\n')}
    ".popsection\\n");

extern "C" const unsigned char orv_kit_file_0[] __asm__("orv_kit_file_0");
extern "C" const std::uint32_t orv_kit_file_offsets[] __asm__("orv_kit_file_offsets");

namespace orv_tavu_component::detail {
namespace {

struct EmbeddedRow {
  std::string_view path;
  std::uint32_t size;
};

// Read at compile time only: the program holds the paths packed into one run of characters.
constexpr EmbeddedRow kEmbeddedRows[] = {
${rows.join('\n')}
};
constexpr auto kEmbeddedPath = [](const EmbeddedRow& r) { return std::array{r.path}; };
constexpr auto kEmbeddedPaths = orv::pack_strings<orv::packed_bytes(kEmbeddedRows, kEmbeddedPath)>(kEmbeddedRows, kEmbeddedPath);
constexpr auto kEmbeddedSizes = [] {
  std::array<std::uint32_t, embedded_file_count> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kEmbeddedRows[i].size;
  return out;
}();
static_assert(std::size(kEmbeddedRows) == embedded_file_count);

}  // namespace

EmbeddedFile embedded_file(std::size_t i) {
  return {kEmbeddedPaths.at(i, 0), {orv_kit_file_0 + orv_kit_file_offsets[i], kEmbeddedSizes[i]}};
}

}  // namespace orv_tavu_component::detail
`;
writeFileSync(join(resolve(outDir), 'embedded_files.cpp'), cpp);
