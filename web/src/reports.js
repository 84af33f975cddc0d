// The page's results as otdrmeas reports: the same tables and field names, built from the binding's record integers.

// How a column's record integer becomes a value for people: divided by
// its units per unit, as otdrmeas does, so that the value is the double
// nearest the decimal (204 thousandths is 0.204, where multiplying by 0.001
// gives 0.20400000000000001). Each kind that comes from a record integer
// keeps it as the twin `<key>_raw`.
const kinds = {
  level: { perUnit: 1000, sign: 1, raw: true }, // 0.001 dB
  reflectance: { perUnit: 1000, sign: -1, raw: true }, // magnitude -> negative dB
  returnLoss: { perUnit: 1000, sign: 1, raw: true }, // magnitude -> positive dB
  perKm: { perUnit: 1000, sign: 1, raw: true }, // 0.001 dB/km
  metres: { perUnit: 100, sign: 1, raw: true }, // 0.01 m
  number: { raw: false }, // a plain number, shown as it is
  text: { raw: false },
};

// A cell: its value for people, the record integer, and why it is absent.
export function cell(kind, raw, reason = '') {
  const k = kinds[kind];
  if (raw === null || raw === undefined) return { kind, value: null, raw: null, reason };
  if (!k.raw) return { kind, value: raw, raw: null, reason: '' };
  return { kind, value: (k.sign * raw) / k.perUnit, raw, reason: '' };
}

export function hasRaw(kind) {
  return kinds[kind].raw;
}

const saturationText = { 1: 'not saturated', 2: 'saturated' };

// Level units per sample to dB/km, a falling trace giving a positive value.
function slopePerKm(slopePerSample, sampleSpacing) {
  if (slopePerSample === null) return null;
  return (-slopePerSample / sampleSpacing) * 100000.0 / 1000.0;
}

function column(key, label, kind, unit = '', decimals = 3) {
  return { key, label, kind, unit, decimals };
}

function markerTable(markers) {
  return {
    name: 'markers',
    title: 'markers',
    vertical: false,
    columns: [column('marker', 'marker', 'text'), column('position', 'position', 'metres', 'm', 2), column('sample', 'sample', 'number')],
    rows: markers.map((m) => [cell('text', m.marker), cell('metres', m.position), cell('number', m.sample)]),
  };
}

export function acquisitionReport(info) {
  const a = info.acquisition;
  const acquisition = {
    name: 'acquisition',
    title: 'acquisition',
    vertical: true,
    columns: [
      column('supplier', 'supplier', 'text'),
      column('module', 'module', 'text'),
      column('format_version', 'file version', 'number'),
      column('wavelength', 'wavelength', 'number', 'nm', 1),
      column('pulse_width', 'pulse width', 'number', 'ns', 0),
      column('sample_spacing', 'sample spacing', 'number', 'm', 4),
      column('samples', 'samples', 'number'),
      column('first_sample', 'first sample', 'metres', 'm', 2),
      column('last_sample', 'last sample', 'metres', 'm', 2),
      column('group_index', 'group index', 'number', '', 5),
      column('backscatter', 'backscatter coefficient', 'number', 'dB', 1),
      column('bsc_level', 'backscatter term for the pulse', 'reflectance', 'dB', 3),
      column('averages', 'averages', 'number'),
      column('resampled', 'resampled on whole 0.01 m', 'text'),
    ],
    rows: [[
      cell('text', a.supplier), cell('text', a.module), cell('number', a.format_version),
      cell('number', a.wavelength), cell('number', a.pulse_width), cell('number', a.sample_spacing),
      cell('number', a.samples), cell('metres', a.first_sample), cell('metres', a.last_sample),
      cell('number', a.group_index), cell('number', a.backscatter), cell('reflectance', a.bsc_level),
      cell('number', a.averages), cell('text', a.resampled),
    ]],
  };
  return { command: 'info', file: info.file, tables: [acquisition] };
}

