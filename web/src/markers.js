// Markers A and B and the six event markers: where they are (sample indices), which one is selected, how they move.

export const sixNames = ['event', 'line 1 start', 'line 1 end', 'line 2 start', 'line 2 end', 'peak'];
const sixLabels = ['E', '1a', '1b', '2a', '2b', 'P'];
const hitPixels = 6;

export const markerColours = { a: '#c62828', b: '#6a1b9a', six: '#00796b' };

export class Markers {
  // onChange(): called after every move, to measure and redraw.
  constructor(onChange) {
    this.onChange = onChange;
    this.count = 0;
    this.a = 0;
    this.b = 0;
    this.six = null; // six sample indices, once placed
    this.selected = 'a'; // 'a', 'b' or 0..5
  }

  // A new trace of `count` samples, A and B on samples `a` and `b` (the fibre's two ends).
  reset(count, a, b) {
    this.count = count;
    this.a = this.snap(a);
    this.b = this.snap(b);
    this.six = null;
    this.selected = 'a';
  }

  snap(index) {
    return Math.min(this.count - 1, Math.max(0, Math.round(index)));
  }

  get(id) {
    return id === 'a' || id === 'b' ? this[id] : this.six[id];
  }

  set(id, index) {
    const sample = this.snap(index);
    if (id === 'a' || id === 'b') this[id] = sample;
    else this.six[id] = sample;
    this.onChange();
  }

  select(id) {
    if (typeof id === 'number' && this.six === null) return;
    this.selected = id;
    this.onChange();
  }

  // moveSelected: by `steps` samples (the arrow keys: one, with Shift ten).
  moveSelected(steps) {
    this.set(this.selected, this.get(this.selected) + steps);
  }

  placeSix(indices) {
    this.six = indices.map((i) => this.snap(i));
    this.selected = 0;
    this.onChange();
  }

  ids() {
    return this.six === null ? ['a', 'b'] : ['a', 'b', 0, 1, 2, 3, 4, 5];
  }

  // The marker within a few pixels of `px`, the selected one first; null if none.
  hit(px, pxOfSample) {
    let best = null;
    let bestDistance = hitPixels + 1;
    for (const id of [this.selected, ...this.ids()]) {
      const distance = Math.abs(pxOfSample(this.get(id)) - px);
      if (distance < bestDistance) {
        best = id;
        bestDistance = distance;
      }
    }
    return best;
  }

  // What the chart draws: {x (sample index), label, colour, dashed, selected, row}.
  drawn() {
    const out = [
      { id: 'a', sample: this.a, label: 'A', colour: markerColours.a, dashed: false, row: 0 },
      { id: 'b', sample: this.b, label: 'B', colour: markerColours.b, dashed: false, row: 0 },
    ];
    if (this.six !== null) {
      this.six.forEach((sample, k) => out.push({
        id: k, sample, label: sixLabels[k], colour: markerColours.six, dashed: k !== 0, row: 1 + (k % 2),
      }));
    }
    return out.map((m) => ({ ...m, selected: m.id === this.selected }));
  }

  label(id) {
    return id === 'a' || id === 'b' ? id.toUpperCase() : sixLabels[id];
  }
}
