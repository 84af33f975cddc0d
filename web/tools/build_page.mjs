// Builds the one-file page: the ES modules of src/ bundled with uPlot and the
// WebAssembly module (which embeds its .wasm), styles and script inlined in
// index.html, so that the page works from file:// and needs no server.
//
//   node tools/build_page.mjs --wasm build/web/web/viewer_wasm.mjs --out build/web/otdr-viewer.html
import { build } from 'esbuild';
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, '..');
const { values } = parseArgs({ options: { wasm: { type: 'string' }, out: { type: 'string' } } });
if (!values.wasm || !values.out) {
  console.error('usage: node tools/build_page.mjs --wasm VIEWER_WASM.mjs --out PAGE.html');
  process.exit(2);
}

const bundle = await build({
  entryPoints: [join(web, 'src/main.js')],
  bundle: true,
  format: 'esm',
  target: 'es2021',
  write: false,
  minify: true,
  legalComments: 'inline',
  alias: { 'viewer-wasm': resolve(values.wasm) },
  logLevel: 'warning',
});
const script = bundle.outputFiles[0].text;
const styles = [
  await readFile(join(web, 'node_modules/uplot/dist/uPlot.min.css'), 'utf8'),
  await readFile(join(web, 'src/style.css'), 'utf8'),
].join('\n');
const template = await readFile(join(web, 'src/index.html'), 'utf8');

// Inside an inline <script>, only "</script" can end it early.
const page = template
  .replace('<!-- styles -->', () => `<style>\n${styles}\n</style>`)
  .replace('<!-- script -->', () => `<script type="module">\n${script.replaceAll('</script', '<\\/script')}\n</script>`);
await writeFile(values.out, page);