// Where the file's event times count from, and whether the file's markers
// stand, as otdrmeas info and events print it.
function originTable(info) {
  const o = info.origin;
  return {
    name: 'origin',
    title: 'where the event times count from',
    vertical: true,
    columns: [
      column('origin', 'origin', 'text'),
      column('first_sample_time', 'first sample\'s time (100 ps)', 'number'),
      column('first_sample', 'first sample', 'metres', 'm', 2),
      column('events_deciding', 'events that stand out', 'number'),
      column('score', 'events on their features', 'number', '', 2),
      column('fits', 'fits', 'text'),
    ],
    rows: [[
      cell('text', o.origin), cell('number', o.first_sample_time), cell('metres', o.first_sample),
      cell('number', o.events_deciding), cell('number', o.score), cell('text', o.fits),
    ]],
  };
}

// The link summary beside the file's values, as otdrmeas events and analyse print it.
function linkTable(l) {
  return {
    name: 'link',
    title: 'link: measured beside the file\'s values',
    vertical: true,
    columns: [
      column('end_to_end_loss', 'end-to-end loss', 'level', 'dB', 3),
      column('end_to_end_method', 'end-to-end method', 'text'),
      column('end_to_end_from', 'end-to-end from', 'metres', 'm', 2),
      column('end_to_end_to', 'end-to-end to', 'metres', 'm', 2),
      column('end_to_end_fault', 'end-to-end fault', 'text'),
      column('rejected_end_to_end_loss', 'end-to-end loss rejected', 'level', 'dB', 3),
      column('file_end_to_end_loss', 'file\'s end-to-end loss', 'level', 'dB', 3),
      column('end_to_end_difference', 'end-to-end difference', 'number', 'dB', 3),
      column('events_and_lines_loss', 'events and lines loss', 'level', 'dB', 3),
      column('events_and_lines_difference', 'events and lines difference', 'number', 'dB', 3),
      column('file_end_to_end_beside', 'file\'s end-to-end beside', 'text'),
      column('end_to_end_caveats', 'end-to-end caveats', 'text'),
      column('two_point_loss', 'two-point loss (raw samples)', 'level', 'dB', 3),
      column('orl', 'optical return loss', 'returnLoss', 'dB', 3),
      column('orl_from', 'ORL from', 'metres', 'm', 2),
      column('orl_to', 'ORL to', 'metres', 'm', 2),
      column('orl_bound', 'ORL a bound', 'text'),
      column('orl_saturated', 'ORL range saturated', 'text'),
      column('end_saturated', 'fibre end saturated', 'text'),
      column('orl_without_end', 'ORL without the end', 'returnLoss', 'dB', 3),
      column('orl_without_end_to', 'ORL without the end to', 'metres', 'm', 2),
      column('orl_without_end_bound', 'ORL without the end a bound', 'text'),
      column('file_orl', 'file\'s ORL', 'returnLoss', 'dB', 3),
      column('orl_difference', 'ORL difference', 'number', 'dB', 3),
      column('orl_without_end_difference', 'ORL without the end difference', 'number', 'dB', 3),
      column('file_orl_beside', 'file\'s ORL beside', 'text'),
      column('orl_caveats', 'ORL caveats', 'text'),
    ],
    rows: [[
      cell('level', l.end_to_end_loss), cell('text', l.end_to_end_method), cell('metres', l.end_to_end_from),
      cell('metres', l.end_to_end_to), cell('text', l.end_to_end_fault), cell('level', l.rejected_end_to_end_loss),
      cell('level', l.file_end_to_end_loss), cell('number', l.end_to_end_difference),
      cell('level', l.events_and_lines_loss), cell('number', l.events_and_lines_difference),
      cell('text', l.file_end_to_end_beside), cell('text', l.end_to_end_caveats), cell('level', l.two_point_loss), cell('returnLoss', l.orl), cell('metres', l.orl_from), cell('metres', l.orl_to),
      cell('text', l.orl_bound), cell('text', l.orl_saturated), cell('text', l.end_saturated),
      cell('returnLoss', l.orl_without_end), cell('metres', l.orl_without_end_to), cell('text', l.orl_without_end_bound),
      cell('returnLoss', l.file_orl), cell('number', l.orl_difference), cell('number', l.orl_without_end_difference),
      cell('text', l.file_orl_beside), cell('text', l.orl_caveats),
    ]],
  };
}

