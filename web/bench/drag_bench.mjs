// Times marker drags in the page on a long trace: from each drag event to the
// re-measured numbers and the redrawn lines, as the page records them with
// performance.now(). A benchmark: it prints figures and asserts nothing.
//
//   node bench/drag_bench.mjs TRACE.sor [drags]
import { launch, openTrace } from '../tests/viewer_driver.mjs';

const [file, dragsText = '100'] = process.argv.slice(2);
const drags = Number(dragsText);
const viewer = await launch({ width: 1366, height: 768 });
try {
  const { page } = viewer;
  await openTrace(page, file);
  const samples = await page.evaluate(() => document.querySelector('[data-table="acquisition"] [data-field="samples"]').dataset.value);
  const box = await page.locator('.u-over').boundingBox();
  const y = box.y + box.height / 2;
  const from = await page.evaluate(() => window.otdrViewer.clientXOfSample(
    Number(document.querySelector('tr[data-marker="b"] td').dataset.sample)));
  await page.keyboard.press('b');
  await page.mouse.move(from, y);
  await page.mouse.down();
  for (let k = 1; k <= drags; k++) await page.mouse.move(from - (k * (from - box.x - 20)) / drags, y);
  await page.mouse.up();
  const times = (await page.evaluate(() => window.otdrViewer.dragLatencies.slice())).sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`drag to numbers and lines, ${samples} samples, ${times.length} drag events: `
    + `median ${at(0.5).toFixed(2)} ms, 95th percentile ${at(0.95).toFixed(2)} ms, longest ${times.at(-1).toFixed(2)} ms`);
} finally {
  await viewer.close();
}
