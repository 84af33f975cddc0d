// The page's habits on a simulated link: keys, the line kind, absent values, overlays, a broken file, zoom, export,
// and the layout on a laptop's and a desktop's screen, analysed (the screenshots are kept as artifacts).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  differences, dragMarker, launch, markerSample, merged, openFiles, openTrace, otdrmeas, paths, readTable, scratchDir, simulate,
} from './viewer_driver.mjs';

const scratch = scratchDir();
const link = simulate(join(scratch.dir, 'link-1550.sor'), '--splice', '3km:0.08', '--connector', '7500m:0.35:45');
const second = simulate(join(scratch.dir, 'link-1310.sor'), '--attenuation', '0.33', '--seed', '7', '--splice', '3km:0.12');

async function sectionMatches(page, args) {
  const loss = otdrmeas('loss', link, ...args).json;
  const shown = merged(await readTable(page, '#ab-results', 'section'));
  assert.deepEqual(differences(shown, loss.section, `loss ${args}`), []);
}

describe('on a simulated link', () => {
  let viewer;
  before(async () => {
    viewer = await launch();
    await openTrace(viewer.page, link);
  });
  after(async () => { await viewer?.close(); });

  test('arrow keys move the selected marker one sample, with Shift ten, and re-measure', async () => {
    const { page } = viewer;
    await page.locator('#chart').focus();
    await page.keyboard.press('b');
    const b = await markerSample(page, 'b');
    await page.keyboard.press('ArrowRight');
    assert.equal(await markerSample(page, 'b'), b + 1);
    await page.keyboard.press('Shift+ArrowLeft');
    assert.equal(await markerSample(page, 'b'), b - 9);
    await sectionMatches(page, [String(await markerSample(page, 'a')), String(b - 9)]);
  });

  test('T switches to the two-point line, as otdrmeas --two-point', async () => {
    const { page } = viewer;
    await page.keyboard.press('t');
    assert.equal(await page.locator('#line-kind').inputValue(), '2pa');
    const a = String(await markerSample(page, 'a'));
    const b = String(await markerSample(page, 'b'));
    await sectionMatches(page, [a, b, '--two-point']);
    await page.keyboard.press('t');
    await sectionMatches(page, [a, b]);
  });

  test('an absent value shows as a dash with the library\'s reason, never as a number', async () => {
    const { page } = viewer;
    const b = await markerSample(page, 'b');
    await dragMarker(page, 'a', b);
    assert.equal(await markerSample(page, 'a'), b);
    const section = merged(await readTable(page, '#ab-results', 'section'));
    assert.equal(section.loss.text, '— (markers on one position)');
    assert.equal(section.return_loss.raw, null);
    assert.match(section.return_loss.text, /^— \(near marker not before the far marker\)$/);
    assert.doesNotMatch(await page.locator('#ab-results').textContent(), /2147483647/);
    await sectionMatches(page, [String(b), String(b)]);
    await page.keyboard.press('a');
    await page.keyboard.press('Shift+ArrowLeft');
  });

  test('a click on an event places the six markers where otdrmeas events measured it', async () => {
    const { page } = viewer;
    const events = otdrmeas('events', link).json.events;
    const connector = events.find((e) => e.kind === 'reflective');
    await page.locator('#events-panel tbody tr').nth(connector.number - 1).click();
    const fromTable = [];
    for (let m = 0; m < 6; m++) fromTable.push(await markerSample(page, m));
    const event = otdrmeas('event', link, ...fromTable.map(String)).json;
    assert.equal(event.event.splice_loss_raw, connector.splice_loss_raw);
    assert.equal(event.event.reflectance_raw, connector.reflectance_raw);
    const shown = merged(await readTable(page, '#event-results', 'event'));
    assert.notEqual(shown.slope_before.value, null);
    assert.notEqual(shown.slope_after.value, null);
  });

  test('E places the six markers by the window rule at the selected marker', async () => {
    const { page } = viewer;
    // Between the splice at 3 km and the connector at 7.5 km (1 m spacing).
    const a = await dragMarker(page, 'a', 5000);
    await page.keyboard.press('e');
    const six = [];
    for (let m = 0; m < 6; m++) six.push(await markerSample(page, m));
    assert.equal(six[0], a);
    assert.ok(six[1] < six[2] && six[2] < a && a < six[3] && six[3] < six[4], `markers ${six}`);
    const event = otdrmeas('event', link, ...six.map(String)).json;
    assert.deepEqual(differences(merged(await readTable(page, '#event-results', 'event')), event.event, 'event'), []);
  });

  test('wheel zooms the distance around the pointer, 0 resets it', async () => {
    const { page } = viewer;
    await page.keyboard.press('0');
    const width = async () => page.evaluate(() => window.otdrViewer.clientXOfSample(1000) - window.otdrViewer.clientXOfSample(0));
    const before = await width();
    const box = await page.locator('.u-over').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let k = 0; k < 4; k++) await page.mouse.wheel(0, -100);
    await page.waitForFunction((w) => window.otdrViewer.clientXOfSample(1000) - window.otdrViewer.clientXOfSample(0) > 2 * w, before);
    await page.keyboard.press('0');
    assert.ok(Math.abs((await width()) - before) < 0.01);
  });

  test('JSON and CSV exports carry otdrmeas\'s field names and numbers', async () => {
    const { page } = viewer;
    const a = String(await markerSample(page, 'a'));
    const b = String(await markerSample(page, 'b'));
    const [jsonDownload] = await Promise.all([page.waitForEvent('download'), page.click('#export-json')]);
    const exported = JSON.parse(readFileSync(await jsonDownload.path(), 'utf8'));
    const byCommand = Object.fromEntries(exported.files.map((f) => [f.command, f]));
    const loss = otdrmeas('loss', link, a, b).json;
    assert.deepEqual(Object.keys(byCommand.loss.section), Object.keys(loss.section));
    assert.deepEqual(byCommand.loss.section, loss.section);
    assert.deepEqual(byCommand.loss.markers.map((m) => m.sample), loss.markers.map((m) => m.sample));
    const orl = otdrmeas('orl', link, a, b).json;
    assert.deepEqual(byCommand.orl.return_loss, orl.return_loss);
    assert.deepEqual(Object.keys(byCommand.events.events[0]), Object.keys(otdrmeas('events', link).json.events[0]));

    const [csvDownload] = await Promise.all([page.waitForEvent('download'), page.click('#export-csv')]);
    const csv = readFileSync(await csvDownload.path(), 'utf8');
    const toolCsv = spawnCsv('loss', link, a, b);
    const header = (text, table) => text.split('\n')[text.split('\n').indexOf(`# ${table}`) + 1];
    assert.equal(header(csv, 'section'), header(toolCsv, 'section'));
    assert.equal(header(csv, 'acquisition'), header(spawnCsv('info', link), 'acquisition'));

    const [pngDownload] = await Promise.all([page.waitForEvent('download'), page.click('#export-png')]);
    const png = readFileSync(await pngDownload.path());
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.ok(png.length > 10000);
  });

  test('a second file dropped on the page is drawn over the first with its own colour and legend', async () => {
    const { page } = viewer;
    const dropped = await page.evaluateHandle(({ bytes, name }) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], name));
      return transfer;
    }, { bytes: [...readFileSync(second)], name: 'link-1310.sor' });
    await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
    await page.locator('#file-list li').nth(1).waitFor();
    const legend = await page.locator('.u-legend .u-series').allTextContents();
    assert.ok(legend.some((t) => t.includes('link-1550.sor')) && legend.some((t) => t.includes('link-1310.sor')), legend.join('|'));
    const colours = await page.locator('#file-list .swatch').evaluateAll((s) => s.map((e) => getComputedStyle(e).backgroundColor));
    assert.notEqual(colours[0], colours[1]);
    // The markers stay on the first file until the second is chosen.
    assert.match(await page.locator('#file-list li.active').textContent(), /link-1550\.sor/);
    await page.locator('#file-list li').nth(1).click();
    assert.match(await page.locator('#file-list li.active').textContent(), /link-1310\.sor/);
  });

  test('a broken file shows the reader\'s error and leaves the open files alone', async () => {
    const { page } = viewer;
    const broken = join(scratch.dir, 'broken.sor');
    writeFileSync(broken, readFileSync(link).subarray(0, 300));
    const tool = otdrmeas('info', broken);
    assert.notEqual(tool.status, 0);
    await openFiles(page, [broken]);
    await page.locator('#error').waitFor({ state: 'visible' });
    const reason = tool.stderr.slice(tool.stderr.indexOf(`${broken}: `) + broken.length + 2);
    assert.equal((await page.locator('#error-list').textContent()).trim(), `cannot read broken.sor: ${reason}`);
    assert.equal(await page.locator('#file-list li').count(), 2);
  });
});