// The file's events measured beside its own values, as otdrmeas events.
export function eventsReport(info, comparison) {
  const events = {
    name: 'events',
    title: 'events: measured (m) beside the file\'s values (f)',
    vertical: false,
    columns: [
      column('number', 'no', 'number'),
      column('position', 'position', 'metres', 'm', 2),
      column('kind', 'kind', 'text'),
      column('code', 'code', 'text'),
      column('markers', 'markers', 'text'),
      column('splice_loss', 'loss m', 'level', 'dB', 3),
      column('file_loss', 'loss f', 'level', 'dB', 3),
      column('loss_difference', 'diff', 'number', 'dB', 3),
      column('reflectance', 'refl m', 'reflectance', 'dB', 2),
      column('file_reflectance', 'refl f', 'reflectance', 'dB', 2),
      column('reflectance_difference', 'diff', 'number', 'dB', 2),
      column('saturated', 'sat m', 'text'),
      column('file_saturated', 'sat f', 'text'),
      column('loss_before', 'line 1 loss', 'level', 'dB', 3),
      column('loss_after', 'line 2 loss', 'level', 'dB', 3),
      column('attenuation_before', 'att m', 'perKm', 'dB/km', 3),
      column('file_attenuation', 'att f', 'perKm', 'dB/km', 3),
      column('loss_caveats', 'loss caveats', 'text'),
      column('reflectance_caveats', 'reflectance caveats', 'text'),
      column('markers_fallback', 'why the rule', 'text'),
      column('pulse_reflectance', 'refl pulse', 'reflectance', 'dB', 2),
      column('pulse_reflectance_difference', 'diff', 'number', 'dB', 2),
      column('file_reflectance_beside', 'file\'s refl beside', 'text'),
    ],
    rows: comparison.events.map((e) => {
      return [
        cell('number', e.number), cell('metres', e.position), cell('text', e.kind), cell('text', e.code),
        cell('text', e.markers),
        cell('level', e.splice_loss), cell('level', e.file_loss), cell('number', e.loss_difference),
        cell('reflectance', e.reflectance), cell('reflectance', e.file_reflectance), cell('number', e.reflectance_difference),
        cell('text', e.saturated), cell('text', e.file_saturated), cell('level', e.loss_before), cell('level', e.loss_after),
        cell('perKm', e.attenuation_before), cell('perKm', e.file_attenuation), cell('text', e.loss_caveats),
        cell('text', e.reflectance_caveats), cell('text', e.markers_fallback), cell('reflectance', e.pulse_reflectance),
        cell('number', e.pulse_reflectance_difference), cell('text', e.file_reflectance_beside),
      ];
    }),
  };
  return { command: 'events', file: info.file, tables: [events, linkTable(comparison.link), originTable(info)] };
}

