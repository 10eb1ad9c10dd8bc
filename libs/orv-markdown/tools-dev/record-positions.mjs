// Records the reference tree of every case in tests/data/positions/*.md as <case>.positions: one
// node a line in pre-order, "  kind start end value url=.. id=..", two spaces of indent per depth,
// offsets in UTF-8 bytes. Run on demand after adding or changing a case:
//   cd libs/orv-markdown/tools-dev && npm ci && node record-positions.mjs
import {readFileSync, readdirSync, writeFileSync} from 'node:fs'
import {dirname, join} from 'node:path'
import {fileURLToPath} from 'node:url'
import {fromMarkdown} from 'mdast-util-from-markdown'
import {gfm} from 'micromark-extension-gfm'
import {gfmFromMarkdown} from 'mdast-util-gfm'
import {math} from 'micromark-extension-math'
import {mathFromMarkdown} from 'mdast-util-math'
import {frontmatter} from 'micromark-extension-frontmatter'
import {frontmatterFromMarkdown} from 'mdast-util-frontmatter'

// The corpus folder: the committed one, or another given on the command line.
const dir = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '../tests/data/positions')
const valueKinds = new Set(['text', 'inlineCode', 'inlineMath', 'code', 'math', 'html', 'yaml', 'toml'])

// byteAt[i]: the UTF-8 byte offset of UTF-16 code unit i (and of the end, at i = length).
function utf8Offsets(text) {
  const byteAt = new Array(text.length + 1)
  let bytes = 0
  for (let i = 0; i < text.length; i++) {
    byteAt[i] = bytes
    const c = text.charCodeAt(i)
    if (c < 0x80) bytes += 1
    else if (c < 0x800) bytes += 2
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      // A surrogate pair is one four-byte character; its second unit is never a node boundary.
      byteAt[i + 1] = bytes
      bytes += 4
      i++
    } else bytes += 3
  }
  byteAt[text.length] = bytes
  return byteAt
}

// The same quoting as the C++ dump: JSON escapes for quote, backslash and control bytes only.
function quote(s) {
  let out = '"'
  for (const ch of s) {
    const c = ch.codePointAt(0)
    if (ch === '"') out += '\\"'
    else if (ch === '\\') out += '\\\\'
    else if (ch === '\n') out += '\\n'
    else if (ch === '\r') out += '\\r'
    else if (ch === '\t') out += '\\t'
    else if (c < 0x20) out += '\\u' + c.toString(16).padStart(4, '0')
    else out += ch
  }
  return out + '"'
}

function dump(node, byteAt, depth, lines) {
  let line = '  '.repeat(depth) + node.type
  const p = node.position
  if (p) line += ` ${byteAt[p.start.offset]} ${byteAt[p.end.offset]}`
  if (valueKinds.has(node.type)) line += ' ' + quote(node.value ?? '')
  if (typeof node.url === 'string' && node.url !== '') line += ' url=' + quote(node.url)
  if (typeof node.identifier === 'string' && node.identifier !== '') line += ' id=' + quote(node.identifier)
  lines.push(line)
  for (const child of node.children ?? []) dump(child, byteAt, depth + 1, lines)
}

let count = 0
for (const name of readdirSync(dir).filter((f) => f.endsWith('.md')).sort()) {
  const text = readFileSync(join(dir, name), 'utf8')
  const tree = fromMarkdown(text, {
    extensions: [gfm({singleTilde: true}), math({singleDollarTextMath: true}), frontmatter(['yaml', 'toml'])],
    mdastExtensions: [gfmFromMarkdown(), mathFromMarkdown(), frontmatterFromMarkdown(['yaml', 'toml'])]
  })
  const lines = []
  dump(tree, utf8Offsets(text), 0, lines)
  writeFileSync(join(dir, name.replace(/\.md$/, '.positions')), lines.join('\n') + '\n')
  count++
}
console.log(`record-positions: ${count} cases recorded`)