function spawnCsv(...args) {
  return execFileSync(paths.otdrmeas, [...args, '--csv'], { encoding: 'utf8' });
}

describe('layout', () => {
  for (const [width, height, name] of [[1366, 768, 'otdr-viewer.png'], [1920, 1080, 'otdr-viewer-1920x1080.png']]) {
    test(`tidy at ${width}×${height}: nothing spills sideways, trace, readout and tables on screen`, async () => {
      const viewer = await launch({ width, height });
      try {
        const { page } = viewer;
        await openTrace(page, link);
        await page.click('#analyse');
        await page.locator('#events-panel tbody tr').nth(1).click();
        // The click scrolled the wide row's middle into view; a person's click leaves the table where it was.
        await page.locator('#events-panel').evaluate((panel) => { panel.scrollLeft = 0; });
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `the page is ${overflow} px too wide`);
        for (const selector of ['.chart-panel', '.readout', '#events-panel', '#analysis-panel', '#acquisition-panel']) {
          const box = await page.locator(selector).boundingBox();
          assert.ok(box.width > 250 && box.height > 150, `${selector} is ${box.width}×${box.height}`);
          assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height, `${selector} off screen`);
        }
        assert.deepEqual(viewer.problems, []);
        await page.screenshot({ path: join(paths.artifacts, name) });
      } finally {
        await viewer.close();
      }
    });
  }
});

