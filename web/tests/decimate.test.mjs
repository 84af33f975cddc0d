// Min/max decimation keeps every peak and dip of a column, in order, and every sample when few are in view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decimate } from '../src/decimate.js';

// A flat trace of `count` samples with a spike up at `up` and one down at `down`.
function trace(count, up, down) {
  const levels = new Uint16Array(count).fill(30000);
  levels[up] = 45000;
  levels[down] = 1000;
  return levels;
}

test('each column keeps its highest and lowest sample, in the order they occur', () => {
  const levels = trace(262144, 100001, 99999);
  const [xs, ys] = decimate(levels, 0, 1, 0, 262143, 1000);
  assert.ok(xs.length <= 2000);
  assert.ok(xs.every((x, k) => k === 0 || x >= xs[k - 1]), 'x ascends');
  const up = ys.indexOf(45);
  const down = ys.indexOf(1);
  assert.ok(up >= 0 && down >= 0, 'both spikes survive');
  assert.equal(xs[up], 100001);
  assert.equal(xs[down], 99999);
  assert.ok(down < up);
});

test('with fewer than two samples per column every sample in view is kept, one beyond each edge', () => {
  const levels = trace(1000, 500, 10);
  // Samples 0.5 m apart from 100 m; the view 200 m .. 300 m holds samples 200 .. 400.
  const [xs, ys] = decimate(levels, 100, 0.5, 200, 300, 800);
  assert.equal(xs.length, 203);
  assert.equal(xs[0], 199.5);
  assert.equal(xs.at(-1), 300.5);
  assert.ok(ys.every((y) => y === 30));
});

test('a view beside the trace gives no points, a view past its ends stops at its samples', () => {
  const levels = trace(100, 50, 60);
  assert.equal(decimate(levels, 0, 1, 500, 600, 100)[0].length, 0);
  const [xs] = decimate(levels, 0, 1, -50, 150, 400);
  assert.deepEqual([xs[0], xs.at(-1), xs.length], [0, 99, 100]);
});
