// Report tables in the page: vertical ones as label/value lines, others as rows; each value cell carries its field, its full value and its record integer.
import { formatCell } from './reports.js';

function valueCell(tag, table, c, col) {
  const td = document.createElement(tag);
  td.textContent = formatCell(c, col);
  td.dataset.field = col.key;
  if (c.value !== null) td.dataset.value = String(c.value);
  if (c.raw !== null) {
    td.dataset.raw = String(c.raw);
    td.title = `${col.key}: ${c.raw} (record units)`;
  } else if (c.reason) {
    td.title = c.reason;
  }
  if (c.value === null) td.classList.add('absent');
  if (typeof c.value === 'number') td.classList.add('number');
  // Words (a caveat, a method), unlike codes and marker lists, may wrap.
  if (typeof c.value === 'string') td.classList.add(c.value.length > 24 && /[a-z]/i.test(c.value) ? 'prose' : 'text');
  return td;
}

function heading(col) {
  return col.unit ? `${col.label} (${col.unit})` : col.label;
}

// A column heading of a row table: the unit on a line of its own, so that
// the heading is no wider than its longest word.
function columnHeading(col) {
  const th = document.createElement('th');
  th.append(col.label);
  if (col.unit) th.append(' ', Object.assign(document.createElement('span'), { className: 'unit', textContent: `(${col.unit})` }));
  return th;
}

// renderTable: the table's element. onRow(rowIndex), when given, makes
// rows clickable and focusable (Enter places them too).
export function renderTable(table, { onRow = null, selectedRow = -1 } = {}) {
  const element = document.createElement('table');
  element.className = table.vertical ? 'report vertical' : 'report';
  element.dataset.table = table.name;
  if (table.vertical) {
    const body = element.createTBody();
    table.columns.forEach((col, i) => {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.textContent = heading(col);
      tr.append(th, valueCell('td', table, table.rows[0][i], col));
    });
    return element;
  }
  const head = element.createTHead().insertRow();
  for (const col of table.columns) head.append(columnHeading(col));
  const body = element.createTBody();
  table.rows.forEach((row, r) => {
    const tr = body.insertRow();
    tr.dataset.row = String(r);
    table.columns.forEach((col, i) => tr.append(valueCell('td', table, row[i], col)));
    if (onRow) {
      tr.tabIndex = 0;
      tr.classList.add('clickable');
      if (r === selectedRow) tr.classList.add('selected');
      tr.addEventListener('click', () => onRow(r));
      tr.addEventListener('keydown', (e) => { if (e.key === 'Enter') onRow(r); });
    }
  });
  return element;
}

// Replaces the contents of `container` with a heading and each table.
export function showTables(container, title, tables, options = {}) {
  const nodes = [];
  if (title) {
    const h = document.createElement('h2');
    h.textContent = title;
    nodes.push(h);
  }
  for (const table of tables) {
    if (table.title && tables.length > 1) {
      const h = document.createElement('h3');
      h.textContent = table.title;
      nodes.push(h);
    }
    const element = renderTable(table, options[table.name] ?? {});
    // A row table wider or longer than its panel scrolls in a box of its own, its heading kept.
    nodes.push(table.vertical ? element : Object.assign(document.createElement('div'), { className: 'table-scroll' }));
    if (!table.vertical) nodes.at(-1).append(element);
  }
  container.replaceChildren(...nodes);
}
