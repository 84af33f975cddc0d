// Every sample trace file and a simulated link, opened in the page as a person would: the parameters, the events
// and the numbers at markers dragged with the mouse must be otdrmeas's own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  clientXOf, differences, dragMarker, launch, markerSample, merged, openFiles, openTrace, otdrmeas, plotBox, readTable, sampleFiles,
  scratchDir, simulate,
} from './viewer_driver.mjs';

const scratch = scratchDir();
const simulated = simulate(join(scratch.dir, 'simulated-link.sor'), '--splice', '3km:0.08', '--connector', '7500m:0.35:45');
const files = [simulated, ...sampleFiles()];
if (files.length === 1) console.log('# ../shared/sor-samples is absent: only the simulated link is tested');

let viewer;
before(async () => { viewer = await launch(); });
after(async () => { await viewer?.close(); scratch.remove(); });

// Closes whatever is open, then opens `file` through the file input.
async function openOnly(page, file, readable = true) {
  while (await page.locator('#file-list li').count()) await page.locator('#file-list li button').first().click();
  if (readable) await openTrace(page, file);
  else await openFiles(page, [file]);
}

for (const file of files) {
  describe(file.split('/').pop(), () => {
    const info = otdrmeas('info', file);

    if (info.status !== 0) {
      test('shows the reader\'s error', async () => {
        const { page } = viewer;
        await openOnly(page, file, false);
        // otdrmeas: cannot read PATH: BLOCK at byte N: what; the page names the file.
        const reason = info.stderr.slice(info.stderr.indexOf(': ', info.stderr.indexOf('cannot ')) + 2);
        await page.locator('#error').waitFor({ state: 'visible' });
        assert.match(await page.locator('#error-list').textContent(), new RegExp(reason.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
      });
      return;
    }

    test('parameters and the event table are otdrmeas\'s', async () => {
      const { page } = viewer;
      await openOnly(page, file);
      const acquisition = merged(await readTable(page, '#acquisition-panel', 'acquisition'));
      assert.deepEqual(differences(acquisition, info.json.acquisition, 'acquisition'), []);
      const events = otdrmeas('events', file).json;
      const rows = await readTable(page, '#events-panel', 'events');
      assert.equal(rows.length, events.events.length);
      rows.forEach((row, k) => assert.deepEqual(differences(row, events.events[k], `event ${k + 1}`), []));
      assert.deepEqual(differences(merged(await readTable(page, '#events-panel', 'link')), events.link, 'link'), []);
    });

    test('opens with A and B on the fibre, as otdrmeas info places them, and shows the fibre', async () => {
      const { page } = viewer;
      const { fibre, acquisition } = info.json;
      assert.equal(await markerSample(page, 'a'), fibre.from_sample);
      assert.equal(await markerSample(page, 'b'), fibre.to_sample);
      assert.ok(fibre.from_sample < fibre.to_sample, `A ${fibre.from_sample}, B ${fibre.to_sample}`);
      const box = await plotBox(page);
      const onScreen = async (sample) => {
        const x = await clientXOf(page, sample);
        return x >= box.x && x <= box.x + box.width;
      };
      assert.ok(await onScreen(fibre.from_sample) && await onScreen(fibre.to_sample), 'A and B in view');
      // Zoomed to the fibre: a trace acquired well past its end is not shown whole.
      const last = acquisition.samples - 1;
      if (fibre.source !== 'no fibre end' && fibre.to_sample * 1.25 + 2000 < last) {
        assert.ok(!(await onScreen(last)), `the last sample ${last} is out of view`);
      }
    });

    test('markers A and B dragged with the mouse measure as otdrmeas loss and orl', async () => {
      const { page } = viewer;
      const samples = info.json.acquisition.samples;
      const a = Math.floor(samples * 0.55) + 3;
      const b = Math.floor(samples * 0.15) + 1;
      assert.equal(await dragMarker(page, 'a', a), a);
      assert.equal(await dragMarker(page, 'b', b), b);
      const loss = otdrmeas('loss', file, String(a), String(b)).json;
      const orl = otdrmeas('orl', file, String(a), String(b)).json;
      const section = merged(await readTable(page, '#ab-results', 'section'));
      assert.deepEqual(differences(section, loss.section, 'section'), []);
      const returnLoss = merged(await readTable(page, '#ab-results', 'return_loss'));
      assert.deepEqual(differences(returnLoss, orl.return_loss, 'return loss'), []);
    });

    test('the six event markers measure as otdrmeas event', async (t) => {
      const { page } = viewer;
      const rows = page.locator('#events-panel table[data-table="events"] tbody tr');
      if (await rows.count() === 0) return t.skip('the file has no event table');
      // The first event with backscatter before it, placed by a click.
      const events = otdrmeas('events', file).json.events;
      const k = Math.max(0, events.findIndex((e) => e.loss_before_raw !== null));
      await rows.nth(k).click();
      const six = [];
      for (let m = 0; m < 6; m++) six.push(await markerSample(page, m));
      const check = async (markers) => {
        const event = otdrmeas('event', file, ...markers.map(String)).json;
        const shown = merged(await readTable(page, '#event-results', 'event'));
        assert.deepEqual(differences(shown, event.event, `event at ${markers}`), []);
      };
      await check(six);
      // Line 2's far end dragged a few samples further by the mouse.
      six[4] = await dragMarker(page, 4, six[4] + 7);
      await check(six);
    });
  });
}
