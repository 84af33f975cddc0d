// The printable report: two simulated links judged against a limits file opened in the page, each page's verdicts
// those of otdrmeas report, and the page printed to PDF by Chromium read back with poppler's pdftotext and pdfinfo.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, openFiles, openTrace, otdrmeas, paths, scratchDir, simulate } from './viewer_driver.mjs';

const scratch = scratchDir();
const passing = simulate(join(scratch.dir, 'passing.sor'), '--seed', '3', '--splice', '3km:0.08', '--connector', '7500m:0.35:45');
const failing = simulate(join(scratch.dir, 'failing.sor'), '--seed', '4', '--splice', '3km:0.5');
const limits = join(scratch.dir, 'site.toml');
writeFileSync(limits, 'base = "none"\n[splice]\nloss_max = 0.3\n[connector]\nreflectance_max = -40\n');
const malformed = join(scratch.dir, 'broken.toml');
writeFileSync(malformed, '[splice]\nloss_max = "high"\n');

const pdfText = (pdf) => execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
const pdfPages = (pdf) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);

describe('the printable report', () => {
  let viewer;
  let tool;
  before(async () => {
    viewer = await launch();
    await openTrace(viewer.page, passing);
    await openFiles(viewer.page, [failing]);
    await viewer.page.locator('#file-list li').nth(1).waitFor();
    tool = otdrmeas('report', passing, failing, '--limits', limits).json;
  });
  after(async () => { await viewer?.close(); scratch.remove(); });

  test('R shows the cable\'s sum and a page per fibre, judged as otdrmeas report judges them', async () => {
    const { page } = viewer;
    await page.locator('#chart').focus();
    await page.keyboard.press('r');
    await page.setInputFiles('#report-limits-file', limits);
    await page.locator('.report-page.summary').waitFor();
    assert.equal(await page.locator('.report-page').count(), 3);
    assert.match(await page.locator('.report-page.summary .report-outcome').textContent(), /^1 of 2 fibres passed, 1 failed, 0 not judged$/);
    for (const fibre of tool.files) {
      const article = page.locator(`.report-page.fibre[data-file$="${fibre.file.split('/').pop()}"]`);
      assert.equal(await article.getAttribute('data-outcome'), fibre.fibre.outcome);
      assert.equal((await article.locator('h1').textContent()).trim(), fibre.fibre.name);
      for (const v of fibre.verdicts.filter((row) => row.scope === 'event')) {
        const row = article.locator(`table[data-table="events"] tr[data-number="${v.number}"]`);
        const verdict = await row.locator(`td[data-field="${v.quantity}"] + td + td`).textContent();
        assert.equal(verdict, v.verdict === 'fail' ? 'FAIL' : v.verdict, `${fibre.file} event ${v.number} ${v.quantity}`);
        assert.equal(await row.locator(`td[data-field="${v.quantity}"]`).textContent(), v.value.toFixed(v.quantity === 'loss' ? 3 : 2));
      }
    }
    await page.screenshot({ path: join(paths.artifacts, 'otdr-viewer-report.png') });
  });

  test('printed by Chromium, the PDF holds every page, fibre, value, limit and verdict', async () => {
    const pdf = join(paths.artifacts, 'otdr-viewer-report.pdf');
    writeFileSync(pdf, await viewer.page.pdf({ format: 'A4', printBackground: true }));
    assert.equal(pdfPages(pdf), 3);
    const text = pdfText(pdf);
    for (const fibre of tool.files) assert.ok(text.includes(fibre.fibre.name), fibre.fibre.name);
    const splice = tool.files[1].verdicts.find((v) => v.limit_field === 'splice.loss_max');
    assert.equal(splice.verdict, 'fail');
    assert.match(text, new RegExp(`splice\\s+${splice.value.toFixed(3)}\\s+≤ 0\\.300\\s+FAIL`));
    assert.match(text, /1 of 2 fibres passed, 1 failed, 0 not judged/);
    assert.ok(text.includes('site.toml line 3'), 'the limit names where it was set');
  });

  test('a malformed limits file is refused with its line and field, and nothing is judged', async () => {
    const { page } = viewer;
    await page.setInputFiles('#report-limits-file', malformed);
    await page.locator('#report-error').filter({ hasText: 'splice.loss_max' }).waitFor();
    assert.match(await page.locator('#report-error').textContent(), /broken\.toml line 2, column 12: splice\.loss_max: a number of dB expected/);
    assert.equal(await page.locator('.report-page').count(), 0);
    await page.locator('#report-limits').selectOption('long-haul');
    assert.equal(await page.locator('#report-error').textContent(), '');
    assert.equal(await page.locator('.report-page').count(), 3);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#report-view').isHidden(), true);
  });
});
