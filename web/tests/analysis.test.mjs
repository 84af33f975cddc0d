// The automatic event analysis in the page: Analyse on a simulated link and every sample file, the detected
// events and their match with the file's table read off the page against otdrmeas analyse; a file without a
// table shows its analysis on opening; a detected event places the six markers; the export carries it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  differences, launch, markerSample, merged, openTrace, otdrmeas, readTable, sampleFiles, scratchDir, simulate,
} from './viewer_driver.mjs';

const scratch = scratchDir();
const link = simulate(join(scratch.dir, 'analysed-link.sor'), '--splice', '3km:0.08', '--connector', '7500m:0.35:45');
const bare = simulate(join(scratch.dir, 'monitoring-unit.sor'), '--no-event-table', '--seed', '5',
  '--splice', '5km:0.2', '--connector', '11km:0.4:40');
const readable = sampleFiles().filter((file) => otdrmeas('info', file).status === 0);
if (sampleFiles().length === 0) console.log('# ../shared/sor-samples is absent: only the simulated links are tested');

let viewer;
before(async () => { viewer = await launch(); });
after(async () => { await viewer?.close(); scratch.remove(); });

async function openOnly(page, file) {
  while (await page.locator('#file-list li').count()) await page.locator('#file-list li button').first().click();
  await openTrace(page, file);
}

// Every table of the analysis on the page against otdrmeas analyse --json, field by field, record integers exact.
async function shownAsOtdrmeas(page, file) {
  const tool = otdrmeas('analyse', file).json;
  const rows = await readTable(page, '#analysis-panel', 'analysis');
  assert.equal(rows.length, tool.analysis.length);
  rows.forEach((row, k) => assert.deepEqual(differences(row, tool.analysis[k], `detected event ${k + 1}`), []));
  const matches = await readTable(page, '#analysis-panel', 'comparison');
  assert.equal(matches.length, tool.comparison?.length ?? 0, 'no comparison where the file has no table');
  matches.forEach((row, k) => assert.deepEqual(differences(row, tool.comparison[k], `comparison row ${k + 1}`), []));
  assert.deepEqual(differences(merged(await readTable(page, '#analysis-panel', 'link')), tool.link, 'link'), []);
  assert.deepEqual(differences(merged(await readTable(page, '#analysis-panel', 'settings')), tool.settings, 'settings'), []);
  return tool;
}

describe('Analyse', () => {
  test('the button analyses a simulated link as otdrmeas analyse, found beside its table', async () => {
    const { page } = viewer;
    await openOnly(page, link);
    assert.equal(await page.locator('#analysis-panel table').count(), 0, 'nothing analysed before the press');
    await page.click('#analyse');
    const tool = await shownAsOtdrmeas(page, link);
    assert.ok(tool.comparison.filter((m) => m.status === 'found').length >= 3);
  });

  for (const file of readable) {
    test(`D analyses ${file.split('/').pop()} as otdrmeas analyse`, async () => {
      const { page } = viewer;
      await openOnly(page, file);
      await page.locator('#chart').focus();
      await page.keyboard.press('d');
      await shownAsOtdrmeas(page, file);
    });
  }

  test('a file without an event table shows its analysis on opening, as orange ticks too', async () => {
    const { page } = viewer;
    await openOnly(page, bare);
    assert.match(await page.locator('#events-panel').textContent(), /no event table/);
    const tool = await shownAsOtdrmeas(page, bare);
    assert.ok(tool.analysis.length >= 3, 'the splice, the connector and the fibre end');
    // The connector's tick: an orange pixel above the height of the file's own ticks.
    const connector = tool.analysis.find((e) => e.kind === 'reflective');
    const orange = await page.evaluate((sample) => {
      const canvas = document.querySelector('#chart canvas');
      const box = document.querySelector('.u-over').getBoundingClientRect();
      const scale = canvas.width / canvas.getBoundingClientRect().width;
      const x = Math.round((window.otdrViewer.clientXOfSample(sample) - canvas.getBoundingClientRect().left) * scale);
      const y = Math.round((box.bottom - 18 - canvas.getBoundingClientRect().top) * scale);
      const pixels = canvas.getContext('2d').getImageData(x - 2, y, 5, 1).data;
      return [0, 1, 2, 3, 4].some((k) => pixels[4 * k] > 180 && pixels[4 * k + 1] > 60 && pixels[4 * k + 1] < 120 && pixels[4 * k + 2] < 60);
    }, connector.sample);
    assert.ok(orange, 'no orange tick at the detected connector');
  });

  test('a click on a detected event places the six markers where the analysis measured it', async () => {
    const { page } = viewer;
    const tool = otdrmeas('analyse', bare).json;
    const k = tool.analysis.findIndex((e) => e.kind === 'reflective');
    await page.locator('#analysis-panel table[data-table="analysis"] tbody tr').nth(k).click();
    const six = [];
    for (let m = 0; m < 6; m++) six.push(await markerSample(page, m));
    assert.deepEqual(six, tool.analysis[k].markers.split(' ').map(Number));
    const event = otdrmeas('event', bare, ...six.map(String)).json.event;
    assert.deepEqual(differences(merged(await readTable(page, '#event-results', 'event')), event, 'event'), []);
    assert.equal(event.splice_loss_raw, tool.analysis[k].splice_loss_raw);
    assert.equal(event.reflectance_raw, tool.analysis[k].reflectance_raw);
  });

  test('the JSON export carries the analysis as otdrmeas analyse prints it', async () => {
    const { page } = viewer;
    await openOnly(page, link);
    await page.keyboard.press('d');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-json')]);
    const exported = JSON.parse(readFileSync(await download.path(), 'utf8')).files.find((f) => f.command === 'analyse');
    // Through JSON text as the page writes it, where -0 is 0.
    const tool = JSON.parse(JSON.stringify(otdrmeas('analyse', link).json));
    for (const key of ['analysis', 'comparison', 'link', 'settings']) assert.deepEqual(exported[key], tool[key], key);
  });
});