// One fibre's traces analysed together, as otdrmeas link: its members,
// each event from both ends (a row per event and wavelength), the span, the
// launch and receive fibres. `labels` names each member's file by its id.
export function linkReport(group, labels) {
  const files = {
    name: 'files',
    title: 'files',
    vertical: false,
    columns: [column('path', 'file', 'text'), column('direction', 'direction', 'text'), column('wavelength', 'wavelength', 'number', 'nm', 0)],
    rows: group.members.map((m) => [cell('text', labels.get(m.id)), cell('text', m.direction), cell('number', m.wavelength)]),
  };
  const events = {
    name: 'events',
    title: 'events: each from both ends (A->B, B->A), their average and half-difference',
    vertical: false,
    columns: [
      column('number', 'no', 'number'),
      column('position', 'position', 'metres', 'm', 2),
      column('kind', 'kind', 'text'),
      column('role', 'role', 'text'),
      column('wavelength', 'wl', 'number', 'nm', 0),
      column('loss_ab', 'loss A->B', 'level', 'dB', 3),
      column('loss_ba', 'loss B->A', 'level', 'dB', 3),
      column('loss', 'loss', 'number', 'dB', 4),
      column('asymmetry', 'asym', 'number', 'dB', 4),
      column('reflectance_ab', 'refl A->B', 'reflectance', 'dB', 2),
      column('reflectance_ba', 'refl B->A', 'reflectance', 'dB', 2),
      column('seen_from', 'seen from', 'text'),
      column('loss_difference', 'wl diff', 'number', 'dB', 3),
      column('bend', 'bend', 'text'),
    ],
    rows: group.events.map((e) => [
      cell('number', e.number), cell('metres', e.position), cell('text', e.kind), cell('text', e.role),
      cell('number', e.wavelength), cell('level', e.loss_ab), cell('level', e.loss_ba), cell('number', e.loss),
      cell('number', e.asymmetry), cell('reflectance', e.reflectance_ab), cell('reflectance', e.reflectance_ba),
      cell('text', e.seen_from), cell('number', e.loss_difference), cell('text', e.bend),
    ]),
  };
  const link = {
    name: 'link',
    title: 'link: the span between the launch and receive fibres, from each end and averaged',
    vertical: false,
    columns: [
      column('wavelength', 'wl', 'number', 'nm', 0),
      column('end_to_end_ab', 'loss A->B', 'number', 'dB', 3),
      column('end_to_end_ba', 'loss B->A', 'number', 'dB', 3),
      column('end_to_end', 'loss', 'number', 'dB', 3),
      column('orl_ab', 'ORL A->B', 'number', 'dB', 3),
      column('orl_ba', 'ORL B->A', 'number', 'dB', 3),
      column('length', 'length', 'number', 'm', 2),
      column('first_connector_loss', 'first conn', 'number', 'dB', 3),
      column('last_connector_loss', 'last conn', 'number', 'dB', 3),
    ],
    rows: group.link.map((l) => [
      cell('number', l.wavelength), cell('number', l.end_to_end_ab), cell('number', l.end_to_end_ba), cell('number', l.end_to_end),
      cell('number', l.orl_ab), cell('number', l.orl_ba), cell('number', l.length), cell('number', l.first_connector_loss),
      cell('number', l.last_connector_loss),
    ]),
  };
  const fibres = {
    name: 'fibres',
    title: 'launch and receive fibres',
    vertical: true,
    columns: [
      column('launch_connector', 'launch connector (event)', 'number'),
      column('launch', 'launch fibre decided', 'text'),
      column('receive_connector', 'receive connector (event)', 'number'),
      column('receive', 'receive fibre decided', 'text'),
    ],
    rows: [[cell('number', group.fibres.launch_connector), cell('text', group.fibres.launch),
      cell('number', group.fibres.receive_connector), cell('text', group.fibres.receive)]],
  };
  return { command: 'link', file: labels.get(group.members[0].id), tables: [files, events, link, fibres] };
}

