// Times the automatic event analysis in the page on a long trace: from the
// press of Analyse to its tables and ticks, as the page records it with
// performance.now(). A benchmark: it prints figures and asserts nothing.
//
//   node bench/analyse_bench.mjs TRACE.sor [runs]
import { launch, openTrace } from '../tests/viewer_driver.mjs';

const [file, runsText = '10'] = process.argv.slice(2);
const runs = Number(runsText);
const viewer = await launch({ width: 1366, height: 768 });
try {
  const { page } = viewer;
  await openTrace(page, file);
  const samples = await page.evaluate(() => document.querySelector('[data-table="acquisition"] [data-field="samples"]').dataset.value);
  for (let k = 0; k < runs; k++) await page.click('#analyse');
  const times = (await page.evaluate(() => window.otdrViewer.analyseTimes.slice())).sort((a, b) => a - b);
  const events = await page.locator('#analysis-panel table[data-table="analysis"] tbody tr').count();
  console.log(`analyse to tables and ticks, ${samples} samples, ${events} events detected, ${times.length} runs: `
    + `median ${times[Math.floor(times.length / 2)].toFixed(1)} ms, longest ${times.at(-1).toFixed(1)} ms`);
} finally {
  await viewer.close();
}
