// Drives the viewer page in headless Chromium as a person would, and runs the native otdrmeas to compare with.
import { chromium } from 'playwright-core';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const here = new URL('.', import.meta.url).pathname;

export const paths = {
  page: resolve(process.env.VIEWER_PAGE ?? join(here, '../../build/web/otdr-viewer.html')),
  otdrmeas: resolve(process.env.OTDRMEAS ?? join(here, '../../build/ci/tools/otdrmeas/otdrmeas')),
  samples: resolve(process.env.SOR_SAMPLES ?? join(here, '../../../shared/sor-samples')),
  artifacts: resolve(process.env.VIEWER_ARTIFACTS ?? join(here, '../../build/web')),
};

// Debian's chromium, found on PATH unless CHROMIUM names it.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium, or set CHROMIUM)');
}

export function sampleFiles() {
  if (!existsSync(paths.samples)) return [];
  return readdirSync(paths.samples).filter((f) => f.toLowerCase().endsWith('.sor')).sort().map((f) => join(paths.samples, f));
}

// otdrmeas with --json: {status, json, stderr}.
export function otdrmeas(...args) {
  const run = spawnSync(paths.otdrmeas, [...args, '--json'], { encoding: 'utf8' });
  return { status: run.status, json: run.status === 0 ? JSON.parse(run.stdout) : null, stderr: run.stderr.trim() };
}

export function scratchDir() {
  const dir = mkdtempSync(join(tmpdir(), 'otdr-viewer-test-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A simulated link written by the native tool.
export function simulate(path, ...options) {
  execFileSync(paths.otdrmeas, ['simulate', '-o', path, ...options], { stdio: 'ignore' });
  return path;
}

export async function launch({ width = 1366, height = 768 } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'otdr-viewer-chromium-'));
  const args = [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-gpu', '--disable-quic',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(), headless: true, args, viewport: { width, height }, acceptDownloads: true,
  });
  const page = context.pages()[0] ?? await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(pathToFileURL(paths.page).href);
  await page.waitForSelector('body[data-ready="true"]');
  return {
    context, page, problems,
    close: async () => { await context.close(); rmSync(userDataDir, { recursive: true, force: true }); },
  };
}

// Opens files through the page's file input, as the picker does.
export async function openFiles(page, files) {
  await page.setInputFiles('#file-input', files);
}

// Opens a file that reads, and waits until the page shows it as the active one.
export async function openTrace(page, file) {
  await openFiles(page, [file]);
  const name = file.split('/').pop();
  await page.locator('#file-list li.active .name').filter({ hasText: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) }).waitFor();
}

// The text and record integer of a result cell: [data-table=T] [data-field=F].
export async function readCell(page, scope, table, field) {
  const cell = page.locator(`${scope} table[data-table="${table}"] [data-field="${field}"]`).first();
  return { text: (await cell.textContent()).trim(), raw: await cell.getAttribute('data-raw') };
}

export async function markerSample(page, id) {
  return Number(await page.locator(`tr[data-marker="${id}"] td`).getAttribute('data-sample'));
}

export async function clientXOf(page, sample) {
  return page.evaluate((s) => window.otdrViewer.clientXOfSample(s), sample);
}

export async function plotBox(page) {
  return page.locator('.u-over').boundingBox();
}

// Drags marker `id` with the mouse onto sample `target`: first roughly
// (over the whole trace, 0, when the view holds only one of the two), then
// zoomed in around it (the + key) until a sample is several pixels wide,
// then exactly; finally the zoom is reset (0).
export async function dragMarker(page, id, target) {
  const box = await plotBox(page);
  const inView = async (sample) => {
    const x = await clientXOf(page, sample);
    return x >= box.x && x <= box.x + box.width;
  };
  if (!(await inView(await markerSample(page, id))) || !(await inView(target))) await page.keyboard.press('0');
  const y = box.y + box.height * 0.6;
  const drag = async (to) => {
    // A marker on the trace's last sample sits on the plot's edge: taken a pixel inside.
    const from = Math.min(await clientXOf(page, await markerSample(page, id)), box.x + box.width - 1);
    await page.mouse.move(from, y);
    await page.mouse.down();
    await page.mouse.move((from + to) / 2, y, { steps: 2 });
    await page.mouse.move(to, y, { steps: 2 });
    await page.mouse.up();
  };
  await page.keyboard.press(String(id) === 'a' || String(id) === 'b' ? String(id) : String(Number(id) + 1));
  for (let zooms = 0; zooms < 12; zooms++) {
    const x = await clientXOf(page, target);
    await drag(Math.min(Math.max(x, box.x + 1), box.x + box.width - 1));
    const width = (await clientXOf(page, target + 1)) - x;
    if (width >= 4 && (await markerSample(page, id)) === target) break;
    await page.keyboard.press('+');
  }
  await page.keyboard.press('0');
  return markerSample(page, id);
}

// Every cell of a table on the page: {field: {value, raw}}, from the full
// value and record integer each cell carries (null where absent); for a
// table of rows, one such object per row.
export async function readTable(page, scope, table) {
  return page.$$eval(`${scope} table[data-table="${table}"] tr`, (rows) => rows
    .map((tr) => [...tr.querySelectorAll('[data-field]')])
    .filter((cells) => cells.length)
    .map((cells) => Object.fromEntries(cells.map((td) => [td.dataset.field, {
      value: td.dataset.value ?? null, raw: td.dataset.raw ?? null, text: td.textContent.trim(),
    }]))));
}

// One object of fields from a vertical table, or from a row table's rows.
export function merged(rows) {
  return Object.assign({}, ...rows);
}

// Compares the page's cells with otdrmeas's JSON object of the same table:
// every record integer (`<field>_raw`) equal, every other number and text
// equal as printed. Returns the list of differences.
export function differences(pageFields, toolObject, context) {
  const out = [];
  for (const [key, expected] of Object.entries(toolObject)) {
    if (key.endsWith('_raw')) {
      const field = pageFields[key.slice(0, -4)];
      const actual = field?.raw ?? null;
      if (String(actual) !== String(expected)) out.push(`${context} ${key}: page ${actual}, otdrmeas ${expected}`);
      continue;
    }
    if (`${key}_raw` in toolObject) continue;
    const field = pageFields[key];
    if (!field) {
      out.push(`${context} ${key}: not on the page`);
      continue;
    }
    const actual = field.value;
    const same = expected === null ? actual === null
      : typeof expected === 'number' ? actual !== null && Number(actual) === expected
        : String(actual) === String(expected);
    if (!same) out.push(`${context} ${key}: page ${actual}, otdrmeas ${expected}`);
  }
  return out;
}