// The detected events, their match with the file's table (when it has one),
// the link over them and the analysis's settings, as otdrmeas analyse.
export function analysisReport(info, analysed) {
  const analysis = {
    name: 'analysis',
    title: 'detected events (markers as sample indices: event, line 1, line 2, peak)',
    vertical: false,
    columns: [
      column('number', 'no', 'number'),
      column('sample', 'sample', 'number'),
      column('position', 'position', 'metres', 'm', 2),
      column('uncertainty', '±', 'metres', 'm', 2),
      column('kind', 'kind', 'text'),
      column('confidence', 'conf', 'number', 'σ', 1),
      column('splice_loss', 'loss', 'level', 'dB', 3),
      column('reflectance', 'refl', 'reflectance', 'dB', 2),
      column('saturated', 'sat', 'text'),
      column('attenuation_before', 'att before', 'perKm', 'dB/km', 3),
      column('echo_of', 'echo of', 'number'),
      column('markers', 'markers', 'text'),
    ],
    rows: analysed.analysis.map((e) => [
      cell('number', e.number), cell('number', e.sample), cell('metres', e.position), cell('metres', e.uncertainty),
      cell('text', e.kind), cell('number', e.confidence), cell('level', e.splice_loss), cell('reflectance', e.reflectance),
      cell('text', e.saturated), cell('perKm', e.attenuation_before), cell('number', e.echo_of),
      cell('text', e.marker_samples.map((m) => m.sample).join(' ')),
    ]),
  };
  const comparison = {
    name: 'comparison',
    title: 'beside the file\'s own events (differences: detected less file)',
    vertical: false,
    columns: [
      column('status', 'status', 'text'),
      column('file_number', 'file no', 'number'),
      column('file_position', 'file position', 'metres', 'm', 2),
      column('number', 'no', 'number'),
      column('position', 'position', 'metres', 'm', 2),
      column('sample_difference', 'samples', 'number'),
      column('position_difference', 'diff', 'metres', 'm', 2),
      column('loss_difference', 'loss diff', 'level', 'dB', 3),
      column('reflectance_difference', 'refl diff', 'reflectance', 'dB', 2),
    ],
    rows: analysed.comparison.map((m) => [
      cell('text', m.status), cell('number', m.file_number), cell('metres', m.file_position), cell('number', m.number),
      cell('metres', m.position), cell('number', m.sample_difference), cell('metres', m.position_difference),
      cell('level', m.loss_difference), cell('reflectance', m.reflectance_difference),
    ]),
  };
  const settings = {
    name: 'settings',
    title: 'analysis',
    vertical: true,
    columns: [column('noise', 'level noise at the start', 'number', 'dB', 4), column('thresholds', 'thresholds (splice, reflectance, end)', 'text')],
    rows: [[cell('number', analysed.settings.noise), cell('text', analysed.settings.thresholds)]],
  };
  // As otdrmeas, no comparison for a file without a table.
  const tables = info.events.length ? [analysis, comparison] : [analysis];
  return { command: 'analyse', file: info.file, tables: [...tables, linkTable(analysed.link), settings] };
}

// Markers A and B: the section (otdrmeas loss) and the return loss (otdrmeas orl).
export function sectionReports(info, measured, lineName) {
  const s = measured.section;
  const why = measured.reasons;
  const spacing = info.record.sample_spacing;
  const section = {
    name: 'section',
    title: `section loss (${lineName})`,
    vertical: true,
    columns: [
      column('distance', 'distance', 'metres', 'm', 2),
      column('loss', 'loss', 'level', 'dB', 3),
      column('loss_per_km', 'loss per km', 'perKm', 'dB/km', 3),
      column('return_loss', 'return loss', 'returnLoss', 'dB', 3),
      column('saturation', 'saturation', 'text'),
      column('slope', 'slope', 'number', 'dB/km', 4),
      column('ref_level', 'reference level', 'number', 'dB', 3),
    ],
    rows: [[
      cell('metres', s.distance), cell('level', s.loss, why.loss), cell('perKm', s.loss_per_km, why.loss_per_km),
      cell('returnLoss', s.return_loss, why.section_return_loss), cell('text', saturationText[s.saturation] ?? null),
      cell('number', slopePerKm(s.slope, spacing)), cell('number', s.ref_level === null ? null : s.ref_level / 1000.0),
    ]],
  };
  const r = measured.return_loss;
  const returnLoss = {
    name: 'return_loss',
    title: 'total return loss',
    vertical: true,
    columns: [column('return_loss', 'return loss', 'returnLoss', 'dB', 3), column('saturation', 'saturation', 'text')],
    rows: [[cell('returnLoss', r.return_loss, why.return_loss), cell('text', saturationText[r.saturation] ?? null)]],
  };
  return [
    { command: 'loss', file: info.file, tables: [markerTable(measured.markers), section] },
    { command: 'orl', file: info.file, tables: [markerTable(measured.markers), returnLoss] },
  ];
}

