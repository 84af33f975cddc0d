// One fibre's traces in the page: both ends of a simulated fibre offered together, the far end's trace mirrored
// onto the near end's, the combined table as otdrmeas link gives it; two wavelengths with a bend flagged.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { differences, launch, openFiles, otdrmeas, readTable, scratchDir, simulate } from './viewer_driver.mjs';

const scratch = scratchDir();
const fibre = ['--length', '12000', '--range', '14000', '--splice', '3km:0.1', '--connector', '6km:0.3:45'];
const nearEnd = simulate(join(scratch.dir, 'near-end.sor'), ...fibre);
const farEnd = simulate(join(scratch.dir, 'far-end.sor'), ...fibre, '--far-end', '--seed', '2');
const span = ['--length', '12000', '--range', '14000', '--splice', '3km:0.1'];
const at1310 = simulate(join(scratch.dir, 'fibre-1310.sor'), ...span, '--splice', '8km:0.1', '--wavelength', '1310',
  '--attenuation', '0.33', '--seed', '5');
const at1550 = simulate(join(scratch.dir, 'fibre-1550.sor'), ...span, '--splice', '8km:0.9', '--wavelength', '1550',
  '--attenuation', '0.19', '--seed', '6');

// The combined table's rows on the page against otdrmeas link's, field by field.
async function combinedMatches(page, files) {
  const group = otdrmeas('link', ...files).json.groups[0];
  const rows = await readTable(page, '#fibre-panel', 'events');
  assert.equal(rows.length, group.events.length);
  const found = rows.flatMap((row, k) => differences(row, group.events[k], `event row ${k + 1}`));
  assert.deepEqual(found, []);
  return rows;
}

describe('a fibre from both ends', () => {
  let viewer;
  before(async () => {
    viewer = await launch();
    await openFiles(viewer.page, [nearEnd, farEnd]);
    await viewer.page.locator('#file-list li').nth(1).waitFor();
  });
  after(async () => { await viewer?.close(); });

  test('two traces of one fibre are offered together, the far end mirrored onto the near end', async () => {
    const { page } = viewer;
    const button = page.locator('#combined');
    assert.equal(await button.isDisabled(), false);
    assert.equal(await page.locator('#fibre-panel').isHidden(), true);
    await button.click();
    await page.locator('#fibre-panel table[data-table="events"]').waitFor();
    assert.equal(await page.locator('#events-panel').isHidden(), true);
    const [near, far] = await page.evaluate(() => window.otdrViewer.drawnTraces());
    assert.match(far.label, /B->A.*mirrored/);
    // The near end's trace falls away from its start; the far end's, mirrored, rises towards the fibre's far end.
    assert.ok(near.first > near.last, JSON.stringify(near));
    assert.ok(far.first < far.last, JSON.stringify(far));
    assert.ok(Math.abs(far.lastX - 12) < 0.1, `the far end's first sample lies at 12 km: ${far.lastX}`);
  });

  test('the combined table is otdrmeas link\'s: each event from both ends, averaged', async () => {
    const { page } = viewer;
    const rows = await combinedMatches(page, [nearEnd, farEnd]);
    const splice = rows.find((r) => Math.abs(Number(r.position.value) - 3000) < 15);
    assert.equal(splice.seen_from.text, 'both');
    assert.ok(Math.abs(Number(splice.loss.value) - 0.1) < 0.03, splice.loss.text);
  });

  test('F shows the files one by one again', async () => {
    const { page } = viewer;
    await page.locator('#chart').focus();
    await page.keyboard.press('f');
    assert.equal(await page.locator('#fibre-panel').isHidden(), true);
    assert.equal(await page.locator('#events-panel').isHidden(), false);
    const drawn = await page.evaluate(() => window.otdrViewer.drawnTraces());
    assert.doesNotMatch(drawn[1].label, /mirrored/);
  });
});

describe('a fibre at two wavelengths', () => {
  let viewer;
  before(async () => {
    viewer = await launch();
    await openFiles(viewer.page, [at1310, at1550]);
    await viewer.page.locator('#file-list li').nth(1).waitFor();
  });
  after(async () => {
    await viewer?.close();
    scratch.remove();
  });

  test('a loss that grows with the wavelength is flagged a bend, a splice is not', async () => {
    const { page } = viewer;
    await page.locator('#combined').click();
    const rows = await combinedMatches(page, [at1310, at1550]);
    const at = (metres, wavelength) => rows.find((r) => Math.abs(Number(r.position.value) - metres) < 15
      && r.wavelength.value === String(wavelength));
    assert.equal(at(8000, 1550).bend.text, 'yes');
    assert.ok(Number(at(8000, 1550).loss_difference.value) > 0.5);
    assert.equal(at(3000, 1550).bend.text, 'no');
  });
});
