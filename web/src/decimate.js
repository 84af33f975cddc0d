// Min/max decimation per pixel column: what a trace shows at any zoom, in a few points per pixel.

// decimate: the points of samples `levels` (a typed array) on the x
// interval [xMin, xMax] for `columns` pixel columns, sample i lying at
// x0 + i * dx. One sample beyond each edge is kept, so the line reaches the
// plot's border. Where the interval holds more than two samples per
// column, each column keeps its lowest and its highest sample, in the order
// they occur, so that every peak and every dip survives; otherwise every
// sample. Returns [xs, ys] (Float64Arrays), ys the level in dB.
export function decimate(levels, x0, dx, xMin, xMax, columns) {
  const last = levels.length - 1;
  const first = Math.max(0, Math.floor((xMin - x0) / dx) - 1);
  const end = Math.min(last, Math.ceil((xMax - x0) / dx) + 1);
  if (end < first) return [new Float64Array(0), new Float64Array(0)];
  const count = end - first + 1;
  const width = Math.max(1, Math.floor(columns));
  if (count <= 2 * width) {
    const xs = new Float64Array(count);
    const ys = new Float64Array(count);
    for (let k = 0; k < count; k++) {
      xs[k] = x0 + (first + k) * dx;
      ys[k] = levels[first + k] / 1000;
    }
    return [xs, ys];
  }
  const xs = new Float64Array(2 * width);
  const ys = new Float64Array(2 * width);
  let n = 0;
  for (let c = 0; c < width; c++) {
    const from = first + Math.floor((c * count) / width);
    const to = first + Math.floor(((c + 1) * count) / width);
    let low = from;
    let high = from;
    for (let i = from + 1; i < to; i++) {
      if (levels[i] < levels[low]) low = i;
      if (levels[i] > levels[high]) high = i;
    }
    const [a, b] = low <= high ? [low, high] : [high, low];
    xs[n] = x0 + a * dx;
    ys[n++] = levels[a] / 1000;
    if (b !== a) {
      xs[n] = x0 + b * dx;
      ys[n++] = levels[b] / 1000;
    }
  }
  return [xs.subarray(0, n), ys.subarray(0, n)];
}