// The six event markers (otdrmeas event).
export function eventReport(info, measured, lineName) {
  const e = measured.event;
  const why = measured.reasons;
  const spacing = info.record.sample_spacing;
  const event = {
    name: 'event',
    title: `event (${lineName})`,
    vertical: true,
    columns: [
      column('splice_loss', 'splice loss', 'level', 'dB', 3),
      column('reflectance', 'reflectance', 'reflectance', 'dB', 3),
      column('saturated', 'peak saturated', 'text'),
      column('peak_height', 'peak height', 'level', 'dB', 3),
      column('loss_before', 'loss of line 1', 'level', 'dB', 3),
      column('loss_after', 'loss of line 2', 'level', 'dB', 3),
      column('slope_before', 'slope of line 1', 'number', 'dB/km', 4),
      column('slope_after', 'slope of line 2', 'number', 'dB/km', 4),
    ],
    rows: [[
      cell('level', e.splice_loss, why.splice_loss), cell('reflectance', e.reflectance, why.reflectance),
      cell('text', e.saturated ? 'yes' : 'no'), cell('level', e.peak_height, why.peak_height),
      cell('level', e.loss_before, why.loss_before), cell('level', e.loss_after, why.loss_after),
      cell('number', slopePerKm(e.slope_before, spacing)), cell('number', slopePerKm(e.slope_after, spacing)),
    ]],
  };
  return { command: 'event', file: info.file, tables: [markerTable(measured.markers), event] };
}

function rowJson(table, row) {
  const object = {};
  table.columns.forEach((c, i) => {
    object[c.key] = row[i].value;
    if (hasRaw(c.kind)) object[`${c.key}_raw`] = row[i].raw;
  });
  return object;
}

function reportJson(report) {
  const object = { command: report.command, file: report.file };
  for (const table of report.tables) {
    object[table.name] = table.vertical && table.rows.length === 1
      ? rowJson(table, table.rows[0])
      : table.rows.map((row) => rowJson(table, row));
  }
  return object;
}

// As otdrmeas --json prints several reports: {"files": [...]}.
export function reportsToJson(reports) {
  return `${JSON.stringify({ files: reports.map(reportJson) }, null, 2)}\n`;
}

function csvField(value) {
  if (value === null || value === undefined) return '';
  const text = String(value);
  return /[",\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

// As otdrmeas --csv: each table as "# name", a header "file,<keys>" (a
// value with a record integer adds "<key>_raw"), its rows, a blank line.
export function reportsToCsv(reports) {
  let out = '';
  for (const report of reports) {
    for (const table of report.tables) {
      out += `# ${table.name}\nfile`;
      for (const c of table.columns) out += `,${c.key}${hasRaw(c.kind) ? `,${c.key}_raw` : ''}`;
      out += '\n';
      for (const row of table.rows) {
        out += csvField(report.file);
        table.columns.forEach((c, i) => {
          out += `,${csvField(row[i].value)}`;
          if (hasRaw(c.kind)) out += `,${csvField(row[i].raw)}`;
        });
        out += '\n';
      }
      out += '\n';
    }
  }
  return out;
}

// A cell for people: the value with its column's decimals, or "—" and the
// reason when the library gave none.
export function formatCell(c, col) {
  if (c.value === null) return c.reason ? `— (${c.reason})` : '—';
  if (typeof c.value === 'number' && col.kind !== 'number') return c.value.toFixed(col.decimals);
  if (typeof c.value === 'number' && !Number.isInteger(c.value)) return c.value.toFixed(col.decimals);
  return String(c.value);
}