// At a laptop's 1366×768, on a link of many events: no panel scrolls
// sideways (a vertical table's values stay in view), and each row table
// that does not fit scrolls in its own box whose every heading fits it
// whole and stays on top, the event's number at the left.
test('tables at 1366×768 show whole headings, kept while they scroll', async () => {
  const splices = Array.from({ length: 30 }, (_, k) => ['--splice', `${500 + k * 600}m:0.${10 + k}`]).flat();
  const many = simulate(join(scratch.dir, 'many-events.sor'), ...splices, '--connector', '19000m:0.35:45');
  const viewer = await launch({ width: 1366, height: 768 });
  try {
    const { page } = viewer;
    await openTrace(page, many);
    await page.click('#analyse');
    const problems = await page.evaluate(() => {
      const out = [];
      for (const panel of document.querySelectorAll('.panel, .readout')) {
        if (panel.scrollWidth > panel.clientWidth + 1) out.push(`${panel.id || panel.className} scrolls sideways`);
      }
      const boxes = [...document.querySelectorAll('.table-scroll')];
      if (!boxes.some((box) => box.scrollWidth > box.clientWidth)) out.push('no row table is wider than its box');
      for (const box of boxes) {
        const name = box.querySelector('table').dataset.table;
        if (getComputedStyle(box).overflowX !== 'auto') out.push(`${name}: its box does not scroll`);
        for (const th of box.querySelectorAll('thead th')) {
          if (th.getBoundingClientRect().width > box.clientWidth) out.push(`${name}: "${th.textContent}" wider than its box`);
          if (th.scrollWidth > th.clientWidth + 1) out.push(`${name}: "${th.textContent}" cut`);
        }
        box.scrollTop = box.scrollHeight;
        box.scrollLeft = box.scrollWidth;
        const top = box.getBoundingClientRect().top;
        const head = box.querySelector('thead th:last-child').getBoundingClientRect().top;
        if (Math.abs(head - top) > 1.5) out.push(`${name}: heading ${head - top} px off the top once scrolled`);
        const left = box.getBoundingClientRect().left;
        const first = box.querySelector('tbody tr:last-child > :first-child')?.getBoundingClientRect().left;
        if (first !== undefined && Math.abs(first - left) > 1.5) out.push(`${name}: first column ${first - left} px off the left`);
      }
      return out;
    });
    assert.deepEqual(problems, []);
    assert.ok(await page.locator('#events-panel table[data-table="events"] tbody tr').count() >= 30);
    assert.deepEqual(viewer.problems, []);
  } finally {
    await viewer.close();
  }
});

after(() => scratch.remove());
